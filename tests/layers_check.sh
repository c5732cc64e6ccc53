#!/bin/sh
# Checks that the includes of src/ point one way: support <- input <- analysis
# <- the programs' rooms <- the programs' mains. A folder may include its own
# headers and those of the layers below it; no room includes another room,
# and nothing includes a main.
# Usage: layers_check.sh SOURCE_DIR
set -eu
cd "$1/src"
status=0
for file in $(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | LC_ALL=C sort); do
  folder=${file%%/*}
  case $folder in
    support) allowed="support" ;;
    input) allowed="support input" ;;
    analysis) allowed="support input analysis" ;;
    tovira|tovira-*) allowed="support input analysis" ;;
    *) allowed="support input analysis $folder" ;;
  esac
  # A main may also include the room of its own program (src/check for
  # tovira-check, and so on; tovira-wdc's room is the converter).
  case $folder in
    tovira-wdc) allowed="$allowed convert" ;;
    tovira-*) allowed="$allowed ${folder#tovira-}" ;;
  esac
  for included in $(sed -n 's|^#include "\([^/"]*\)/.*"|\1|p' "$file"); do
    ok=no
    for a in $allowed; do [ "$included" = "$a" ] && ok=yes; done
    if [ $ok = no ]; then
      echo "$file includes $included/, which lies above it or beside it"
      status=1
    fi
  done
done
exit $status
