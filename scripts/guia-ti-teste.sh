#!/usr/bin/env bash
# Follows docs/guia-ti.md literally on this machine: the plant on a PostgreSQL server (the
# tests' private one), `init`, two stations added, the station opened with the connection
# given and with the system's connection file, a label to a network printer on loopback.
#   scripts/guia-ti-teste.sh BUILD SERVER_INFO   (SERVER_INFO: the test server's folder and port)
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
INFO=${2:?informe o arquivo do servidor de teste}
BIN="$BUILD/apps"
PLANTDB="$BIN/valto-plantdb/valto-plantdb"
LABEL="$BIN/valto-label/valto-label"
STATION="$BIN/valto-station/valto-station"
WORK=$(mktemp -d /tmp/valto-guia-XXXXXX)
PRINTER_PID=
cleanup() { [ -n "$PRINTER_PID" ] && kill "$PRINTER_PID" 2>/dev/null; rm -rf "$WORK"; }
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
"$PLANTDB" station add LINHA01 --connection planta.connection --printer "tcp://127.0.0.1:$PPORT"
"$PLANTDB" station add LINHA02 --like LINHA01 --connection planta.connection --printer ZEBRA2
"$PLANTDB" station list --connection planta.connection | tee lista.txt
grep -q '^LINHA01 .*impressora: tcp://127.0.0.1' lista.txt || fail "LINHA01 na lista"
grep -q '^LINHA02 .*impressora: ZEBRA2' lista.txt || fail "LINHA02 na lista"
"$PLANTDB" station show LINHA02 --connection planta.connection | grep -q 'ClientName' || fail "station show sem a regra do nome"

# 5. Preparar a estação: the system's file (here in this folder), mode 0640.
install -m 0640 planta.connection estacao.connection
printf '{"close":true}\n' >fecha.script
export QT_QPA_PLATFORM=offscreen
ClientName=LINHA01 "$STATION" --connection planta.connection --script fecha.script >linha01.out 2>&1 ||
  { cat linha01.out; fail "estação LINHA01 com --connection"; }
ClientName=LINHA02 VALTO_SYSTEM_CONNECTION="$WORK/estacao.connection" "$STATION" --script fecha.script >linha02.out 2>&1 ||
  { cat linha02.out; fail "estação LINHA02 com o arquivo do sistema"; }
grep -q 'usando o arquivo de conexão do sistema' linha02.out || fail "a estação não disse qual arquivo usou"
for f in linha01.out linha02.out; do
  grep -q 'script: 1 step(s), 0 failed check(s)' $f || { cat $f; fail "$f"; }
  if grep -q 'sem parâmetros cadastrados' $f; then fail "$f: estação sem parâmetros"; fi
done

# 7. Layouts de etiqueta: a label to the station's network printer.
"$LABEL" --connection planta.connection print --layout 1 --port "tcp://127.0.0.1:$PPORT" \
  --param ID_REGISTRO_ABATE=int:1 | tee etiqueta.txt
for _ in $(seq 50); do grep -q '\^XZ' impressora.zpl 2>/dev/null && break; sleep 0.1; done
grep -q '\^XA' impressora.zpl || fail "a etiqueta não chegou à impressora"
if "$LABEL" --connection planta.connection print --layout 1 --port "127.0.0.1:$PPORT" >/dev/null 2>erro.txt; then
  fail "HOST:PORTA sem tcp:// aceito"
fi
grep -q "use tcp://127.0.0.1:$PPORT" erro.txt || { cat erro.txt; fail "sem a dica tcp://"; }
# 10. Cópias, restauração, atualização: the server plant's backup, its restore under another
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
"$PLANTDB" upgrade --server "$ADMIN" | grep -q 'versão' || fail "upgrade"
"$PLANTDB" upgrade --server "postgresql:///$DB2?host=$folder&port=$port&user=postgres" | grep -q 'versão' || fail "upgrade da restaurada"
echo "guia seguido: planta no servidor, 2 estações, estação aberta com as duas conexões, etiqueta na impressora de rede, cópia restaurada e atualizada"
