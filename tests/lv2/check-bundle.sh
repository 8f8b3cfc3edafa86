#!/usr/bin/env bash
# The bundle's Turtle against the LV2 schemas (sord_validate), and read by a host (lv2info).
#   check-bundle.sh LV2_PATH PLUGIN_URI
set -euo pipefail
lv2_path=$1
uri=$2
bundle=$lv2_path/justkeys.lv2

# Debian's lv2-dev installs the specifications, their schemas among them, under /usr/lib/lv2.
mapfile -t schemas < <(find /usr/lib/lv2 -maxdepth 2 -name '*.ttl' ! -path '*/eg-*')
if [ ${#schemas[@]} -eq 0 ]; then
    echo "no LV2 schemas under /usr/lib/lv2: install lv2-dev" >&2
    exit 1
fi
report=$(sord_validate "${schemas[@]}" "$bundle"/*.ttl 2>&1)
echo "$report"
grep -q '^Found 0 errors' <<<"$report"

info=$(LV2_PATH=$lv2_path lv2info "$uri" 2>&1)
echo "$info"
grep -q "Binary: *file://$bundle/justkeys.so" <<<"$info"
grep -q 'Has latency: *yes, reported by port 4' <<<"$info"
grep -q 'Symbol: *row4_first' <<<"$info"
