#!/usr/bin/env bash
# The server's rooms and the order they stand in (docs/architecture.md): a file may include its own
# room and the rooms below it, never one above. Also: no source of server/ stands outside a room
# but main.cpp. Prints every arrow that runs upward and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Lowest first; rooms on one line stand side by side and may not include each other.
levels=(
  "installation log"
  "webroot"
  "sessions tls"
  "http"
  "pages certificates"
  "workers"
  "host"
)
declare -A level
for i in "${!levels[@]}"; do
  for room in ${levels[$i]}; do level[$room]=$i; done
done
status=0
for file in server/*; do
  case "$file" in
    server/main.cpp | server/CMakeLists.txt) ;;
    *) [[ -d "$file" && -n "${level[$(basename "$file")]:-}" ]] ||
         { echo "outside the rooms: $file"; status=1; } ;;
  esac
done
while IFS= read -r line; do
  file=${line%%:*}
  target=$(sed -E 's/.*#include "server\/([a-z_]+)\/.*/\1/' <<<"$line")
  room=$(cut -d/ -f2 <<<"$file")
  [[ "$room" == "$target" ]] && continue
  from=${level[$room]:-}
  to=${level[$target]:-}
  if [[ -z "$to" ]]; then
    echo "$file includes a file outside the rooms: $line"; status=1
  elif [[ -n "$from" && "$to" -ge "$from" ]]; then
    echo "upward or sideways: $file -> server/$target"; status=1
  fi
done < <(grep -H '#include "server/' server/*/*.h server/*/*.cpp)
# The components below the server never include it; backup/ stands below server/ and tools/.
if grep -l '#include "server/' platform/*/*.* platform/*.* framework/* generator/* accounts/* tools/* wap/*/* backup/* 2>/dev/null; then
  echo "the files above include server/"; status=1
fi
if grep -l '#include "tools/\|#include "server/' backup/*; then status=1; fi
exit $status
