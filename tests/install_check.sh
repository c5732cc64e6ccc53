#!/bin/sh
# Installs a build, stripped as the package is, into a scratch prefix and
# checks that exactly the programs, their manual pages and the package's
# documents are there (no test, benchmark or tool of the build): the binaries
# executable, hardened and without the sections dh_strip removes; the manual
# pages and the changelog their sources compressed with gzip -9n (no name, no
# time stamp, best compression); the copyright file LICENSE in Debian's
# machine-readable form.
# Usage: install_check.sh CMAKE SOURCE_DIR BUILD_DIR PREFIX BINDIR MANDIR DATAROOTDIR PROGRAM...
set -eu
cmake=$1 source=$2 build=$3 prefix=$4 bindir=$5 mandir=$6 datarootdir=$7
shift 7
doc=$datarootdir/doc/tovira
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" --strip >/dev/null

fail() {
  echo "$*"
  exit 1
}

expected=$({
  for p in "$@"; do echo "$bindir/$p"; echo "$mandir/man1/$p.1.gz"; done
  echo "$doc/copyright"
  echo "$doc/changelog.gz"
  echo "$datarootdir/lintian/overrides/tovira"
} | LC_ALL=C sort)
found=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[ "$found" = "$expected" ] || fail "installed:
$found
expected:
$expected"

# gzip's header: flags without FNAME (0x08), time stamp 0, XFL 2 (-9).
check_gzip() { # FILE SOURCE
  gz=$1
  gzip -dc "$gz" | cmp -s - "$2" || fail "$gz is not $2 compressed"
  set -- $(od -An -tu1 -N9 "$gz")
  [ $(($4 & 8)) -eq 0 ] || fail "$gz holds a file name (not gzip -n)"
  [ "$5$6$7$8" = 0000 ] || fail "$gz holds a time stamp (not gzip -n)"
  [ "$9" -eq 2 ] || fail "$gz is not compressed with gzip -9"
}

for p in "$@"; do
  bin=$prefix/$bindir/$p
  [ -x "$bin" ] || fail "$bindir/$p is not executable"
  sections=$(readelf -SW "$bin")
  for s in .comment .note .symtab; do
    ! printf '%s\n' "$sections" | grep -q " \\$s " || fail "$bindir/$p keeps its $s section"
  done
  readelf -lW "$bin" | grep -q GNU_RELRO || fail "$bindir/$p has no read-only relocations"
  readelf -dW "$bin" | grep -q 'BIND_NOW' || fail "$bindir/$p does not bind at start"
  check_gzip "$prefix/$mandir/man1/$p.1.gz" "$source/man/$p.1"
done
check_gzip "$prefix/$doc/changelog.gz" "$source/debian/changelog"

# The copyright file: the Copyright field is LICENSE's "Copyright (c)" line,
# and the Expat license's lines, each indented by one space (" ." a blank
# line), are LICENSE's text after it.
copyright=$prefix/$doc/copyright
[ "$(head -n 1 "$copyright")" = \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "$doc/copyright is not in the machine-readable form"
grep -qx 'Files: \*' "$copyright" || fail "$doc/copyright has no 'Files: *'"
holders=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qxF "Copyright: $holders" "$copyright" || fail "$doc/copyright lacks 'Copyright: $holders'"
sed '1,/^License: Expat$/d' "$copyright" >"$prefix/terms"
! grep -qvE '^ [^ ]' "$prefix/terms" ||
  fail "$doc/copyright: a line of the license text is not indented by one space, or blank"
sed -i 's/^ //; s/^\.$//' "$prefix/terms"
sed '1,/^Copyright (c) /d' "$source/LICENSE" | sed '1{/^$/d}' | cmp -s - "$prefix/terms" ||
  fail "$doc/copyright's license is not LICENSE's text"
