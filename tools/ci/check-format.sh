#!/usr/bin/env bash
# Fails, naming the files, when a tracked C++ file is not as the project's .clang-format writes
# it (the formatter from Debian). Mend with: clang-format -i <files>
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

unformatted=()

while IFS= read -r -d '' file; do
    if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
    fi
done < <(git ls-files -z -- '*.cpp' '*.h')

if [ "${#unformatted[@]}" -gt 0 ]; then
    echo "Not formatted by .clang-format ($(clang-format --version)):"
    printf '  %s\n' "${unformatted[@]}"
    exit 1
fi

echo "Every C++ file is formatted by .clang-format"
