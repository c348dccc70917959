#!/usr/bin/env bash
# Installs what is missing, builds Orvane in Release and launches it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target orvane
exec ./build/app/orvane
