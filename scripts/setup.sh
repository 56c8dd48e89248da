#!/usr/bin/env bash
# Installs the Debian packages the suite needs to build and test, then configures the build.
# Safe to run again: apt-get runs only when a package is missing, and `apt-get update` at most once.
# One build folder, build/, serves both running and testing; it is built with AddressSanitizer and
# UndefinedBehaviorSanitizer so that every run of the suite checks memory use as well.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev
  libftdi1-dev
  libxvidcore-dev libjpeg62-turbo-dev
  libasound2-dev
  libfreetype-dev fonts-liberation2 fonts-wqy-microhei
  qt6-base-dev qt6-qpa-plugins
  libsqlite3-dev sqlite3 libssl-dev
  ffmpeg curl socat xvfb libjpeg-turbo-progs
)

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

cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXO_SANITIZE=ON
