#!/usr/bin/env bash
# Durability campaign: a station confirming animals on a plant file is killed with SIGKILL
# at random moments, KILLS times; after every kill the plant is checked (every record whole
# with its history rows or absent, no key or sequence used twice, SQLite integrity check).
#   scripts/durability-campaign.sh [KILLS=1000] [BUILD=build] [file|server]
# With "server" the plant is on a private PostgreSQL server the campaign starts and stops
# (as the tests' server: a temporary folder, no TCP port), and restarts it after every third kill.
# The programs are copied first, so the tree may be rebuilt while a long campaign runs.
# The test prints the seed of its kill delays ("[durabilidade] semente=N"); run the campaign
# again with VALTO_DURABILITY_SEED=N in the environment to replay them.
set -euo pipefail
KILLS=${1:-1000}
BUILD=${2:-build}
BACKEND=${3:-file}
case "$BACKEND" in
  file) server_env=() ;;
  # A server information file that does not exist: the test starts a server of its own.
  server) server_env=(VALTO_TEST_PLANT_SERVER=own-server) ;;
  *) echo "durability-campaign: backend must be file or server, not $BACKEND" >&2; exit 2 ;;
esac
cmake --build "$BUILD" --target test_confirmation confirm_station_worker >/dev/null
copy=$(mktemp -d "${TMPDIR:-/tmp}/valto-campaign-XXXXXX")
trap 'rm -rf "$copy"' EXIT
# The programs' paths as CMake wrote them (tests/CMakeLists.txt).
. "$BUILD/valto-programs.env"
cp "$VALTO_TEST_CONFIRMATION_EXE" "$copy/test_confirmation"
cp "$VALTO_CONFIRM_STATION_WORKER_EXE" "$copy/confirm_station_worker"
echo "campaign: $KILLS kills on a plant $BACKEND, started $(date -u '+%Y-%m-%d %H:%M:%S UTC')"
start=$(date +%s)
rc=0
env "${server_env[@]}" QT_QPA_PLATFORM=offscreen VALTO_DURABILIDADE_MORTES="$KILLS" \
  VALTO_CONFIRM_STATION_WORKER="$copy/confirm_station_worker" \
  "$copy/test_confirmation" --gtest_filter='Durabilidade.*' || rc=$?
echo "campaign: ended $(date -u '+%Y-%m-%d %H:%M:%S UTC') after $(( $(date +%s) - start )) s, exit status $rc"
exit $rc
