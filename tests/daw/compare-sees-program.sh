#!/usr/bin/env bash
# tarn-ardour-project compare against projects whose Tarn state differs in its program alone
# (made with its with-program command from one project file):
#
#   compare-sees-program.sh <tarn-ardour-project> <Tarn.vst3 or its module> <project.ardour> <work folder>
set -euo pipefail

tool="$1" bundle="$2" project="$3" work="$4"

if [ -f "$bundle" ]; then
    bundle="$(cd "$(dirname "$bundle")/../.." && pwd)"
fi

rm -rf "$work"
mkdir -p "$work"
"$tool" with-program "$project" 3 "$work/program-3.ardour"
"$tool" with-program "$project" 3 "$work/program-3-again.ardour"
"$tool" with-program "$project" 0 "$work/program-0.ardour"

status=0

expect()
{
    local wanted="$1" what="$2"
    shift 2
    local result=0
    "$tool" compare "$bundle" "$@" || result=$?
    if [ "$wanted" = same ] && [ "$result" -ne 0 ]; then
        echo "FAIL: $what: compare found a difference"; status=1
    elif [ "$wanted" = different ] && [ "$result" -ne 1 ]; then
        echo "FAIL: $what: compare exited $result, expected 1"; status=1
    fi
}

expect same "the same program" "$work/program-3.ardour" "$work/program-3-again.ardour"
expect same "the same program, expected" "$work/program-3.ardour" "$work/program-3-again.ardour" 3
expect different "program 3 saved again as program 0" "$work/program-3.ardour" "$work/program-0.ardour"
expect different "program 0 against an expected 3" "$work/program-3.ardour" "$work/program-0.ardour" 3
expect different "both program 3 against an expected 0" "$work/program-3.ardour" "$work/program-3-again.ardour" 0
# A state from before programs were kept holds none: only the expected program counts then.
expect same "no program, then the expected one" "$project" "$work/program-3.ardour" 3
expect different "no program, then another than expected" "$project" "$work/program-0.ardour" 3

exit "$status"
