#!/usr/bin/env bash
# Serves the browser edition (build it first with tools/build-web.sh) on 127.0.0.1 and
# prints the address. PORT defaults to 8350.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
port=${1:-8350}
site="$top/build-web/site"
[ -f "$site/index.html" ] || { echo "No site in $site: run tools/build-web.sh first" >&2; exit 1; }
echo "The KRO picture tools: http://127.0.0.1:$port/"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
