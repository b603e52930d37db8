# Sourced by the whole-program benchmarks: one column per program given.

# The programs, numbered, a line each.
list_programs() {
    n=0
    for program in "$@"; do
        n=$((n + 1))
        echo "($n) $program"
    done
}

# A heading per program, `width` wide, after the row headings already
# printed; then the line's end.
column_heads() {
    width=$1
    shift
    n=0
    for program in "$@"; do
        n=$((n + 1))
        printf " %${width}s" "($n)"
    done
    printf '\n'
}
