#!/usr/bin/env bash
# Cross-builds Orvane for arm64 (extended arithmetic computed with MPFR, as on every
# processor without the x87 unit), runs its test suite under user-mode emulation, and builds
# the arm64 Debian package, in a throwaway Debian 12 system. The steps are
# scripts/test-cross.sh's, shared with i386.
set -euo pipefail
exec bash "$(dirname "$0")/test-cross.sh" arm64
