#!/usr/bin/env bash
# Installs what building and running need, if it is missing, builds the program alone in
# Release and launches it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target orvane
exec ./build/app/orvane
