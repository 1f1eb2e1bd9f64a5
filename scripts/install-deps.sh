#!/usr/bin/env bash
# Installs the Debian packages the host build needs, and nothing when all are present.
set -euo pipefail

packages=(
    android-libbase-dev android-liblog-dev android-libutils-dev libfmt-dev
    cmake ninja-build g++ clang libclang-rt-14-dev make
    libgtest-dev libgmock-dev libbenchmark-dev
    soong aidl python3 shellcheck
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq || true
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
