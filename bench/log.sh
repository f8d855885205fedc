#!/usr/bin/env bash
# The log: CPU per line appended to a full log beside an empty one (in a window, and
# through the log model alone), the same at the log's bound where each append may drop
# the oldest lines, and a log fed far more than its bound scrolled to its first line and
# back (beside the same keys in a small log) and weighed beside its bound and beside a log
# fed less than its bound; log-growth does the work, offscreen. Prints its rows of
# bench/run.sh's second table (with the table's head when run alone). Nothing here
# checks a time.
#
#   bench/log.sh [--row]
#
# Environment (all optional; see bench/lib.sh): BENCH_BUILD, BENCH_ONLY (without "log",
# nothing is measured), BENCH_LOG_MIB, BENCH_HUGE_LOG_MIB.
source "$(dirname "$0")/lib.sh"
wants log || exit 0
build log-growth
scratch

note "log growth: appends to an empty log and to one of ${log_mib} MiB"
QT_QPA_PLATFORM=offscreen "$out/log-growth" --mib "$log_mib" --samples 21 \
    >"$tmp/log-growth.out" 2>"$tmp/log-growth.err"
read -r _ log_empty log_full < <(grep '^view' "$tmp/log-growth.out")
read -r _ model_empty model_full < <(grep '^model' "$tmp/log-growth.out")
# A log as a board that chatters for days leaves it, fed far more than its bound: appends
# that drop its oldest lines, scrolling to its first line and back, each drawn at once,
# and what it weighs beside its bound.
note "log growth: a log fed ${huge_mib} MiB, appended to at its bound, scrolled to its first line and back, and weighed"
QT_QPA_PLATFORM=offscreen "$out/log-growth" --mib "$huge_mib" --samples 21 \
    >"$tmp/log-huge.out" 2>>"$tmp/log-growth.err"
read -r _ bound_empty bound_full < <(grep '^view' "$tmp/log-huge.out")
read -r _ bound_model_empty bound_model_full < <(grep '^model' "$tmp/log-huge.out")
read -r _ huge_first huge_last small_first small_last < <(grep '^scroll' "$tmp/log-huge.out")
read -r _ _ huge_bound < <(grep '^size' "$tmp/log-huge.out")
bound_mib=$(awk -v b="$huge_bound" 'BEGIN { print b / 1048576 }')
# What it weighs: fed far more than its bound, and, beside it, fed a MiB less than its
# bound, so that nothing was dropped; resident size beyond start-up per MiB held.
under_mib=$(awk -v b="$bound_mib" 'BEGIN { printf "%d\n", b - 1 }')
weigh() {  # weigh MIB: the growth of the resident size per MiB the log holds
    QT_QPA_PLATFORM=offscreen "$out/log-growth" --mib "$1" --memory \
        >"$tmp/log-memory.out" 2>>"$tmp/log-growth.err"
    read -r _ start end _ bytes _ < <(grep '^memory' "$tmp/log-memory.out")
    awk -v s="$start" -v e="$end" -v b="$bytes" 'BEGIN { print (e - s) / 1024, b / 1048576 }'
}
read -r huge_weight huge_held < <(weigh "$huge_mib")
read -r under_weight under_held < <(weigh "$under_mib")
per_held() { awk -v w="$1" -v h="$2" 'BEGIN { if (h > 0) print w / h }'; }
ms() { awk -v u="$1" 'BEGIN { if (u != "") print u / 1000 }'; }

figures_head "$@"
row "Log: CPU per line appended to a ${log_mib} MiB log (window)" \
    "$log_full" "$log_empty" µs peer "an empty log, in turns" 1.2 "≤ 1.2"
row "Log: the same, log model alone" "$model_full" "$model_empty" µs peer "an empty log model" "" "—"
row "Log at its bound ($(fmt "$bound_mib") MiB, fed ${huge_mib} MiB): CPU per line appended, dropping the oldest (window)" \
    "$bound_full" "$bound_empty" µs peer "an empty log, in turns" 1.2 "≤ 1.2"
row "Log at its bound: the same, log model alone" \
    "$bound_model_full" "$bound_model_empty" µs peer "an empty log model" "" "—"
row "Log fed ${huge_mib} MiB: CPU to draw its first line (Ctrl+Home), median" \
    "$(ms "$huge_first")" "$(ms "$small_first")" ms peer "the same key in a log of 1000 lines" \
    "" "within a frame, 16 ms" 16
row "Log fed ${huge_mib} MiB: CPU to draw its last line again (Ctrl+End), median" \
    "$(ms "$huge_last")" "$(ms "$small_last")" ms peer "the same key in a log of 1000 lines" \
    "" "within a frame, 16 ms" 16
row "Log fed ${huge_mib} MiB: resident growth per MiB it holds ($(fmt "$huge_held") MiB)" \
    "$(per_held "$huge_weight" "$huge_held")" "$(per_held "$under_weight" "$under_held")" "MiB a MiB" \
    peer "a log fed ${under_mib} MiB, under its bound: nothing dropped" "" "—"
row "Log fed ${huge_mib} MiB: resident growth beside its bound" \
    "$huge_weight" "$bound_mib" MiB goal "its bound" 1.3 "≤ 1.3x the bound"
