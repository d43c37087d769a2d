#!/usr/bin/env bash
# Makes the DVD-Video test discs of the navigator and player tests.
#
#   make-test-dvds.sh OUTDIR
#
# PAL (720x576, 25 Hz) video from lavfi test patterns with two AC-3 tracks (a 440 Hz and
# a 660 Hz tone, tagged en and de), two sub-picture streams (en, de) muxed by spumux
# from the pictures of write_dvd_pictures.py, authored by dvdauthor:
#   discA/    first play -> title menu (VMG menu, a still with two buttons, b1 <-> b2 by
#             left/right; b1 plays title 1, b2 title 2; title 1 ends back in the menu)
#             title 1: 20 s, chapters at 0, 6, 12, 18 s, audio en/de, sub-pictures en/de
#             (en from 1 to 4 s, de from 2 to 5 s)
#             title 2: 12 s, chapters at 0, 6 s (same streams, no sub-picture units)
#   discB/    first play jumps to title 1; a root menu in the title set (same buttons);
#             titles of 4, 2 and 4 chapters (the VOBs of disc A's titles 1, 2, 1)
#   region/   disc A, playable in region 1 only (region mask byte 0x23 = 0xFE)
#   nofp/     disc A without first-play program (bytes 0x84..0x87 zero)
#   cut/      disc A whose title VOB is cut after its first 3 MB (read errors)
# The variants share disc A's unchanged files through hard links.
# The variants are patched in VIDEO_TS.IFO and VIDEO_TS.BUP alike.
#
# Outputs are bit-exact for given tool versions and made again only when this script,
# the picture writer or a tool changes (OUTDIR/made-by records what made them).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: make-test-dvds.sh OUTDIR}
for tool in ffmpeg spumux dvdauthor python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (see deps/debian.txt)" >&2; exit 1; }
done
mkdir -p "$out"
cd "$out"

made_by=$( {
    sha256sum "$here/make-test-dvds.sh" "$here/write_dvd_pictures.py" | cut -d' ' -f1
    ffmpeg -hide_banner -version | head -n1
    dpkg-query -W -f '${Version}\n' dvdauthor 2>/dev/null || true
} )
if [[ -f made-by && "$(cat made-by)" == "$made_by" ]]; then
    echo "test discs in $out are up to date"
    exit 0
fi
rm -rf -- made-by work discA discB region nofp cut
mkdir work

export VIDEO_FORMAT=PAL
ff() { ffmpeg -hide_banner -nostdin -loglevel error -y -fflags +bitexact "$@"; }

# title NAME SECONDS: video, then audio en (440 Hz) and de (660 Hz)
title() {
    local name=$1 seconds=$2
    ff -f lavfi -i "testsrc2=size=720x576:rate=25" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" \
        -f lavfi -i "sine=frequency=660:sample_rate=48000" \
        -map 0:v -map 1:a -map 2:a -t "$seconds" -target pal-dvd -aspect 4:3 -b:v 1500k \
        -threads 1 -flags +bitexact "work/$name.mpg"
}

menu_video() {
    ff -f lavfi -i "color=c=0x203060:size=720x576:rate=25" -t 1 -an -target pal-dvd -aspect 4:3 \
        -threads 1 -flags +bitexact work/menu-bg.mpg
}

python3 "$here/write_dvd_pictures.py" work
pids=()
title title1 20 & pids+=($!)
title title2 12 & pids+=($!)
menu_video & pids+=($!)
for pid in "${pids[@]}"; do
    wait "$pid"
done

cat > work/subs-en.xml <<'XML'
<subpictures><stream>
  <spu start="00:00:01.00" end="00:00:04.00" image="sub-en.png"/>
</stream></subpictures>
XML
cat > work/subs-de.xml <<'XML'
<subpictures><stream>
  <spu start="00:00:02.00" end="00:00:05.00" image="sub-de.png"/>
</stream></subpictures>
XML
cat > work/menu.xml <<'XML'
<subpictures><stream>
  <spu start="00:00:00.00" force="yes" image="menu-normal.png" highlight="menu-highlight.png"
       select="menu-select.png">
    <button name="b1" x0="100" y0="200" x1="300" y1="280" left="b2" right="b2"/>
    <button name="b2" x0="420" y0="200" x1="620" y1="280" left="b1" right="b1"/>
  </spu>
</stream></subpictures>
XML
(
    cd work
    spumux -s 0 subs-en.xml < title1.mpg > title1-en.mpg 2>spumux.log
    spumux -s 1 subs-de.xml < title1-en.mpg > title1.vob 2>>spumux.log
    cp title2.mpg title2.vob
    spumux menu.xml < menu-bg.mpg > menu.vob 2>>spumux.log
)

streams='<audio lang="en"/><audio lang="de"/><subpicture lang="en"/><subpicture lang="de"/>'
buttons='<button name="b1">jump title 1;</button><button name="b2">jump title 2;</button>'
cat > work/discA.xml <<XML
<dvdauthor dest="../discA">
  <vmgm>
    <fpc>jump menu 1;</fpc>
    <menus>
      <pgc entry="title">
        <vob file="menu.vob" pause="inf"/>
        $buttons
      </pgc>
    </menus>
  </vmgm>
  <titleset>
    <titles>
      $streams
      <pgc>
        <vob file="title1.vob" chapters="0,6,12,18"/>
        <post>call vmgm menu 1;</post>
      </pgc>
      <pgc>
        <vob file="title2.vob" chapters="0,6"/>
      </pgc>
    </titles>
  </titleset>
</dvdauthor>
XML
cat > work/discB.xml <<XML
<dvdauthor dest="../discB">
  <vmgm>
    <fpc>jump title 1;</fpc>
  </vmgm>
  <titleset>
    <menus>
      <pgc entry="root">
        <vob file="menu.vob" pause="inf"/>
        $buttons
      </pgc>
    </menus>
    <titles>
      $streams
      <pgc><vob file="title1.vob" chapters="0,6,12,18"/></pgc>
      <pgc><vob file="title2.vob" chapters="0,6"/></pgc>
      <pgc><vob file="title1.vob" chapters="0,6,12,18"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
XML
(
    cd work
    dvdauthor -x discA.xml > dvdauthor-A.log 2>&1 || { cat dvdauthor-A.log >&2; exit 1; }
    dvdauthor -x discB.xml > dvdauthor-B.log 2>&1 || { cat dvdauthor-B.log >&2; exit 1; }
)

# patch DISC OFFSET HEX-BYTES: writes the bytes into the disc's VIDEO_TS.IFO and .BUP
patch() {
    local disc=$1 offset=$2 bytes=$3
    for file in "$disc"/VIDEO_TS/VIDEO_TS.IFO "$disc"/VIDEO_TS/VIDEO_TS.BUP; do
        printf "$bytes" | dd of="$file" bs=1 seek=$((offset)) conv=notrunc status=none
    done
}
# The variants share disc A's VOBs (hard links) and copy what they change.
for variant in region nofp cut; do
    mkdir -p "$variant/VIDEO_TS"
    ln discA/VIDEO_TS/*.VOB "$variant/VIDEO_TS/"
    cp discA/VIDEO_TS/*.IFO discA/VIDEO_TS/*.BUP "$variant/VIDEO_TS/"
done
patch region 0x23 '\xfe'
patch nofp 0x84 '\x00\x00\x00\x00'
rm cut/VIDEO_TS/VTS_01_1.VOB
head -c 3M discA/VIDEO_TS/VTS_01_1.VOB > cut/VIDEO_TS/VTS_01_1.VOB

rm -rf work
echo "$made_by" > made-by
echo "made the test discs in $out"
