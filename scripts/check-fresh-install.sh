#!/usr/bin/env bash
# Installs the Debian packages on a fresh Debian 12 and runs the installed programs there:
# `apt install ./valto-*.deb` must pull in what they need and nothing of the build or test
# tool chain. The fresh system is a minimal bookworm made by debootstrap once (kept as a
# tarball beside the build) and unpacked anew for every run; needs root and the network.
#   scripts/check-fresh-install.sh [BUILD]      (make check-fresh-install)
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "check-fresh-install: rode como root (debootstrap e chroot)" >&2; exit 2; }
MIRROR=${VALTO_DEBIAN_MIRROR:-http://deb.debian.org/debian}
BASE="$BUILD/fresh-debian12.tar"
WORK=$(mktemp -d /tmp/valto-fresh-XXXXXX)
ROOT="$WORK/root"
cleanup() {
  for m in proc dev/pts dev sys; do umount "$ROOT/$m" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FALHOU: $*"; exit 1; }

if [ ! -s "$BASE" ]; then
  command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap >/dev/null
  echo "Debian 12 mínimo (debootstrap, uma vez)..."
  debootstrap --variant=minbase bookworm "$WORK/base" "$MIRROR" >"$WORK/debootstrap.log" 2>&1 ||
    { tail -20 "$WORK/debootstrap.log"; fail "debootstrap"; }
  tar -C "$WORK/base" -cf "$BASE.part" . && mv "$BASE.part" "$BASE"
  rm -rf "$WORK/base"
fi

(cd "$BUILD" && cpack -G DEB -B "$WORK/out" >"$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log"; fail "cpack"; }
mkdir -p "$ROOT" && tar -C "$ROOT" -xf "$BASE"
cp "$WORK"/out/valto-*.deb "$ROOT/tmp/"
cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
mount -t proc proc "$ROOT/proc"
mount --bind /dev "$ROOT/dev"
mount --bind /dev/pts "$ROOT/dev/pts"
mount --bind /sys "$ROOT/sys"
in_root() { chroot "$ROOT" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

in_root apt-get update -qq >/dev/null
in_root sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/valto-station_*.deb /tmp/valto-tools_*.deb' \
  >"$WORK/apt.log" 2>&1 || { tail -30 "$WORK/apt.log"; fail "apt install dos pacotes"; }
# Nothing of the build or test tool chain came with them.
if in_root dpkg-query -W -f='${Package}\n' | grep -E '^(g\+\+|gcc|cmake|ninja-build|make|qt6-base-dev|libgtest-dev|googletest|libbenchmark-dev|postgresql(-15)?|.*-dev)$'; then
  fail "o apt install trouxe pacotes de compilação ou de teste"
fi
echo "instalados: $(in_root dpkg-query -W -f='${Package} ' valto-station valto-tools)"
for p in valto-station valto-plantdb valto-label valto-ecotrace; do
  in_root "$p" --help >"$WORK/help.txt" 2>&1 || { cat "$WORK/help.txt"; fail "$p --help"; }
  in_root "$p" --version
done
in_root getent group valto >/dev/null || fail "o pacote não criou o grupo valto"
[ -d "$ROOT/etc/valto" ] || fail "o pacote não criou /etc/valto"
[ "$(in_root stat -c '%a %G' /var/log/valto)" = "2775 valto" ] || fail "o pacote não criou /var/log/valto (2775, grupo valto)"
in_root sh -c 'cd /tmp && valto-plantdb init --demo --station FRESCA planta.db && valto-plantdb station show FRESCA --connection planta.db.connection' \
  >"$WORK/init.txt" 2>&1 || { cat "$WORK/init.txt"; fail "valto-plantdb init --demo"; }
in_root sh -c 'cd /tmp && printf "{\"close\":true}\n" >fecha.script &&
  valto-plantdb sql --connection planta.db.connection "UPDATE VALTO_PCP.PARAMETRO_BALANCA SET TERMINAL_SEM_PORTA_SERIAL = 1" >/dev/null &&
  ClientName=FRESCA QT_QPA_PLATFORM=offscreen valto-station --connection planta.db.connection --script fecha.script' \
  >"$WORK/station.txt" 2>&1 || { cat "$WORK/station.txt"; fail "a estação instalada"; }
grep -q 'script: 1 step(s), 0 failed check(s)' "$WORK/station.txt" || { cat "$WORK/station.txt"; fail "a estação instalada não abriu"; }
in_root man -w valto-plantdb >/dev/null 2>&1 || echo "(man-db não está no Debian mínimo; a página foi instalada em /usr/share/man/man1)"
echo "Debian 12 novo: pacotes instalados com apt, programas e estação conferidos"
