#!/usr/bin/env bash
# Installs what the suite needs, builds it and starts the DVR station. Without an attached capture
# device the station runs on the device simulator (VEXO_DEVSIM chooses its devices). What runs is
# the optimised build without sanitizers, in build-release/; the tests use build/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh" release
cmake --build "$here/build-release"
bin="$here/build-release/bin"

# The capture devices' USB bridge announces vendor 0403; without one, use the simulator library.
if ! grep -qsi '^0403$' /sys/bus/usb/devices/*/idVendor; then
  export VEXO_USBFLIB=libdevsim.so
fi

if [ ! -x "$bin/castora" ]; then
  echo "The suite is built in $bin; the station program (castora) is not part of it yet."
  exit 0
fi
# Ctrl+C or `kill -TERM <pid>` ends the station in order (recordings closed and indexed).
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running castora under Xvfb (a virtual 1280 x 1024 screen nobody sees)."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$bin/castora" "$@"
fi
exec "$bin/castora" "$@"
