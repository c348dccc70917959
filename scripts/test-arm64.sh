#!/usr/bin/env bash
# Cross-builds Orvane for arm64 (build-arm64/, extended arithmetic computed with MPFR, as
# on every processor without the x87 unit), runs its test suite under user-mode emulation
# with Qt's offscreen platform, and builds the arm64 Debian package. Installs what is
# missing through Debian's multiarch; run as root.
#
# Skipped under emulation: the tests labelled e2e, which start the real program under a
# virtual X display and drive it over AT-SPI (e2e_orvane, highdpi, locales). The harness
# would have to start an arm64 program itself, which only a binfmt_misc registration
# allows, and most machines (containers in particular) have none.
set -euo pipefail
cd "$(dirname "$0")/.."

host_packages=(g++-aarch64-linux-gnu qemu-user-static)
target_packages=(qt6-base-dev:arm64 libmpfr-dev:arm64 libgl-dev:arm64)

missing=()
for p in "${host_packages[@]}" "${target_packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
        dpkg --add-architecture arm64
    fi
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build-arm64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/scripts/arm64-toolchain.cmake" \
    -DORVANE_BUILD_BENCHMARKS=OFF \
    -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE=arm64
cmake --build build-arm64

echo "Skipped under emulation (they need a real X display and a native program):" \
    $(ctest --test-dir build-arm64 -N -L e2e | sed -n 's/^ *Test *#[0-9]*: //p')
ctest --test-dir build-arm64 --output-on-failure -LE e2e

# The package's dependencies are read from the arm64 libraries by dpkg-shlibdeps.
(cd build-arm64 && cpack -G DEB)
ls build-arm64/orvane_*_arm64.deb
