#!/usr/bin/env bash
# `make run`: the station on the embedded demo plant, with a label printer and an EcoTrace
# service of its own, both local and living only as long as the run:
#   - a private print spooler (cupsd with its own folders and socket; the machine's spooler
#     and default printer are never touched) whose default raw queue delivers to a local
#     label printer that saves every label under $BUILD/demo-plant/labels/;
#   - the EcoTrace stand-in on a free loopback port, the demo plant pointed at it.
# Everything started here is stopped on every way out (end, failure, Ctrl+C), and the run
# ends with a summary: records stored, labels saved, EcoTrace calls made.
#
# The demo plant holds a slaughter day dated today, so it is made anew when it is from
# another day, and on every run of the demo script.
#
# VALTO_DEMO_SERVER: a postgresql:// URL of a server superuser; the demo plant is then made on
# that server, in the URL's database, on every run (a database holding a plant is refused),
# with the plant user VALTO_DEMO_USER (default VALTO; logins are server-wide).
# VALTO_DEMO_DIR: the demo's folder (default BUILD/demo-plant).
set -euo pipefail
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "$BUILD" && pwd)
DIR=${VALTO_DEMO_DIR:-$BUILD/demo-plant}
PLANT="$DIR/plant.db"
CONN="$PLANT.connection"
LABELS="$DIR/labels"
# This build's programs, as CMake wrote them (tests/CMakeLists.txt): never a guessed path.
PROGRAMS="$BUILD/valto-programs.env"
if [ ! -f "$PROGRAMS" ]; then
  echo "make run: falta $PROGRAMS (rode make build)" >&2
  exit 1
fi
. "$PROGRAMS"
STATION=$VALTO_STATION_EXE
PLANTDB=$VALTO_PLANTDB_EXE
ECOTRACE=$VALTO_FAKE_ECOTRACE_EXE
PRINTER=$VALTO_FAKE_PRINTER_EXE
# Every ZPL label saved by this run gets its picture beside it (etiqueta-0001.zpl ->
# etiqueta-0001.png), drawn by `valto-label render`; VALTO_LABEL_PREVIEW may name another
# program, called as PROGRAM LABEL.zpl LABEL.png.
LABELTOOL=$VALTO_LABEL_EXE
preview_label() {
  if [ -n "${VALTO_LABEL_PREVIEW:-}" ]; then
    "$VALTO_LABEL_PREVIEW" "$1" "$2"
  else
    QT_QPA_PLATFORM=offscreen "$LABELTOOL" render "$1" --png "$2" >/dev/null
  fi
}
mkdir -p "$DIR" "$LABELS"
RUN=$(mktemp -d /tmp/valto-demo-XXXXXX)
chmod 0755 "$RUN"
PIDS=()

stop_all() {
  local status=$?
  trap - EXIT INT TERM
  # Last started, first stopped; each by its own process id.
  local i
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    kill -TERM "${PIDS[i]}" 2>/dev/null || true
  done
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    wait "${PIDS[i]}" 2>/dev/null || true
  done
  rm -rf "$RUN"
  exit "$status"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "make run: $*" >&2
  exit 1
}

for prog in "$STATION" "$PLANTDB" "$ECOTRACE" "$PRINTER" "$LABELTOOL"; do
  [ -x "$prog" ] || fail "falta $prog (rode make build)"
done

# Waits until a file holds a line starting with $2 (at most $3 tenths of a second) and
# prints that line; fails when the process $4 ends first.
wait_line() {
  local file=$1 prefix=$2 tries=$3 pid=$4 line
  for ((n = 0; n < tries; n++)); do
    line=$(grep -m1 "^$prefix" "$file" 2>/dev/null || true)
    if [ -n "$line" ]; then
      echo "$line"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

sql() { "$PLANTDB" sql --connection "$CONN" "$@"; }
# The single value of a one-row, one-column query.
sql_value() { sql --json "$@" | sed -n 's/^\[{"[^"]*":"\{0,1\}\([^",}]*\)"\{0,1\}}\]$/\1/p'; }

# ---- the demo plant
# Without a screen the demo script registers its animals, so it starts on a plant where they
# are not registered yet; with a screen the day's work is kept until the day changes.
SCRIPTED=1
[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || SCRIPTED=0
if [ -n "${VALTO_DEMO_SERVER:-}" ]; then
  rm -f "$CONN" "$LABELS"/etiqueta-*
  "$PLANTDB" init --demo --user "${VALTO_DEMO_USER:-VALTO}" --connection-file "$CONN" "$VALTO_DEMO_SERVER" >/dev/null
elif [ "$SCRIPTED" = 1 ] || [ ! -f "$PLANT" ] || [ "$(date -r "$PLANT" +%F)" != "$(date +%F)" ]; then
  rm -f "$PLANT" "$CONN" "$PLANT"-wal "$PLANT"-shm "$PLANT"-journal "$PLANT"-seq
  # The labels of a plant that is gone go with it.
  rm -f "$LABELS"/etiqueta-*
  "$PLANTDB" init --demo "$PLANT" >/dev/null
fi

# ---- the label printer and the spooler that delivers to it
"$PRINTER" --dir "$LABELS" >"$RUN/printer.log" 2>&1 &
PIDS+=($!)
PRINTER_URL=$(wait_line "$RUN/printer.log" "Impressora local em" 50 "${PIDS[-1]}") ||
  fail "a impressora local não iniciou: $(cat "$RUN/printer.log")"
PRINTER_URL=${PRINTER_URL#Impressora local em }
PRINTER_PORT=${PRINTER_URL##*:}

CUPSD=/usr/sbin/cupsd
[ -x "$CUPSD" ] || fail "cupsd não está instalado (pacotes cups, cups-client: scripts/install-deps.sh)"
mkdir -p "$RUN/cups"/{spool,tmp,cache,state,log}
chmod 1777 "$RUN/cups/tmp"
# The spooler's helpers run as the lp group: they must reach the spool files.
if getent group lp >/dev/null && chgrp lp "$RUN/cups/spool" "$RUN/cups/cache" 2>/dev/null; then
  chmod 0710 "$RUN/cups/spool"
fi
CUPS_SOCKET="$RUN/cups/cups.sock"
cat >"$RUN/cups/cupsd.conf" <<EOF
Listen $CUPS_SOCKET
LogLevel warn
Browsing Off
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
EOF
cat >"$RUN/cups/cups-files.conf" <<EOF
ServerRoot $RUN/cups
RequestRoot $RUN/cups/spool
TempDir $RUN/cups/tmp
CacheDir $RUN/cups/cache
StateDir $RUN/cups/state
ErrorLog $RUN/cups/log/error_log
AccessLog $RUN/cups/log/access_log
PageLog $RUN/cups/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
EOF
"$CUPSD" -f -c "$RUN/cups/cupsd.conf" -s "$RUN/cups/cups-files.conf" &
PIDS+=($!)
CUPSD_PID=${PIDS[-1]}
for ((n = 0; n < 100; n++)); do
  [ -S "$CUPS_SOCKET" ] && lpstat -h "$CUPS_SOCKET" -r >/dev/null 2>&1 && break
  kill -0 "$CUPSD_PID" 2>/dev/null || fail "o spooler local não iniciou: $(tail -n 3 "$RUN/cups/log/error_log" 2>/dev/null)"
  sleep 0.1
done
lpstat -h "$CUPS_SOCKET" -r >/dev/null 2>&1 || fail "o spooler local não respondeu"
lpadmin -h "$CUPS_SOCKET" -p valto-etiquetas -E -v "socket://127.0.0.1:$PRINTER_PORT" -m raw 2>"$RUN/lpadmin.log" ||
  fail "fila da impressora local: $(cat "$RUN/lpadmin.log")"
lpadmin -h "$CUPS_SOCKET" -d valto-etiquetas || fail "fila padrão da impressora local"
# The station's print jobs ("TSPRN") go to this spooler's default queue.
export CUPS_SERVER="$CUPS_SOCKET"
unset PRINTER LPDEST

# ---- the EcoTrace stand-in, with the demo plant's integration user
FAKE_ECOTRACE_PASSWORD=$(sql_value "SELECT SENHA FROM VALTO_MAT.INTEGRACAO_API WHERE NOME = 'ECOTRACE'")
[ -n "$FAKE_ECOTRACE_PASSWORD" ] || fail "o banco de demonstração não tem o usuário de integração EcoTrace"
export FAKE_ECOTRACE_PASSWORD
"$ECOTRACE" --port 0 >"$RUN/ecotrace.log" 2>&1 &
PIDS+=($!)
unset FAKE_ECOTRACE_PASSWORD
ECOTRACE_URL=$(wait_line "$RUN/ecotrace.log" "EcoTrace local em" 50 "${PIDS[-1]}") ||
  fail "o EcoTrace local não iniciou: $(cat "$RUN/ecotrace.log")"
ECOTRACE_URL=${ECOTRACE_URL#EcoTrace local em }
# The plant's service address and its resources follow the port of this run.
sql --param "URL=text:$ECOTRACE_URL" \
  "UPDATE VALTO_MAT.INTEGRACAO_API SET URL = :URL WHERE NOME = 'ECOTRACE'" \
  "UPDATE VALTO_MAT.INTEGRACAO_RECURSO SET STORED_PROCEDURE = :URL || SUBSTR(STORED_PROCEDURE, INSTR(STORED_PROCEDURE, '/Ecotrace/'))
    WHERE INSTR(STORED_PROCEDURE, '/Ecotrace/') > 0" >/dev/null

RECORDS_BEFORE=$(sql_value "SELECT COUNT(*) FROM VALTO_PEC.REGISTRO_ABATE")
LABELS_BEFORE=$(find "$LABELS" -name 'etiqueta-*' ! -name '*.png' | wc -l)

echo "Impressora de etiquetas local: $PRINTER_URL (etiquetas em $LABELS)"
echo "EcoTrace local: $ECOTRACE_URL"

# ---- the station
# It runs as a child the script waits for, so that Ctrl+C or a TERM to the run stops it
# (and everything else) at once rather than after the station has ended.
touch "$RUN/start.stamp"
if [ "$SCRIPTED" = 0 ]; then
  "$STATION" --connection "$CONN" &
else
  echo "Sem tela: o roteiro de demonstração roda fora da tela."
  QT_QPA_PLATFORM=offscreen "$STATION" --connection "$CONN" \
    --script "$ROOT/demo/demo.script" --screenshot "$DIR/station.png" &
fi
PIDS+=($!)
STATUS=0
wait "${PIDS[-1]}" || STATUS=$?
unset 'PIDS[-1]'
[ "$SCRIPTED" = 0 ] || echo "Imagem da estação: $DIR/station.png"

# Jobs still in the spooler reach the printer before the summary counts them.
for ((n = 0; n < 100; n++)); do
  [ -z "$(lpstat -h "$CUPS_SOCKET" -o 2>/dev/null)" ] && break
  sleep 0.1
done
sleep 0.3

# ---- the pictures of the labels of this run
find "$LABELS" -name 'etiqueta-*.zpl' -newer "$RUN/start.stamp" | sort | while read -r zpl; do
  preview_label "$zpl" "${zpl%.zpl}.png" 2>/dev/null || echo "imagem não gerada: $zpl" >&2
done

RECORDS_AFTER=$(sql_value "SELECT COUNT(*) FROM VALTO_PEC.REGISTRO_ABATE")
LABELS_AFTER=$(find "$LABELS" -name 'etiqueta-*' ! -name '*.png' | wc -l)
CALLS=$(grep -cE '^(GET|POST|PUT|DELETE|PATCH) ' "$RUN/ecotrace.log" || true)
echo
echo "Resumo da demonstração"
echo "  registros de abate gravados: $((RECORDS_AFTER - RECORDS_BEFORE)) (no banco: $RECORDS_AFTER)"
echo "  etiquetas salvas:            $((LABELS_AFTER - LABELS_BEFORE)) (em $LABELS)"
echo "  chamadas ao EcoTrace:        $CALLS"
exit "$STATUS"
