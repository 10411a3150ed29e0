#!/bin/sh
# cmake --install into a scratch prefix, then: the three programs in bin/ and runnable, the
# three manual pages in share/man/man1/, the licence in share/doc/quillon/, and nothing from the
# build tree besides.
# Arguments: the cmake program, the build directory, the prefix to install into.
set -eu
cmake=$1
build=$2
prefix=$3

rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

fail=0
for program in quillon quillon-adif simradio; do
  if [ ! -x "$prefix/bin/$program" ]; then
    echo "missing or not executable: bin/$program"
    fail=1
  fi
done
for page in quillon quillon-adif simradio; do
  if [ ! -f "$prefix/share/man/man1/$page.1.gz" ] && [ ! -f "$prefix/share/man/man1/$page.1" ]; then
    echo "missing: share/man/man1/$page.1"
    fail=1
  fi
done
if ! grep -q '^License: Expat' "$prefix/share/doc/quillon/copyright" 2>/dev/null; then
  echo "missing: share/doc/quillon/copyright with the licence"
  fail=1
fi
extra=$(cd "$prefix" && find . -type f ! -path './bin/*' ! -path './share/man/man1/*' \
  ! -path './share/doc/quillon/*')
if [ -n "$extra" ]; then
  echo "installed besides the programs and their pages:"
  echo "$extra"
  fail=1
fi

# The installed programs start (no radio needed for these).
"$prefix/bin/quillon-adif" --version | grep -q '^quillon-adif ' || { echo "quillon-adif --version"; fail=1; }
status=0
"$prefix/bin/quillon" unexpected-argument 2>/dev/null || status=$?
if [ "$status" -ne 2 ]; then
  echo "bin/quillon with an argument: exit $status, expected 2"
  fail=1
fi

# The installed exporter on a log with one good line and one that is not a record: the good one
# reaches the file, the other is named on stderr by its line, and the exit status says so.
work="$prefix/work"
mkdir -p "$work"
printf '"03-07-2024",14.2001,"USB","18:04:09","G3XYZ","59","57","London","Smith, John"\r\n' \
  >"$work/STATION.LOG"
printf '"03-07-2024",14.2001,"USB"\r\n' >>"$work/STATION.LOG"
status=0
(cd "$work" && "$prefix/bin/quillon-adif" -o out.adi 2>err.txt) || status=$?
[ "$status" -eq 3 ] || { echo "quillon-adif: exit $status, expected 3"; fail=1; }
grep -q '<CALL:5>G3XYZ' "$work/out.adi" || { echo "quillon-adif: the good record is missing"; fail=1; }
grep -q 'STATION.LOG:2: skipped' "$work/err.txt" || { echo "quillon-adif: line 2 not reported"; fail=1; }

rm -rf "$prefix"
exit $fail
