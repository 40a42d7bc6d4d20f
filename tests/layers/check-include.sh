#!/usr/bin/env bash
# Preprocesses a source holding one #include with a layer's include path and definitions:
#   check-include.sh sees|blind <header> <compiler> <flags...>
# "sees": the header must be found; "blind": it must not be (the compiler says it is missing).
set -uo pipefail
expect="$1" header="$2" compiler="$3"
shift 3

output="$(printf '#include "%s"\n' "$header" | "$compiler" -std=c++20 -E -x c++ - "$@" -o /dev/null 2>&1)"
status=$?

if [ "$expect" = sees ]; then
    [ "$status" -eq 0 ] && exit 0
    echo "expected the layer to see $header:"
    echo "$output" | head -20
    exit 1
fi

if [ "$status" -ne 0 ] && grep -q "$header: No such file or directory" <<<"$output"; then
    exit 0
fi

echo "expected $header to be out of the layer's sight, but the compiler said (status $status):"
echo "$output" | head -20
exit 1
