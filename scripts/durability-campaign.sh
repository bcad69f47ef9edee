#!/usr/bin/env bash
# Durability campaign: a station confirming animals on a plant file is killed with SIGKILL
# at random moments, KILLS times; after every kill the plant is checked (every record whole
# with its history rows or absent, no key or sequence used twice, SQLite integrity check).
#   scripts/durability-campaign.sh [KILLS=1000] [BUILD=build]
set -euo pipefail
KILLS=${1:-1000}
BUILD=${2:-build}
cmake --build "$BUILD" --target test_confirmation confirm_station_worker >/dev/null
QT_QPA_PLATFORM=offscreen VALTO_DURABILIDADE_MORTES="$KILLS" \
  "$BUILD/tests/controlpoint/test_confirmation" --gtest_filter='Durabilidade.*'
