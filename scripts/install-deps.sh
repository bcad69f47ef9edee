#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, only those that are missing.
# Used by `make run`, `make test` and CI, so a fresh Debian 12 machine needs nothing done by hand.
set -euo pipefail
PKGS=(
  g++ cmake ninja-build pkgconf make
  qt6-base-dev qt6-serialport-dev libqt6serialport6 qt6-qpa-plugins qt6-translations-l10n
  libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev libcpp-httplib-dev
  libcups2-dev cups cups-client cups-bsd
  libgtest-dev libgmock-dev libbenchmark-dev
  socat xvfb xauth fonts-dejavu-core ca-certificates openssl libssl-dev
  libzint-dev zlib1g-dev fonts-dejavu-extra zbar-tools
  postgresql-15 postgresql-15-orafce libpq-dev
  dpkg-dev file groff-base
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
