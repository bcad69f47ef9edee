#!/usr/bin/env bash
# Builds the Debian packages from a built tree, checks what they hold and declare, unpacks them
# (dpkg -x, nothing installed on this machine) and runs the installed programs from there:
# the station must find its plug-in through its run path, not the build tree.
#   scripts/check-packages.sh BUILD
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
WORK=$(mktemp -d /tmp/valto-pkg-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FALHOU: $*"; exit 1; }

(cd "$BUILD" && cpack -G DEB -B "$WORK/out" >"$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log"; fail "cpack"; }
STATION=$(ls "$WORK"/out/valto-station_*.deb)
TOOLS=$(ls "$WORK"/out/valto-tools_*.deb)
VERSION=$(sed -n 's/.*VALTO_VERSION "\(.*\)"/\1/p' "$BUILD/generated/valto_version.h")

contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|'; }
contents "$STATION" >"$WORK/station.list"
contents "$TOOLS" >"$WORK/tools.list"
for f in /usr/bin/valto-station /usr/lib/x86_64-linux-gnu/valto/libvalto_rastreabilidade.so \
         /usr/share/applications/valto-station.desktop /usr/share/man/man1/valto-station.1.gz; do
  grep -qx "$f" "$WORK/station.list" || fail "valto-station sem $f"
done
for p in valto-plantdb valto-label valto-ecotrace; do
  grep -qx "/usr/bin/$p" "$WORK/tools.list" || fail "valto-tools sem /usr/bin/$p"
  grep -qx "/usr/share/man/man1/$p.1.gz" "$WORK/tools.list" || fail "valto-tools sem a página de manual de $p"
done
if grep -E '/(test_|bench_)|\.a$|/include/' "$WORK/station.list" "$WORK/tools.list"; then fail "arquivos de teste ou de compilação nos pacotes"; fi

for deb in "$STATION" "$TOOLS"; do
  info=$(dpkg-deb -I "$deb")
  echo "$info" | grep -q "^ Version: $VERSION\$" || fail "$deb: versão diferente de $VERSION"
  depends=$(echo "$info" | sed -n 's/^ Depends: //p')
  # Computed from the binaries: the C++ runtime and Qt are there, the tool chain is not.
  echo "$depends" | grep -q 'libstdc++6' || fail "$deb: Depends sem libstdc++6: $depends"
  echo "$depends" | grep -q 'libqt6core6' || fail "$deb: Depends sem Qt: $depends"
  if echo "$depends" | grep -Eq 'gtest|gmock|benchmark|g\+\+|cmake|postgresql-15|-dev\b'; then
    fail "$deb: Depends com ferramentas de compilação ou de teste: $depends"
  fi
done
dpkg-deb -I "$STATION" postinst | grep -q 'addgroup --system valto' || fail "o pacote da estação não cria o grupo valto"
dpkg-deb -I "$STATION" postinst | grep -q 'install -d -m 2775 -o root -g valto /var/log/valto' ||
  fail "o pacote da estação não cria a pasta de log /var/log/valto"

ROOT="$WORK/root"
dpkg -x "$STATION" "$ROOT"
dpkg -x "$TOOLS" "$ROOT"
for elf in "$ROOT"/usr/bin/valto-* "$ROOT"/usr/lib/x86_64-linux-gnu/valto/*.so*; do
  file -L "$elf" | grep -q ', stripped' || fail "$(basename "$elf") não está sem símbolos de depuração"
done
readelf -d "$ROOT/usr/bin/valto-station" | grep -q 'RUNPATH.*\$ORIGIN/../lib/x86_64-linux-gnu/valto' ||
  fail "valto-station sem RUNPATH \$ORIGIN/../lib/.../valto"
# Each installed man page reads without a single troff warning (accents through preconv, as man does).
for page in "$ROOT"/usr/share/man/man1/valto-*.1.gz; do
  warnings=$(zcat "$page" | groff -k -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
for p in valto-station valto-plantdb valto-label valto-ecotrace; do
  "$ROOT/usr/bin/$p" --help >"$WORK/help.txt" || fail "$p --help"
  grep -q 'uso' "$WORK/help.txt" || fail "$p --help sem uso"
  [ "$("$ROOT/usr/bin/$p" --version)" = "$p $VERSION" ] || fail "$p --version"
done

# The installed tools make a plant and the installed station opens it, its library found
# beside it (no --library).
cd "$WORK"
"$ROOT/usr/bin/valto-plantdb" init --demo --station PACOTE planta.db >/dev/null
printf '{"close":true}\n' >fecha.script
"$ROOT/usr/bin/valto-plantdb" sql --connection planta.db.connection \
  "UPDATE VALTO_PEC.PARAMETROS SET UTILIZA_SEQ_ESCALA_ABATE = 0" \
  "UPDATE VALTO_PCP.PARAMETRO_BALANCA SET TERMINAL_SEM_PORTA_SERIAL = 1" >/dev/null
ClientName=PACOTE QT_QPA_PLATFORM=offscreen timeout 60 "$ROOT/usr/bin/valto-station" \
  --connection planta.db.connection --script fecha.script --log-dir "$WORK/log" >station.out 2>&1 ||
  { cat station.out; fail "a estação instalada"; }
grep -q 'script: 1 step(s), 0 failed check(s)' station.out || { cat station.out; fail "a estação instalada não abriu"; }
grep -q ' PACOTE .* INICIO ' "$WORK"/log/valto-station-*.log || fail "a estação instalada não gravou o log"
echo "pacotes: $(basename "$STATION") $(basename "$TOOLS"): conteúdo, controle e programas conferidos"
