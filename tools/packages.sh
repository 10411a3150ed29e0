# Sourced by tools/run-quillon and tools/run-tests: the Debian packages that running and testing
# need, each with a probe that finds it installed, and the one step that gets the missing ones.
# A probe is cmd:NAME (a program on PATH or in /usr/sbin, where ser2net lives), pc:MODULE (a
# pkg-config module) or file:PATH (a file the package installs: Hamlib's Python binding); probes
# look for what is used rather than at dpkg's records, so a node that brings its own npm, or a
# cmake of the user's own, counts as there.

# What building and running Quillon and the simulated radio needs.
packages_run="cmake=cmd:cmake g++=cmd:g++ make=cmd:make pkg-config=cmd:pkg-config
libncurses-dev=pc:ncursesw"
# What the whole test suite needs besides: the test libraries, the peers the end-to-end tests
# drive (rigctl and Hamlib's Python binding, socat, ser2net), groff and man for the manual
# pages, and node with npm for the ADIF readers.
packages_test="$packages_run libgtest-dev=pc:gtest libgmock-dev=pc:gmock libvterm-dev=pc:vterm
libhamlib-utils=cmd:rigctl python3-hamlib=file:/usr/lib/python3/dist-packages/Hamlib.py
socat=cmd:socat ser2net=cmd:ser2net groff-base=cmd:groff
man-db=cmd:man locales=cmd:locale-gen nodejs=cmd:node npm=cmd:npm"

# Whether the probe finds its package installed.
package_found() {
  case $1 in
    cmd:*)
      command -v "${1#cmd:}" >/dev/null 2>&1 || [ -x "/usr/sbin/${1#cmd:}" ] ||
        [ -x "/sbin/${1#cmd:}" ]
      ;;
    pc:*) command -v pkg-config >/dev/null 2>&1 && pkg-config --exists "${1#pc:}" ;;
    file:*) [ -e "${1#file:}" ] ;;
    *) return 1 ;;
  esac
}

# The packages of the list (package=probe ...) whose probes fail, on one line.
packages_missing() {
  missing=
  for entry in $1; do
    package_found "${entry#*=}" || missing="$missing ${entry%%=*}"
  done
  echo "${missing# }"
}

# Makes sure the packages of the list are there. As root, apt-get installs the missing ones,
# named in one line first; any other user is given the one command to run and the script ends
# with status 69 (a service it needs is unavailable), before anything is built.
# Arguments: the script's name for its messages, the list.
ensure_packages() {
  missing=$(packages_missing "$2")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "$1: these Debian packages are missing; install them, then run $1 again:" >&2
    echo "sudo apt-get install $missing" >&2
    exit 69
  fi
  echo "$1: installing $missing" >&2
  export DEBIAN_FRONTEND=noninteractive
  log=$(mktemp)
  # shellcheck disable=SC2086 # one word a package
  if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends $missing; } \
    >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "$1: apt-get could not install $missing" >&2
    exit 1
  fi
  rm -f "$log"
  still=$(packages_missing "$2")
  if [ -n "$still" ]; then
    echo "$1: still missing after apt-get: $still" >&2
    exit 1
  fi
}
