#!/usr/bin/env bash
# The installed layout and the installed program: `cmake --install` into a
# staging directory (DESTDIR) gives the program in bin/, its data in
# share/warbloom/, warbloom.exe with the sample files in share/warbloom/dos/,
# the manual page and the licence; the installed program plays its default
# song from share/warbloom/ before the one beside it, also when its path is
# 200 bytes long; a file name of 200 bytes is a file that cannot be opened.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

DESTDIR=$tmp/stage cmake --install "$build" --prefix /usr >/dev/null
root=$tmp/stage/usr
want=(bin/warbloom share/warbloom/warbloom.bgm share/warbloom/warbloom.efs
      share/warbloom/warbloom.gxp share/man/man6/warbloom.6 share/doc/warbloom/LICENSE
      share/doc/warbloom/README.md)
if [ -f "$build/warbloom.exe" ]; then
    want+=(share/warbloom/dos/warbloom.exe share/warbloom/dos/warbloom.bgm
           share/warbloom/dos/warbloom.efs share/warbloom/dos/warbloom.gxp)
fi
for f in "${want[@]}"; do
    [ -f "$root/$f" ] || fail "not installed: $f"
done
[ "$(ls "$root/bin")" = warbloom ] || fail "bin/ holds more than the program: $(ls "$root/bin")"
if command -v man >/dev/null 2>&1; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/share/man/man6/warbloom.6" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the manual page does not read well: $warnings"
fi

# A run of automatic play (speed digit 0) for one second of machine time:
# its exit status, and its console bytes in $tmp/NAME.console.
play() {  # play NAME PROGRAM [ARGUMENT...]
    local name=$1 program=$2
    shift 2
    local code=0
    "$program" --clock=fast --audio=none --input=none --time-limit=1 \
        --console="$tmp/$name.console" "$@" >/dev/null 2>&1 </dev/null || code=$?
    echo "$code"
}

# What the build tree's program plays: the same default song, beside it.
[ "$(play built "$build/front/warbloom" 0)" = 0 ] || fail "the built program does not play"
[ -s "$tmp/built.console" ] || fail "the built program wrote no console"

[ "$(play installed "$root/bin/warbloom" 0)" = 0 ] || fail "the installed program does not play"
cmp -s "$tmp/built.console" "$tmp/installed.console" ||
    fail "the installed program did not play its default song"

# share/warbloom/ comes first: a broken song beside the program is not used
# while the installed one is there, and is once it is gone.
: >"$root/bin/warbloom.bgm"
[ "$(play first "$root/bin/warbloom" 0)" = 0 ] || fail "share/warbloom/ is not searched first"
cmp -s "$tmp/built.console" "$tmp/first.console" || fail "share/warbloom/ is not searched first"
mv "$root/share/warbloom/warbloom.bgm" "$tmp/warbloom.bgm"
[ "$(play beside "$root/bin/warbloom" 0)" = 1 ] || fail "the song beside the program is not used"
mv "$tmp/warbloom.bgm" "$root/share/warbloom/warbloom.bgm"
rm "$root/bin/warbloom.bgm"

# A program path of 200 bytes and more.
deep=$tmp/$(printf 'a%.0s' {1..60})/$(printf 'b%.0s' {1..60})/$(printf 'c%.0s' {1..60})
mkdir -p "$deep"
mv "$tmp/stage" "$deep/stage"
program=$deep/stage/usr/bin/warbloom
[ ${#program} -ge 200 ] || fail "the deep path is only ${#program} bytes"
[ "$(play deep "$program" 0)" = 0 ] || fail "a program at a 200-byte path does not play"
cmp -s "$tmp/built.console" "$tmp/deep.console" ||
    fail "a program at a 200-byte path did not play its default song"

# A file name of 200 bytes: reported as a missing song file is, exit 1.
long_name=$(printf 'x%.0s' {1..196}).bgm
[ "$(play missing "$program" nosuch.bgm 0)" = 1 ] || fail "a missing file does not exit 1"
[ "$(play long "$program" "$long_name" 0)" = 1 ] || fail "a 200-byte file name does not exit 1"
cmp -s "$tmp/missing.console" "$tmp/long.console" ||
    fail "a 200-byte file name does not give the message of a file that cannot be opened"
printf 'bgm-file\x82\xaa\x83I\x81[\x83v\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\r\n' |
    cmp -s - "$tmp/long.console" || fail "a 200-byte file name does not give the open message"
echo "install_test: the layout, the default song and the long names are as they should be"
