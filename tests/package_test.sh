#!/usr/bin/env bash
# The .deb that `make package` builds: named for the version in
# resources/version.h, holding exactly what `cmake --install` installs, its
# dependencies computed, no lintian errors, the LV2 plugin's bundle in
# Debian's LV2 folder. As root it is then installed with dpkg, both programs
# run from /usr/bin, the LV2 tools find the plugin, and once it is removed
# nothing it installed is left.
# Usage: package_test.sh BUILD_DIR
set -u
build=$(realpath "$1")
source "$(dirname "$0")/lib.sh"
root=$(realpath "$(dirname "$0")/..")

version=$(sed -n 's/^#define ZELVANOR_VERSION "\(.*\)"$/\1/p' "$root/resources/version.h")
deb=$build/zelvanor_${version}_amd64.deb
[[ -f $deb ]] || { echo "FAIL no $deb (make package builds it)"; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == zelvanor && $(field Version) == "$version" && $(field Architecture) == amd64 ]] &&
  pass || fail "control: $(field Package) $(field Version) $(field Architecture)"
# dpkg-shlibdeps found the libraries the programs link.
depends=$(field Depends)
grep -q "libc6 (>=" <<<"$depends" && grep -q "libsdl2" <<<"$depends" &&
  grep -q "libsamplerate0" <<<"$depends" && pass ||
  fail "dependencies not computed: '$depends'"

lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 && pass ||
  fail "lintian reports errors:"$'\n'"$(cat "$work/lintian")"
grep '^[WE]:' "$work/lintian"

# Files and links, as absolute paths.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' | sort >"$work/deb-files"
DESTDIR=$work/staged cmake --install "$build" --prefix /usr >/dev/null
(cd "$work/staged" && find . ! -type d | sed 's|^\.||' | sort) >"$work/install-files"
diff "$work/install-files" "$work/deb-files" >"$work/diff" && pass ||
  fail "package contents differ from cmake --install (< installed only, > packaged only):"$'\n'"$(cat "$work/diff")"
grep -qx /usr/bin/zelvanor "$work/deb-files" && grep -qx /usr/bin/zelvanor-score "$work/deb-files" &&
  pass || fail "the package lacks a program"
# The plugin where Debian's LV2 packages put theirs: /usr/lib/<multiarch>/lv2.
bundle=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/lv2/zelvanor.lv2
for f in manifest.ttl zelvanor.ttl zelvanor.so; do
  grep -qx "$bundle/$f" "$work/deb-files" && pass || fail "the package lacks $bundle/$f"
done
uri=$(sed -n 's/^<\(.*\)>$/\1/p' "$build/lv2/zelvanor.lv2/manifest.ttl")

# Installing touches the machine: only as root (as CI runs), and only when no
# zelvanor package is installed already.
if [[ $(id -u) -ne 0 ]]; then
  skip "installing the package needs root"
elif dpkg-query -W -f='${Status}' zelvanor 2>/dev/null | grep -q installed; then
  skip "a zelvanor package is already installed here; left alone"
else
  dpkg_locked() {  # dpkg, waiting up to 15 minutes for another apt or dpkg to finish
    local i
    for i in $(seq 180); do
      dpkg "$@" >"$work/dpkg.log" 2>&1 && return 0
      grep -q "lock" "$work/dpkg.log" || break
      sleep 5
    done
    cat "$work/dpkg.log"
    return 1
  }
  remove() { dpkg_locked --purge zelvanor; }
  trap 'remove >/dev/null; rm -rf "$work"' EXIT
  if dpkg_locked -i "$deb"; then
    pass
    check "installed --version" 0 "Zelvanor $version by Tobrenk" /usr/bin/zelvanor --version
    # The built-in piece from the installed program, byte for byte the build's.
    check "installed --export" 0 "" /usr/bin/zelvanor --export "$work/installed.wav"
    "$build/zelvanor" --export "$work/built.wav"
    cmp -s "$work/installed.wav" "$work/built.wav" && pass || fail "the installed program exports other bytes"
    { record 0 2 5; record 3 18 53; } >"$work/s.bin"
    check "installed zelvanor-score" 0 "pluck" /usr/bin/zelvanor-score decompile "$work/s.bin"
    # Hosts find the plugin where the package put it, with no LV2_PATH.
    if command -v lv2ls >/dev/null; then
      (unset LV2_PATH; lv2ls) | grep -qxF "$uri" && pass || fail "lv2ls does not list $uri"
    else
      skip "lv2ls is not installed"
    fi
    remove && pass || fail "dpkg --purge"
    left=$(while read -r f; do [[ -e $f || -L $f ]] && echo "$f"; done <"$work/deb-files")
    [[ -z $left ]] && pass || fail "left after removal: $left"
    [[ ! -e /usr/share/doc/zelvanor ]] && pass || fail "left after removal: /usr/share/doc/zelvanor"
  else
    fail "dpkg -i $deb"
  fi
fi
ls -l "$deb" | awk '{print "package:", $5, "bytes"}'
summary
