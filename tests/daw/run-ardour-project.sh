#!/usr/bin/env bash
# One project scenario in Ardour 7, headless (ardour7-lua, dummy audio backend), with the built
# Tarn.vst3: the project is made and saved by one Ardour process, then opened, checked and saved
# again by a new process, twice; each saved state must hold what the first did (the program
# among it, the one expected.program names) and render alike.
#
#   run-ardour-project.sh <scenario> <work folder> <Tarn.vst3 or its module> <tarn-ardour-project> <scripts folder> [earlier project]
#
# With an earlier project (a project file saved by an earlier build, with its expected.values
# and expected.program beside it) there is no create phase: that file is reopened.
set -euo pipefail

scenario="$1" work="$2" bundle="$3" tool="$4" scripts="$5" earlier="${6:-}"

# The module (Tarn.vst3/Contents/<arch>/Tarn.so) names its bundle three levels up.
if [ -f "$bundle" ]; then
    bundle="$(cd "$(dirname "$bundle")/../.." && pwd)"
fi

command -v ardour7-lua >/dev/null || { echo "ardour7-lua is not installed (Debian package ardour)"; exit 1; }

rm -rf "$work"
mkdir -p "$work/home/.config/ardour7" "$work/home/.vst3"
export HOME="$work/home"

# Ardour hides its dummy backend unless told otherwise.
cat > "$HOME/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
EOF

# Ardour finds plug-ins only in its scan cache, which must be newer than the module it describes.
cp -a "$bundle" "$HOME/.vst3/"
find "$HOME/.vst3" -exec touch -d '-5 seconds' {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/$(basename "$bundle")" >"$work/scan.log" 2>&1 ||
    { cat "$work/scan.log"; exit 1; }

project="$work/project"

run_phase()
{
    local phase="$1" log="$work/$1.log"
    echo "== $scenario: $phase"
    timeout 300 ardour7-lua "$scripts/project.lua" "$scenario" "${phase%-*}" "$project" "$tool" "$scripts" >"$log" 2>&1 || true
    grep -v -e "call slot" -e "Falling back to Reasonable Synth" -e "^Butler drops pool trash" "$log" || true
    grep -q "^PASS " "$log" && ! grep -q "^FAIL" "$log"
}

compare()
{
    echo "== $scenario: $(basename "$2") against $(basename "$1")"
    [ -s "$work/expected.program" ] || { echo "no expected.program"; return 1; }
    "$tool" compare "$bundle" "$1" "$2" "$(cat "$work/expected.program")"
}

status=0

if [ -n "$earlier" ]; then
    mkdir -p "$project"
    cp "$earlier/project.ardour" "$project/project.ardour"
    cp "$earlier/project.ardour" "$work/first.ardour"
    cp "$earlier/expected.values" "$work/expected.values"
    cp "$earlier/expected.program" "$work/expected.program"
else
    run_phase create || status=1
fi

if [ "$status" -eq 0 ]; then
    for n in 1 2; do
        run_phase "reopen-$n" || status=1
        compare "$work/first.ardour" "$work/reopen-$n.ardour" || status=1
    done
fi

exit "$status"
