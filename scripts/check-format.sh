#!/usr/bin/env bash
# Checks that every C++ source of src/, tests/, fuzz/ and bench/ is laid out
# as .clang-format says; lists the places that are not and fails. To mend
# them: the same files through `clang-format -i`.
set -euo pipefail
cd "$(dirname "$0")/.."

# Formatting differs between versions of clang-format; the sources follow 14.
formatter=$(command -v clang-format-14 || command -v clang-format || true)
if [[ -z $formatter ]]; then
  echo "check-format: clang-format is missing; run 'make setup'" >&2
  exit 1
fi

mapfile -t files < <(find src tests fuzz bench -type f \( -name '*.cpp' -o -name '*.hpp' \) | sort)
"$formatter" --dry-run --Werror "${files[@]}"
echo "check-format: ${#files[@]} files as .clang-format says"
