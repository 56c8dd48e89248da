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
# Where the station records. Its first start (no "config.dat" yet) marks every record drive but
# the system drive, so on a machine with one disk it would have nowhere to record. Before that
# first start, and only when no "recordfolders.txt" lists record folders yet, the run gives it one:
# ~/Videos (recordings then lie in ~/Videos/DVR_Record/). A record folder's path must fit 31 bytes
# with its closing '/'; a longer one falls back to /var/tmp/dvr-<uid>. The System page of the
# settings chooses other drives; "recordfolders.txt" in the program folder lists other folders.
if [ ! -e "$bin/recordfolders.txt" ] && [ ! -e "$bin/config.dat" ]; then
  folder="${HOME:-}/Videos"
  if [ -z "${HOME:-}" ] || [ "$(printf '%s/' "$folder" | wc -c)" -gt 31 ]; then
    folder="/var/tmp/dvr-$(id -u)"
  fi
  mkdir -p "$folder" 2>/dev/null || true
  # In /var/tmp, where anyone may make names, only a folder of our own that is not a link.
  if [ -d "$folder" ] && { [ "${folder#/var/tmp/}" = "$folder" ] || { [ ! -L "$folder" ] && [ -O "$folder" ]; }; }; then
    printf '# Record folders of the station, one absolute path per line.\n%s/\n' "$folder" >"$bin/recordfolders.txt"
    echo "Recordings go to $folder/DVR_Record (listed in $bin/recordfolders.txt)."
  else
    echo "No record folder: $folder is not a folder of your own. List one in $bin/recordfolders.txt." >&2
  fi
fi

# Ctrl+C or `kill -TERM <pid>` ends the station in order (recordings closed and indexed).
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running castora under Xvfb (a virtual 1280 x 1024 screen nobody sees)."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$bin/castora" "$@"
fi
exec "$bin/castora" "$@"
