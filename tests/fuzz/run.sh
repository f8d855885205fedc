#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own folder, replays every kept
# regression input, then fuzzes each target for SECONDS over a copy of its corpus.
#   tests/fuzz/run.sh [SECONDS]      (default 30)
# PCSMS_FUZZ_BUILD names the build folder (default: build-fuzz beside the sources).
# Exits 77, which ctest counts as skipped, when clang or its fuzzing runtime is missing.
# A crashing input is kept in the build folder under artifacts/; once the program is
# fixed, copy it to tests/fuzz/regressions/<target>/ so every run replays it.
set -euo pipefail

seconds=${1:-30}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${PCSMS_FUZZ_BUILD:-$root/build-fuzz}
targets=(fuzz_settings_file fuzz_receive_path)

work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT

if ! command -v clang++ >/dev/null 2>&1; then
    echo "clang++ is not installed: no fuzzing (make fuzz installs it)"
    exit 77
fi
printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' \
    >"$work/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$work/probe.cpp" -o "$work/probe" 2>/dev/null; then
    echo "clang++ cannot build fuzz targets (is libclang-rt-14-dev installed?): no fuzzing"
    exit 77
fi

# One run at a time per build folder: make test and make sanitize may both start one.
mkdir -p "$build"
exec 9>"$build/.run-lock"
flock 9

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DPCSMS_FUZZ=ON \
    -DPCSMS_WITH_QT=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/configure.log" ||
    { cat "$work/configure.log"; exit 1; }
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"

mkdir -p "$build/artifacts"
status=0
for t in "${targets[@]}"; do
    regressions=()
    if [ -d "$here/regressions/$t" ]; then
        while IFS= read -r -d '' f; do regressions+=("$f"); done \
            < <(find "$here/regressions/$t" -type f -print0 | sort -z)
    fi
    options=(-timeout=20 -rss_limit_mb=4096 "-artifact_prefix=$build/artifacts/$t-")
    if [ -f "$here/$t.dict" ]; then options+=("-dict=$here/$t.dict"); fi

    if [ ${#regressions[@]} -gt 0 ]; then
        echo "== $t: replaying ${#regressions[@]} regression inputs"
        if ! "$build/$t" "${options[@]}" "${regressions[@]}" >"$work/$t-replay.log" 2>&1; then
            tail -n 60 "$work/$t-replay.log"
            echo "== $t: a regression input fails again"
            status=1
            continue
        fi
    fi

    echo "== $t: fuzzing for $seconds s"
    mkdir -p "$work/corpus/$t"
    cp -r "$here/corpus/$t/." "$work/corpus/$t/"
    dirs=("$work/corpus/$t")
    if [ -d "$here/regressions/$t" ]; then dirs+=("$here/regressions/$t"); fi
    if "$build/$t" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
        "${dirs[@]}" >"$work/$t.log" 2>&1; then
        grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' \
            "$work/$t.log" || true
    else
        tail -n 60 "$work/$t.log"
        echo "== $t: found a failing input; it is kept in $build/artifacts/"
        status=1
    fi
done
exit $status
