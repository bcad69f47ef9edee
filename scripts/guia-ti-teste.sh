#!/usr/bin/env bash
# Follows docs/guia-ti.md literally on this machine: the plant on a PostgreSQL server (the
# tests' private one), `init`, two stations added, the station opened with the connection
# given and with the system's connection file, a label to a network printer on loopback.
#   scripts/guia-ti-teste.sh BUILD SERVER_INFO   (SERVER_INFO: the test server's folder and port)
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
INFO=${2:?informe o arquivo do servidor de teste}
# This build's programs, as CMake wrote them (tests/CMakeLists.txt).
. "$BUILD/valto-programs.env"
PLANTDB=$VALTO_PLANTDB_EXE
LABEL=$VALTO_LABEL_EXE
STATION=$VALTO_STATION_EXE
ECOTRACE=$VALTO_ECOTRACE_EXE
FAKE_ECOTRACE=$VALTO_FAKE_ECOTRACE_EXE
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d /tmp/valto-guia-XXXXXX)
PRINTER_PID= ECOTRACE_PID=
cleanup() {
  for pid in $PRINTER_PID $ECOTRACE_PID; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FALHOU: $*"; exit 1; }
cd "$WORK"

folder=$(sed -n 1p "$INFO" | sed 's|/|%2F|g'); port=$(sed -n 2p "$INFO")
DB="guia_$$"; USER_NAME="GUIA$$"

# 3. Criar a planta no servidor (with the demo day, for a layout to print in 7)
"$PLANTDB" init --demo --user "$USER_NAME" --connection-file planta.connection \
  "postgresql:///$DB?host=$folder&port=$port&user=postgres"
drop() { psql -h "$(sed -n 1p "$INFO")" -p "$port" -U postgres -d postgres -qc "DROP DATABASE IF EXISTS $DB WITH (FORCE)" -c "DROP ROLE IF EXISTS \"$USER_NAME\"" >/dev/null 2>&1 || true; }
trap 'drop; cleanup' EXIT

# A network label printer on loopback: whatever reaches it is kept in a file.
PPORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
socat -u "TCP-LISTEN:$PPORT,bind=127.0.0.1,reuseaddr,fork" "OPEN:$WORK/impressora.zpl,creat,append" &
PRINTER_PID=$!
for _ in $(seq 50); do (echo >/dev/tcp/127.0.0.1/$PPORT) 2>/dev/null && break; sleep 0.1; done

# 4. Cadastrar uma estação (twice, the second like the first)
"$PLANTDB" station add LINHA01 --connection planta.connection --printer "tcp://127.0.0.1:$PPORT" \
  --hide-printer "tcp://127.0.0.1:$PPORT"
"$PLANTDB" station add LINHA02 --like LINHA01 --connection planta.connection --printer ZEBRA2
"$PLANTDB" station list --connection planta.connection | tee lista.txt
grep -q '^LINHA01 .*impressora: tcp://127.0.0.1' lista.txt || fail "LINHA01 na lista"
grep -q '^LINHA02 .*impressora: ZEBRA2' lista.txt || fail "LINHA02 na lista"
"$PLANTDB" station show LINHA02 --connection planta.connection | grep -q 'ClientName' || fail "station show sem a regra do nome"

# 5. Preparar a estação: the system's file (here in this folder), mode 0640.
install -m 0640 planta.connection estacao.connection
printf '{"close":true}\n' >fecha.script
export QT_QPA_PLATFORM=offscreen
ClientName=LINHA01 "$STATION" --connection planta.connection --script fecha.script --log-dir log >linha01.out 2>&1 ||
  { cat linha01.out; fail "estação LINHA01 com --connection"; }
# 8. The station's log of the day, in the folder given.
grep -q ' LINHA01 \[[0-9]*\] CONEXAO aberta' "log/valto-station-$(date +%F).log" || fail "o log da estação LINHA01"
ClientName=LINHA02 VALTO_SYSTEM_CONNECTION="$WORK/estacao.connection" "$STATION" --script fecha.script >linha02.out 2>&1 ||
  { cat linha02.out; fail "estação LINHA02 com o arquivo do sistema"; }
grep -q 'usando o arquivo de conexão do sistema' linha02.out || fail "a estação não disse qual arquivo usou"
for f in linha01.out linha02.out; do
  grep -q 'script: 1 step(s), 0 failed check(s)' $f || { cat $f; fail "$f"; }
  if grep -q 'sem parâmetros cadastrados' $f; then fail "$f: estação sem parâmetros"; fi
done

# 6. EcoTrace: the service (a local stand-in here) and the plant's integration user, set as the
# guide says; `token` proves the plant reaches it.
ECO_PASS="guia-$$-$RANDOM"
"$FAKE_ECOTRACE" --port 0 --email planta@guia.exemplo --password "$ECO_PASS" >ecotrace.log 2>&1 &
ECOTRACE_PID=$!
for _ in $(seq 50); do grep -q '^EcoTrace local em ' ecotrace.log && break; sleep 0.1; done
ECO_URL=$(sed -n 's/^EcoTrace local em //p' ecotrace.log)
[ -n "$ECO_URL" ] || { cat ecotrace.log; fail "o EcoTrace local não iniciou"; }
"$PLANTDB" sql --connection planta.connection \
  "UPDATE VALTO_MAT.INTEGRACAO_API SET URL = '$ECO_URL', USUARIO = 'planta@guia.exemplo', SENHA = '$ECO_PASS' WHERE NOME = 'ECOTRACE'" |
  tee api.txt
grep -q '1 linha' api.txt || fail "a linha ECOTRACE não foi alterada"
"$PLANTDB" sql --connection planta.connection \
  "UPDATE VALTO_MAT.INTEGRACAO_RECURSO SET STORED_PROCEDURE = REPLACE(STORED_PROCEDURE, 'http://127.0.0.1:18080', '$ECO_URL')"
"$ECOTRACE" --connection planta.connection token >token.txt 2>&1 || { cat token.txt; fail "token do EcoTrace"; }
if grep -q "$ECO_PASS" token.txt; then fail "a senha do EcoTrace apareceu na saída"; fi

# The first animal on LINHA01: stored, reported, its labels on the station's network printer.
ClientName=LINHA01 "$STATION" --connection planta.connection --script "$ROOT/tests/guia/confirma-um-animal.script" \
  --log-dir log >animal.out 2>&1 || { cat animal.out; fail "primeiro animal na LINHA01"; }
grep -q ', 0 failed check(s)' animal.out || { cat animal.out; fail "primeiro animal na LINHA01"; }
for _ in $(seq 50); do [ "$(grep -c '\^XZ' impressora.zpl 2>/dev/null)" -ge 1 ] && break; sleep 0.1; done
grep -q '\^XA' impressora.zpl || fail "a etiqueta do animal não chegou à impressora da estação"
grep -q 'EnviaCorrelacionamentoAbate\|EnviaClassificacaoAbate' ecotrace.log || { cat ecotrace.log; fail "o registro não foi informado ao EcoTrace"; }
RECORD=$("$PLANTDB" sql --json --connection planta.connection "SELECT MAX(ID_REGISTRO_ABATE) R FROM VALTO_PEC.REGISTRO_ABATE" |
  sed -n 's/.*"R":"\{0,1\}\([0-9][0-9]*\).*/\1/p')
[ -n "$RECORD" ] || fail "nenhum registro de abate gravado"
# The animal's day in the station's log: the record, its labels, the EcoTrace call, no password.
LOG="log/valto-station-$(date +%F).log"
grep -q " CONFIRMACAO registro $RECORD " "$LOG" || { cat "$LOG"; fail "o log sem a confirmação do registro $RECORD"; }
grep -q ' ETIQUETA .*enviada' "$LOG" || { cat "$LOG"; fail "o log sem as etiquetas"; }
grep -q ' ECOTRACE ' "$LOG" || { cat "$LOG"; fail "o log sem a chamada ao EcoTrace"; }
if grep -q "$ECO_PASS" "$LOG"; then fail "a senha do EcoTrace no log"; fi

# 7. Layouts de etiqueta: the record's label again, to the network printer, by the tool.
BEFORE=$(grep -c '\^XZ' impressora.zpl)
"$LABEL" --connection planta.connection print --layout 1 --port "tcp://127.0.0.1:$PPORT" \
  --param "ID_REGISTRO_ABATE=int:$RECORD" | tee etiqueta.txt
grep -q '^1 trabalho' etiqueta.txt || fail "valto-label não enviou o trabalho"
for _ in $(seq 50); do [ "$(grep -c '\^XZ' impressora.zpl)" -gt "$BEFORE" ] && break; sleep 0.1; done
[ "$(grep -c '\^XZ' impressora.zpl)" -gt "$BEFORE" ] || fail "a etiqueta não chegou à impressora"
if "$LABEL" --connection planta.connection print --layout 1 --port "127.0.0.1:$PPORT" \
  --param "ID_REGISTRO_ABATE=int:$RECORD" >/dev/null 2>erro.txt; then
  fail "HOST:PORTA sem tcp:// aceito"
fi
grep -q "use tcp://127.0.0.1:$PPORT" erro.txt || { cat erro.txt; fail "sem a dica tcp://"; }
# 10. Conferir a planta: LINHA02's queue ZEBRA2 was never made on this machine, and the
# check says so with the lpadmin line (or that no spooler answers here).
if "$PLANTDB" check --connection planta.connection >check.txt; then cat check.txt; fail "check sem a fila ZEBRA2"; fi
grep -Eq 'ZEBRA2 da impressora de identificação não existe|CUPS\) não responde' check.txt || { cat check.txt; fail "check"; }
if grep -q 'PROBLEMA  \(objetos\|usuário\|extensões\|sequências\)' check.txt; then cat check.txt; fail "check: a planta do init"; fi
# 11. Cópias, restauração, atualização: the server plant's backup, its restore under another
# user name in a new database (the same server here), the restored plant opened by a station,
# and the upgrade of both.
ADMIN="postgresql:///$DB?host=$folder&port=$port&user=postgres"
DB2="guia2_$$"; USER2="GUIA2_$$"
drop2() { psql -h "$(sed -n 1p "$INFO")" -p "$port" -U postgres -d postgres -qc "DROP DATABASE IF EXISTS $DB2 WITH (FORCE)" -c "DROP ROLE IF EXISTS \"$USER2\"" >/dev/null 2>&1 || true; }
trap 'drop; drop2; cleanup' EXIT
"$PLANTDB" backup --server "$ADMIN" planta.copia
"$PLANTDB" restore planta.copia --connection-file planta2.connection --user "$USER2" \
  --to "postgresql:///$DB2?host=$folder&port=$port&user=postgres"
ClientName=LINHA01 "$STATION" --connection planta2.connection --script fecha.script >restaurada.out 2>&1 ||
  { cat restaurada.out; fail "estação na planta restaurada"; }
grep -q 'script: 1 step(s), 0 failed check(s)' restaurada.out || { cat restaurada.out; fail "restaurada.out"; }
RESTORED=$("$PLANTDB" sql --json --connection planta2.connection "SELECT MAX(ID_REGISTRO_ABATE) R FROM VALTO_PEC.REGISTRO_ABATE" |
  sed -n 's/.*"R":"\{0,1\}\([0-9][0-9]*\).*/\1/p')
[ "$RESTORED" = "$RECORD" ] || fail "a planta restaurada não tem o registro $RECORD do primeiro animal"
"$PLANTDB" upgrade --server "$ADMIN" | grep -q 'versão' || fail "upgrade"
"$PLANTDB" upgrade --server "postgresql:///$DB2?host=$folder&port=$port&user=postgres" | grep -q 'versão' || fail "upgrade da restaurada"
echo "guia seguido: planta no servidor, 2 estações, estação aberta com as duas conexões, EcoTrace, um animal gravado e etiquetado na impressora de rede, check, cópia restaurada e atualizada"
