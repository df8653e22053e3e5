#!/usr/bin/env bash
# The plugin's bundle as hosts and the LV2 tools see it: lv2ls finds it on
# LV2_PATH, lv2info reads its ports, sord_validate (through lv2_validate)
# finds its Turtle files valid against LV2's own schema, and the shared
# object exports lv2_descriptor and nothing else.
# Usage: lv2_bundle_test.sh LV2_DIR URI
# Exits 77 (skipped) when the LV2 tools are not installed.
set -u
dir=$(realpath "$1")
uri=$2
source "$(dirname "$0")/lib.sh"
bundle=$dir/zelvanor.lv2

for tool in lv2ls lv2info lv2_validate sord_validate; do
  command -v $tool >/dev/null || { echo "SKIP $tool is not installed (tools/install-deps.sh --test)"; exit 77; }
done

check_eq "lv2ls" "$(LV2_PATH=$dir lv2ls)" "$uri"
# lv2info with LV2's own bundles too, which name the plugin's class.
LV2_PATH=$dir:/usr/lib/lv2 lv2info "$uri" >"$work/info" 2>&1 && pass || fail "lv2info: $(cat "$work/info")"
for want in "Name:              Zelvanor" "Class:             Instrument" "midi_in" "out_left" \
            "out_right" "pluck_point" "let_ring" "level" "latency"; do
  grep -qF -- "$want" "$work/info" && pass || fail "lv2info does not show '$want':"$'\n'"$(cat "$work/info")"
done

# lv2_validate prints each finding as "error: ..." or "warning: ..." and exits
# non-zero on errors; warnings fail too.
lv2_validate "$bundle/manifest.ttl" "$bundle/zelvanor.ttl" >"$work/validate" 2>&1 &&
  ! grep -qE "^(error|warning):" "$work/validate" && pass ||
  fail "lv2_validate:"$'\n'"$(cat "$work/validate")"

exports=$(nm -D --defined-only "$bundle/zelvanor.so" | awk '{print $3}' | sort -u)
check_eq "exported symbols" "$exports" "lv2_descriptor"
summary
