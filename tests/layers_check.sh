#!/bin/sh
# Checks that the includes of src/ point one way: support <- input <- analysis
# <- the programs' rooms <- the programs' mains. A folder may include its own
# headers and those of the layers below it; no room includes another room,
# and nothing includes a main. The Python module (python/src) is one more
# face over the library, and may include the converter's room as well, whose
# run its INTERMAGNET readers run in memory.
# Usage: layers_check.sh SOURCE_DIR
set -eu
root=$(cd "$1" && pwd)
status=0

# check FILE ALLOWED...: every "FOLDER/..." include of FILE names an allowed folder.
check() {
  file=$1
  shift
  for included in $(sed -n 's|^#include "\([^/"]*\)/.*"|\1|p' "$file"); do
    ok=no
    for a in "$@"; do [ "$included" = "$a" ] && ok=yes; done
    if [ $ok = no ]; then
      echo "$file includes $included/, which lies above it or beside it"
      status=1
    fi
  done
}

cd "$root/src"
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
  # shellcheck disable=SC2086 # the folders are words
  check "$file" $allowed
done

cd "$root"
for file in $(find python/src -name '*.h' -o -name '*.cpp' | LC_ALL=C sort); do
  check "$file" support input analysis convert
done
exit $status
