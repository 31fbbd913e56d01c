#!/usr/bin/env bash
# Builds the libFuzzer target with clang and fuzzes the price list core for a while.
#
#   bash fuzz/run-fuzzer.sh <build-dir> <seconds>
#   bash fuzz/run-fuzzer.sh --build-only <build-dir>
#
# Every input in fuzz/regressions/ runs first, once each; then the fuzzer runs for <seconds>
# over a scratch copy of fuzz/corpus/ plus the regressions, so the checked-in corpus is never
# changed. Exits non-zero if anything is found; the finding is kept under
# <build-dir>/fuzz-findings/ and belongs, minimised, in fuzz/regressions/:
#
#   <build-dir>/fuzz/pricelist_fuzzer -minimize_crash=1 -runs=100000 <finding>
#
# --build-only builds the fuzzer and stops: scripts/test builds it beforehand, and then fuzzes
# beside tests that leave a core free.
#
# CXX may name another clang++ (default: clang++).
set -euo pipefail

usage() {
    echo "usage: $0 <build-dir> <seconds>" >&2
    echo "       $0 --build-only <build-dir>" >&2
    exit 2
}
if [[ ${1-} == --build-only ]]; then
    build_only=true
    shift
    [[ $# -eq 1 ]] || usage
else
    build_only=false
    [[ $# -eq 2 && $2 =~ ^[0-9]+$ ]] || usage
fi

fuzz_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$fuzz_dir")
mkdir -p "$1"
build_dir=$(cd "$1" && pwd)
seconds=${2-}

cmake -S "$source_dir" -B "$build_dir" -G Ninja \
    -DCMAKE_CXX_COMPILER="${CXX:-clang++}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPRICELIST_BUILD_UI=OFF -DPRICELIST_BUILD_TESTS=OFF -DPRICELIST_BUILD_BENCH=OFF \
    -DPRICELIST_BUILD_FUZZ=ON >/dev/null
cmake --build "$build_dir" --target pricelist_fuzzer
$build_only && exit 0
fuzzer=$build_dir/fuzz/pricelist_fuzzer

regressions=()
while IFS= read -r -d '' input; do
    regressions+=("$input")
done < <(find "$fuzz_dir/regressions" -type f ! -name .gitkeep ! -name README.md -print0 | sort -z)

if [[ ${#regressions[@]} -gt 0 ]]; then
    echo "== ${#regressions[@]} regression input(s)"
    if ! "$fuzzer" "${regressions[@]}"; then
        echo "FAILED: a regression input fails again (see above)" >&2
        exit 1
    fi
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/pricelist-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
cp "$fuzz_dir"/corpus/* "$work/corpus/"
if [[ ${#regressions[@]} -gt 0 ]]; then
    cp "${regressions[@]}" "$work/corpus/"
fi

findings=$build_dir/fuzz-findings/$(date +%Y%m%d-%H%M%S)
mkdir -p "$findings"

echo "== fuzzing for $seconds s"
status=0
"$fuzzer" "$work/corpus" \
    -dict="$fuzz_dir/pricelist.dict" \
    -max_total_time="$seconds" \
    -max_len=8192 \
    -timeout=10 \
    -rss_limit_mb=2048 \
    -print_final_stats=1 \
    -artifact_prefix="$findings/" >"$build_dir/fuzz.log" 2>&1 || status=$?
# The whole run's progress is in the log; its end says what happened.
tail -n 25 "$build_dir/fuzz.log"

if [[ $status -ne 0 || -n $(ls -A "$findings") ]]; then
    echo "FAILED: the fuzzer found a problem (exit status $status); inputs kept in $findings" >&2
    exit 1
fi
rmdir "$findings"
echo "== no findings"
