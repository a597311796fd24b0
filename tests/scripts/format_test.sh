#!/bin/bash
# The C++ sources are as clang-format leaves them under the tree's
# .clang-format, so a reformat changes nothing. Names every file that
# clang-format would change.
# format_test.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find app settings saver platform resources tests tools \
    -name '*.cpp' -o -name '*.h' | sort)
fi
[ "${#files[@]}" -gt 0 ] || { echo "format_test: no C++ files found" >&2; exit 1; }
unformatted=()
for f in "${files[@]}"; do
  clang-format --style=file --dry-run --Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done
if [ "${#unformatted[@]}" -gt 0 ]; then
  echo "format_test: clang-format would change ${#unformatted[@]} of ${#files[@]} files:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  echo "format them with: clang-format -i FILE..." >&2
  exit 1
fi
echo "format_test: ${#files[@]} files as clang-format leaves them"
