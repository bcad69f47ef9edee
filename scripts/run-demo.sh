#!/usr/bin/env bash
# `make run`: the station on the embedded demo plant. The demo plant holds a slaughter day
# dated today, so it is made anew when it is from another day.
set -euo pipefail
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DIR="$BUILD/demo-plant"
PLANT="$DIR/plant.db"
mkdir -p "$DIR"
if [ ! -f "$PLANT" ] || [ "$(date -r "$PLANT" +%F)" != "$(date +%F)" ]; then
  rm -f "$PLANT" "$PLANT.connection" "$PLANT"-wal "$PLANT"-shm "$PLANT"-journal
  "$BUILD/apps/valto-plantdb/valto-plantdb" init --demo "$PLANT"
fi
STATION="$BUILD/apps/valto-station/valto-station"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$STATION" --connection "$PLANT.connection"
fi
echo "No display: playing the demo operator script offscreen."
QT_QPA_PLATFORM=offscreen "$STATION" --connection "$PLANT.connection" \
  --script "$ROOT/demo/demo.script" --screenshot "$DIR/station.png"
echo "Screenshot of the station: $DIR/station.png"
