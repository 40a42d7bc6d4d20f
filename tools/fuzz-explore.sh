#!/usr/bin/env bash
# Open-ended fuzzing, outside CI: run before resolving work that touches parsing. Each target
# runs for the given time (default 10 minutes) with a new seed in several processes at once
# (default 3; they share their finds through the work corpus), keeping those finds in the build
# folder's work corpus between runs. The machine is shared: keep the workers to 3 or fewer
# unless it is yours alone. Add any crashing input to tests/fuzz/corpus/<target> once it is
# fixed, so the test suite replays it.
#
#   tools/fuzz-explore.sh [seconds per target] [workers]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
TARN_FUZZ_SECONDS="${1:-600}" TARN_FUZZ_WORKERS="${2:-3}" \
    TARN_FUZZ_BUILD_DIR="${TARN_FUZZ_BUILD_DIR:-$root/build/fuzz}" \
    exec "$root/tools/ci/run-fuzzers.sh"
