#!/bin/sh
# Installs a build into a scratch prefix and checks that exactly the programs
# and their manual pages are there: the binaries executable, the pages not
# empty, nothing else (no test, benchmark or tool of the build).
# Usage: install_check.sh CMAKE BUILD_DIR PREFIX BINDIR MANDIR PROGRAM...
set -eu
cmake=$1 build=$2 prefix=$3 bindir=$4 mandir=$5
shift 5
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
expected=$(for p in "$@"; do echo "$bindir/$p"; echo "$mandir/man1/$p.1"; done | LC_ALL=C sort)
found=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
if [ "$found" != "$expected" ]; then
  printf 'installed:\n%s\nexpected:\n%s\n' "$found" "$expected"
  exit 1
fi
for p in "$@"; do
  [ -x "$prefix/$bindir/$p" ] || { echo "$bindir/$p is not executable"; exit 1; }
  [ -s "$prefix/$mandir/man1/$p.1" ] || { echo "$mandir/man1/$p.1 is empty"; exit 1; }
done
