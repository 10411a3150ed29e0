#!/bin/sh
# Renders each manual page of the build with every groff warning on; any warning fails, and so
# does a page without one of the sections all of them have.
# Skips (77) where groff is not installed. Argument: the directory of the pages.
set -eu
dir=$1
command -v groff >/dev/null 2>&1 || { echo "groff not installed"; exit 77; }

fail=0
for page in quillon quillon-adif simradio; do
  src="$dir/$page.1"
  if [ ! -f "$src" ]; then
    echo "missing: $src"
    fail=1
    continue
  fi
  warnings=$(groff -man -ww -z "$src" 2>&1) || fail=1
  if [ -n "$warnings" ]; then
    echo "$page.1:"
    echo "$warnings"
    fail=1
  fi
  # The sections every page has, so a reader finds each in its place.
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS '"EXIT STATUS"' EXAMPLE '"SEE ALSO"'; do
    if ! grep -qxF ".SH $section" "$src"; then
      echo "$page.1: no section $section"
      fail=1
    fi
  done
  if grep -q '@QUILLON_VERSION@' "$src"; then
    echo "$page.1: version not filled in"
    fail=1
  fi
  # man(1) as a user would call it, where it is installed: the page must not render empty.
  if command -v man >/dev/null 2>&1; then
    lines=$(MANWIDTH=80 man -l "$src" 2>/dev/null | wc -l)
    if [ "$lines" -lt 10 ]; then
      echo "$page.1: man -l shows $lines lines"
      fail=1
    fi
  fi
done
exit $fail
