#!/usr/bin/env bash
# The installed layout and the installed program: `cmake --install` into a
# staging directory (DESTDIR) gives the program in bin/, its data in
# share/warbloom/, warbloom.exe with the sample files in share/warbloom/dos/,
# the manual page, the licence, the README and the GXP format, and the
# desktop's menu entry, icons and file types, each as the desktop's own tools
# read it (a tool that is missing is said and its check left out; setup.sh
# installs them all); the installed program plays its default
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
      share/doc/warbloom/README.md share/doc/warbloom/gxp-format.md
      share/applications/warbloom.desktop share/mime/packages/warbloom.xml
      share/icons/hicolor/scalable/apps/warbloom.svg share/icons/hicolor/48x48/apps/warbloom.png
      share/icons/hicolor/256x256/apps/warbloom.png)
if [ -f "$build/warbloom.exe" ]; then
    want+=(share/warbloom/dos/warbloom.exe share/warbloom/dos/warbloom.bgm
           share/warbloom/dos/warbloom.efs share/warbloom/dos/warbloom.gxp)
fi
for f in "${want[@]}"; do
    [ -f "$root/$f" ] || fail "not installed: $f"
done
[ "$(ls "$root/bin")" = warbloom ] || fail "bin/ holds more than the program: $(ls "$root/bin")"

missing() {  # missing COMMAND PACKAGE: true, with a message, when COMMAND is not there
    command -v "$1" >/dev/null 2>&1 && return 1
    echo "install_test: $1 is missing (Debian's $2): its check is left out"
}

# The manual page reads without a warning, in man, groff and mandoc.
page=$root/share/man/man6/warbloom.6
if ! missing man man-db; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the manual page does not read well: $warnings"
fi
if ! missing groff groff-base; then
    warnings=$(groff -k -Tutf8 -ww -man -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"
fi
if ! missing mandoc mandoc; then
    warnings=$(mandoc -T lint -W style "$page" 2>&1) ||
        fail "mandoc finds fault with the manual page: $warnings"
fi

# The menu entry: valid, starting the installed program on the file given,
# in no terminal.
entry=$root/share/applications/warbloom.desktop
if ! missing desktop-file-validate desktop-file-utils; then
    report=$(desktop-file-validate "$entry" 2>&1) || fail "the menu entry is not valid: $report"
    [ -z "$report" ] || fail "desktop-file-validate has something to say: $report"
fi
grep -qx 'Exec=warbloom %f' "$entry" || fail "the menu entry does not start warbloom on a file"
grep -qx 'Terminal=false' "$entry" || fail "the menu entry asks for a terminal"

# The file types: the XML well-formed, each type with its glob, the desktop's
# database built from it, and each type opened by the menu entry.
types=(bgm efs gxp)
if ! missing xmllint libxml2-utils; then
    xml=$root/share/mime/packages/warbloom.xml
    xmllint --noout "$xml" || fail "the file types' XML is not well-formed"
    for t in "${types[@]}"; do
        type="//*[local-name()='mime-type'][@type='application/x-warbloom-$t']"
        glob=$(xmllint --xpath "string($type/*[local-name()='glob']/@pattern)" "$xml")
        [ "$glob" = "*.$t" ] || fail "application/x-warbloom-$t has the glob '$glob', not '*.$t'"
    done
fi
if ! missing update-mime-database shared-mime-info; then
    cp -r "$root/share/mime" "$tmp/mime"
    report=$(update-mime-database "$tmp/mime" 2>&1) ||
        fail "update-mime-database refuses the file types: $report"
    for t in "${types[@]}"; do
        grep -q ":application/x-warbloom-$t:\*\.$t$" "$tmp/mime/globs2" ||
            fail "the MIME database does not map *.$t to application/x-warbloom-$t"
    done
fi
if ! missing update-desktop-database desktop-file-utils; then
    cp -r "$root/share/applications" "$tmp/applications"
    report=$(update-desktop-database "$tmp/applications" 2>&1) ||
        fail "update-desktop-database refuses the entry: $report"
    for t in "${types[@]}"; do
        grep -qx "application/x-warbloom-$t=warbloom.desktop;" "$tmp/applications/mimeinfo.cache" ||
            fail "application/x-warbloom-$t does not open in the menu entry"
    done
fi

# The icons: each PNG as big as its folder says, and the SVG drawn at that
# size (the PNGs are made with rsvg-convert -w N -h N warbloom.svg).
icons=$root/share/icons/hicolor
for size in 48 256; do
    png=$icons/${size}x${size}/apps/warbloom.png
    # A PNG's width and height: big-endian at bytes 16 and 20 of its header.
    read -r w h < <(od -An --endian=big -tu4 -j16 -N8 "$png")
    [ "$w $h" = "$size $size" ] || fail "the ${size}x$size icon is ${w}x$h"
    if ! missing rsvg-convert librsvg2-bin && ! missing compare imagemagick; then
        rsvg-convert -w "$size" -h "$size" "$icons/scalable/apps/warbloom.svg" -o "$tmp/icon.png"
        # Pixels off by more than a little: none, whatever the renderer's release.
        off=$(compare -metric AE -fuzz 10% "$png" "$tmp/icon.png" null: 2>&1) || true
        [ "$off" = 0 ] ||
            fail "the ${size}x$size icon is not the SVG drawn at that size ($off pixels differ)"
    fi
done

# A run of automatic play (speed digit 0) for one second of machine time:
# its exit status, and its console bytes in $tmp/NAME.console.
play() {  # play NAME PROGRAM [ARGUMENT...]
    local name=$1 program=$2
    shift 2
    local code=0
    # The console to a descriptor, written in place: a run that ends in exit
    # 1 replaces no file.
    "$program" --clock=fast --audio=none --input=none --time-limit=1 \
        --console=/dev/fd/3 "$@" >/dev/null 2>&1 </dev/null 3>"$tmp/$name.console" || code=$?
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
echo "install_test: the layout, the desktop's files, the default song and the long names" \
    "are as they should be"
