#!/usr/bin/env bash
# Installs what the suite needs, builds it and starts the DVR station. Without an attached capture
# device the station runs on the device simulator (VEXO_DEVSIM chooses its devices). What runs is
# the optimised build without sanitizers, in build-release/; the tests use build/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh" release
cmake --build "$here/build-release"
bin="$here/build-release/bin"

# FTDI bridges announce USB vendor 0403; without one, use the simulator library.
if ! grep -qsi '^0403$' /sys/bus/usb/devices/*/idVendor; then
  export VEXO_USBFLIB=libdevsim.so
fi

if [ ! -x "$bin/castora" ]; then
  echo "The suite is built in $bin; the station program (castora) is not part of it yet."
  exit 0
fi
exec "$bin/castora" "$@"
