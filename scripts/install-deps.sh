#!/usr/bin/env bash
# Installs the Debian packages the project needs that are not installed yet, and those named
# as arguments (the tools of some targets need more).
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-14 libclang-rt-14-dev
  libopencv-dev libopenni-dev openni-utils freeglut3-dev libglu1-mesa-dev
  openjdk-17-jdk-headless libgtest-dev libgmock-dev libbenchmark-dev libtbb-dev
  nlohmann-json3-dev libcli11-dev xvfb xauth xdotool x11-utils imagemagick jq
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
