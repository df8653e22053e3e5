#!/usr/bin/env bash
# Every check the project has, in order, with the time each took: the tests,
# the .deb (installed and removed again when run as root),
# the same tests under AddressSanitizer + UndefinedBehaviorSanitizer, each fuzz
# target for a bounded time, the Windows program tested under wine, the
# 64-bit ARM build tested under qemu, and the web page in a headless browser.
set -euo pipefail
cd "$(dirname "$0")/.."
stage() {
  local start=$SECONDS
  echo "=== $* ==="
  "$@"
  echo "=== $* took $((SECONDS - start)) s ==="
}
stage make test
stage make test-package
stage make test-sanitize
stage make fuzz FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
stage make test-windows
stage make test-arm
stage make test-web
