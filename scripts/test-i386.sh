#!/usr/bin/env bash
# Cross-builds Orvane for 32-bit x86 (extended arithmetic computed by the x87 unit, the
# format's own home), runs its whole test suite there, the comparison of the x87 unit with
# MPFR bit for bit included, and builds the i386 Debian package, in a throwaway Debian 12
# system. The steps are scripts/test-cross.sh's, shared with arm64.
set -euo pipefail
exec bash "$(dirname "$0")/test-cross.sh" i386
