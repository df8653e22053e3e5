#!/usr/bin/env bash
# `cmake --install` puts both programs, their manual pages and bash
# completions, the desktop entry, its metainfo, the icons and the LV2 plugin
# where a Linux desktop finds them. Each file is valid of its kind, and the completions
# know every option and command the programs' --help names.
# Usage: install_test.sh BUILD_DIR
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

id=com.tobrenk.Zelvanor
apps=$prefix/share/applications
completions=$prefix/share/bash-completion/completions
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
for f in bin/zelvanor bin/zelvanor-score share/man/man1/zelvanor.1.gz \
         share/man/man1/zelvanor-score.1.gz share/man/man5/zelvanor-score.5.gz \
         share/bash-completion/completions/zelvanor \
         share/bash-completion/completions/zelvanor-score share/applications/$id.desktop \
         share/metainfo/$id.metainfo.xml \
         share/icons/hicolor/32x32/apps/zelvanor.png share/icons/hicolor/16x16/apps/zelvanor.png; do
  [[ -f $prefix/$f ]] || fail "$f not installed"
done
# The LV2 bundle, when the build has the plugin: under a prefix other than
# /usr, in PREFIX/lib/lv2, and the LV2 tools find it there.
if [[ -d $build/lv2/zelvanor.lv2 ]]; then
  for f in manifest.ttl zelvanor.ttl zelvanor.so copyright; do
    [[ -f $prefix/lib/lv2/zelvanor.lv2/$f ]] || fail "lib/lv2/zelvanor.lv2/$f not installed"
  done
  if command -v lv2ls >/dev/null; then
    uri=$(sed -n 's/^<\(.*\)>$/\1/p' "$build/lv2/zelvanor.lv2/manifest.ttl")
    [[ $(LV2_PATH=$prefix/lib/lv2 lv2ls) == "$uri" ]] || fail "lv2ls does not find the installed plugin"
  fi
fi
[[ -x $prefix/bin/zelvanor ]] && [[ $("$prefix/bin/zelvanor" --version) == "Zelvanor 1.00 by Tobrenk" ]] ||
  fail "the installed program does not run"
[[ -x $prefix/bin/zelvanor-score ]] && "$prefix/bin/zelvanor-score" --version >/dev/null ||
  fail "the installed score tool does not run"
desktop-file-validate "$apps/$id.desktop" || fail "desktop entry invalid"
grep -qx "Icon=zelvanor" "$apps/$id.desktop" || fail "desktop entry names no icon"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$prefix/as.log" 2>&1 ||
  fail "metainfo invalid: $(cat "$prefix/as.log")"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
  "$prefix/share/metainfo/$id.metainfo.xml" || fail "the metainfo does not name the desktop entry"

# Manual pages (installed compressed) render without a warning.
for page in "$prefix"/share/man/man*/*; do
  warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -ww -z 2>&1)
  [[ -z $warnings ]] || fail "$(basename "$page"): $warnings"
done

# Every option and command that --help names completes (tests/manual_test.sh
# finds each in the rendered manual).
completes() {  # command words...
  bash -c 'source /usr/share/bash-completion/bash_completion && source "$1" && shift &&
    COMP_WORDS=("$@") COMP_CWORD=$(($# - 1)) COMP_LINE="$*" COMP_POINT=${#COMP_LINE} &&
    "$(complete -p "$1" | sed -E "s/.*-F ([^ ]+).*/\1/")" "$1" "${!#}" "${@: -2:1}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completions/$1" "$@"
}
for word in $("$prefix/bin/zelvanor" --help | grep -oE -- '(^|[ ,|[])--?[a-zA-Z][a-z-]*' |
              sed 's/^[ ,|[]//' | sort -u); do
  completes zelvanor "$word" | grep -qx -- "$word" || fail "zelvanor $word does not complete"
done
for word in $("$prefix/bin/zelvanor-score" --help | awk '/^  [a-z]+ /{print $1}'); do
  completes zelvanor-score "$word" | grep -qx -- "$word" || fail "zelvanor-score $word does not complete"
done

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
