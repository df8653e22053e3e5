#!/usr/bin/env bash
# `cmake --install` puts the program, its desktop entry and its icons where
# a Linux desktop finds them; the icon files are valid pictures.
# Usage: install_test.sh BUILD_DIR
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
for f in bin/zelvanor share/applications/zelvanor.desktop \
         share/icons/hicolor/32x32/apps/zelvanor.png share/icons/hicolor/16x16/apps/zelvanor.png; do
  [[ -f $prefix/$f ]] || fail "$f not installed"
done
[[ -x $prefix/bin/zelvanor ]] && [[ $("$prefix/bin/zelvanor" --version) == "Zelvanor 1.00 by Tobrenk" ]] ||
  fail "the installed program does not run"
desktop-file-validate "$prefix/share/applications/zelvanor.desktop" || fail "desktop entry invalid"
grep -qx "Icon=zelvanor" "$prefix/share/applications/zelvanor.desktop" || fail "desktop entry names no icon"

# identify decodes every image; the icon group has the three classic images.
shapes() { identify -format '%wx%h:%z:%[opaque] ' "$@" 2>&1; }
[[ $(shapes "$prefix/share/icons/hicolor/32x32/apps/zelvanor.png") == "32x32:8:false " ]] ||
  fail "32x32 PNG: $(shapes "$prefix/share/icons/hicolor/32x32/apps/zelvanor.png")"
[[ $(shapes "$prefix/share/icons/hicolor/16x16/apps/zelvanor.png") == "16x16:8:false " ]] ||
  fail "16x16 PNG: $(shapes "$prefix/share/icons/hicolor/16x16/apps/zelvanor.png")"
ico=$(identify -format '%wx%h:%z ' "$build/generated/icon/zelvanor.ico" 2>&1)
[[ $ico == "32x32:1 32x32:4 16x16:4 " ]] || fail "icon group: $ico"
[[ $failed -eq 0 ]] && echo "ok"
exit $failed
