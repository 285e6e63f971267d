# Shared by the start-up benchmarks; sourced, not run. The caller defines start_ms PROGRAM
# (milliseconds from spawning PROGRAM until its main window shows) and fail.

# window_shown_ms PID STARTED: waits until the window of the program PID shows, ends the
# program, and prints the milliseconds since STARTED (date +%s%N).
window_shown_ms() {
    local pid="$1" started="$2" now
    until xdotool search --onlyvisible --name '^Vireska' >/dev/null 2>&1; do
        kill -0 "$pid" 2>/dev/null || fail "the program ended before its window showed: $(cat "$work/program.log")"
        sleep 0.005
    done
    now=$(date +%s%N)
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo $(((now - started) / 1000000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# compare_starts PROGRAM REFERENCE RUNS LABEL: one unmeasured start of each, then RUNS of each,
# alternating; prints every run, the medians and, last, their ratio.
compare_starts() {
    local program="$1" reference="$2" runs="$3" label="$4" run
    local program_times=() reference_times=() program_median reference_median
    start_ms "$program" >/dev/null
    start_ms "$reference" >/dev/null
    for run in $(seq 1 "$runs"); do
        program_times+=("$(start_ms "$program")")
        reference_times+=("$(start_ms "$reference")")
        echo "run $run: program ${program_times[-1]} ms, reference ${reference_times[-1]} ms"
    done
    program_median=$(printf '%s\n' "${program_times[@]}" | median)
    reference_median=$(printf '%s\n' "${reference_times[@]}" | median)
    echo "median$label: program $program_median ms ($program), reference $reference_median ms ($reference)"
    awk -v p="$program_median" -v r="$reference_median" \
        'BEGIN { printf "startup program/reference ratio=%.2f\n", p / r }'
}
