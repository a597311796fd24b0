#!/bin/bash
# script/run's command line: --help prints the usage alone and succeeds;
# an unknown option prints the usage on stderr and ends with code 2. Both
# before anything is built or run.
# run_options_test.sh SCRIPT_RUN
set -uo pipefail
run=$1
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "run_options_test: $*" >&2; failures=$((failures + 1)); }

"$run" --help >"$work/help.out" 2>"$work/help.err"
rc=$?
[ "$rc" -eq 0 ] || fail "--help ended with code $rc"
[ ! -s "$work/help.err" ] || fail "--help wrote to stderr: $(cat "$work/help.err")"
[ "$(head -n 1 "$work/help.out")" = "usage: script/run [--windows] [--config]" ] ||
  fail "--help does not start with the usage line: $(head -n 1 "$work/help.out")"
for word in --windows --config GYROSAV_RUN_SECONDS build/run; do
  grep -q -- "$word" "$work/help.out" || fail "--help does not mention $word"
done
if grep -q '^script/run:' "$work/help.out"; then fail "--help did more than print the usage"; fi

"$run" -h >"$work/h.out" 2>&1
cmp -s "$work/h.out" "$work/help.out" || fail "-h differs from --help"

for args in "--bogus" "--windows --bogus" "--config extra"; do
  # shellcheck disable=SC2086
  "$run" $args >"$work/bad.out" 2>"$work/bad.err"
  rc=$?
  [ "$rc" -eq 2 ] || fail "'$args' ended with code $rc, not 2"
  [ ! -s "$work/bad.out" ] || fail "'$args' wrote to stdout"
  bad="${args##* }"
  [ "$(head -n 1 "$work/bad.err")" = "script/run: unknown option $bad" ] ||
    fail "'$args' said: $(head -n 1 "$work/bad.err")"
  tail -n +2 "$work/bad.err" | cmp -s - "$work/help.out" ||
    fail "'$args' did not print the usage after its complaint"
done

[ "$failures" -eq 0 ] && echo "script/run: --help, -h and unknown options behave"
[ "$failures" -eq 0 ]
