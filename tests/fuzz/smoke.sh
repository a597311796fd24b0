#!/bin/sh
# smoke.sh FUZZER SCRATCH CORPUS OPTION...: a short run of FUZZER over its
# committed CORPUS; what it adds goes to SCRATCH, emptied first.
fuzzer=$1 scratch=$2 corpus=$3
shift 3
rm -rf "$scratch" && mkdir -p "$scratch" || exit 1
exec "$fuzzer" -artifact_prefix="$scratch/" "$@" "$scratch" "$corpus"
