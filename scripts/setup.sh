#!/usr/bin/env bash
# Installs the Debian packages the suite needs to build and test, then configures the builds.
# Safe to run again: apt-get runs only when a package is missing, and `apt-get update` at most once.
# Two build folders:
#   build/          the tests' build, with AddressSanitizer and UndefinedBehaviorSanitizer
#                   (scripts/test.sh, CI);
#   build-release/  the optimised build without sanitizers that users run and the benchmark
#                   measures (scripts/run.sh, scripts/bench.sh). Its default build holds only the
#                   programs, their libraries and data; `--target vexo_tests` adds the tests.
# Usage: setup.sh [test|release|all] configures that build (default: all).
#        setup.sh test and setup.sh fuzz also install clang and its sanitizer and libFuzzer
#        runtimes, for scripts/fuzz.sh (which configures build-fuzz/ and, for the tests' replay of
#        the fuzz targets' seeds, build-replay/ itself).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
which=${1:-all}
case "$which" in
  test|release|all|fuzz) ;;
  *) echo "usage: setup.sh [test|release|all|fuzz]" >&2; exit 2 ;;
esac

packages=(
  build-essential cmake ninja-build pkg-config git mold
  libgtest-dev libgmock-dev
  libftdi1-dev
  libxvidcore-dev libjpeg62-turbo-dev
  libasound2-dev
  libfreetype-dev fonts-liberation2 fonts-wqy-microhei
  qt6-base-dev qt6-qpa-plugins
  libsqlite3-dev sqlite3 libssl-dev
  libevent-dev
  libudt-dev
  ffmpeg curl socat xvfb libjpeg-turbo-progs
  libxml2-utils
  libx11-dev libxtst-dev libxfixes-dev
  python3-aiosmtpd
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-base-apps
  gstreamer1.0-plugins-good gstreamer1.0-libav
  libpoppler-qt6-dev
  qt6-webengine-dev
  libburn-dev libisoburn-dev xorriso
)
case "$which" in
  test|all|fuzz) packages+=(clang libclang-rt-14-dev) ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

case "$which" in
  test|all) cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXO_SANITIZE=ON ;;
esac
case "$which" in
  release|all) cmake -S "$here" -B "$here/build-release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXO_SANITIZE=OFF -DVEXO_BUILD_TESTS=OFF ;;
esac
