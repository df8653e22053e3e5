#!/usr/bin/env bash
# The Windows zip as a user gets it: made by CPack from the Windows build,
# unpacked into a folder of its own, holding Zelvanor.exe, zelvanor-score.exe
# and README.txt, and both programs run from there under wine (inside
# tools/wine-session.sh), giving the Linux build's bytes.
# Usage: windows_zip_test.sh WIN_BUILD_DIR LINUX_ZELVANOR LINUX_ZELVANOR_SCORE
set -u
build=$1 linux=$2 linux_score=$3
[[ -n ${WINE:-} ]] || { echo "windows_zip_test: run me through tools/wine-session.sh" >&2; exit 1; }
source "$(dirname "$0")/lib.sh"
version=$(sed -n 's/^#define ZELVANOR_VERSION "\(.*\)"$/\1/p' "$(dirname "$0")/../resources/version.h")
name=zelvanor-$version-windows

cpack -G ZIP -B "$work/zip" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; summary; exit; }
[[ -f $work/zip/$name.zip ]] || { fail "no $name.zip"; summary; exit; }
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$work/zip/$name.zip")
listing=$(cd "$work/unpacked" && find . -type f | sort | tr '\n' ' ')
want="./$name/README.txt ./$name/Zelvanor.exe ./$name/zelvanor-score.exe "
[[ $listing == "$want" ]] && pass || fail "zip holds: $listing (want $want)"
ls -l "$work/zip/$name.zip" | awk '{print "zip:", $5, "bytes"}'

# Run from the unpacked folder, as a double click or a console there would.
cd "$work/unpacked/$name" || exit 1
wine_run() { "$WINE" "$@" 2> >(grep -v '^ALSA lib\|GStreamer-CRITICAL\|^$' >&2); }
{ record 0 2 5; record 0 18 53; record 6 1 3; record 6 17 255; record 20 1 0; } >"$work/s.bin"
"$linux" --score "$work/s.bin" --export "$work/linux.wav"
check "Zelvanor.exe --export" 0 "" wine_run ./Zelvanor.exe --score "Z:$work/s.bin" --export "Z:$work/win.wav"
cmp -s "$work/linux.wav" "$work/win.wav" && pass || fail "Zelvanor.exe exports other bytes than Linux"
check "Zelvanor.exe --version" 0 "Zelvanor $version by Tobrenk" wine_run ./Zelvanor.exe --version

"$linux_score" decompile "$work/s.bin" >"$work/linux.txt"
check "zelvanor-score.exe decompile" 0 "" wine_run ./zelvanor-score.exe decompile "Z:$work/s.bin"
tr -d '\r' <"$work/out" | cmp -s - "$work/linux.txt" && pass || fail "decompiled text differs from Linux"
check "zelvanor-score.exe compile" 0 "" wine_run ./zelvanor-score.exe compile "Z:$work/linux.txt" "Z:$work/again.bin"
cmp -s "$work/s.bin" "$work/again.bin" && pass || fail "compiled bytes differ"
summary
