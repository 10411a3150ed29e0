#!/bin/sh
# The two set-up commands, tools/run-quillon and tools/run-tests, on a machine that lacks some of
# their packages: each case runs in a mount namespace of its own (root's, or a user namespace's)
# in which what the probes look for is hidden behind an empty file. id and apt-get are stand-ins
# first on PATH, so the answer to root and the answer to any other user are both seen whoever
# runs the test, and nothing is installed. Also: every package the tests need is on the install
# lines of .ci/run. Skips (77) without a mount namespace or with packages missing already.
# Argument: the source directory.
set -eu
src=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/check-setup.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0

. "$src/tools/packages.sh"
for package in $(echo "$packages_test" | tr ' ' '\n' | sed 's/=.*//'); do
  if ! sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$src/.ci/run" | grep 'apt-get install' |
    tr -s ' \t' '\n\n' | grep -qxF "$package"; then
    echo ".ci/run does not install $package, which the tests need"
    fail=1
  fi
done

missing=$(packages_missing "$packages_test")
if [ -n "$missing" ]; then
  echo "not installed here: $missing"
  exit 77
fi
if [ "$(id -u)" = 0 ]; then
  namespace="unshare -m --propagation private"
else
  namespace="unshare -rm --propagation private"
fi
$namespace true 2>/dev/null || {
  echo "no mount namespace here"
  exit 77
}

mkdir "$work/bin"
cat >"$work/bin/id" <<'STANDIN'
#!/bin/sh
[ "${1:-}" = -u ] && { echo "$SETUP_UID"; exit 0; }
exec /usr/bin/id "$@"
STANDIN
cat >"$work/bin/apt-get" <<'STANDIN'
#!/bin/sh
echo "$*" >>"$SETUP_APT_LOG"
STANDIN
chmod +x "$work/bin/id" "$work/bin/apt-get"
: >"$work/empty"

# The path a probe finds.
probe_path() {
  case $1 in
    cmd:*) command -v "${1#cmd:}" 2>/dev/null || echo "/usr/sbin/${1#cmd:}" ;;
    pc:*) echo "$(pkg-config --variable=pcfiledir "${1#pc:}")/${1#pc:}.pc" ;;
  esac
}

# script, uid, the probes to hide, the packages it must name (in its order)
check() {
  script=$1 uid=$2 hide=$3 want=$4
  mounts=
  for probe in $hide; do
    mounts="$mounts mount --bind '$work/empty' '$(probe_path "$probe")' &&"
  done
  : >"$work/apt.log"
  status=0
  SETUP_UID=$uid SETUP_APT_LOG="$work/apt.log" PATH="$work/bin:$PATH" \
    $namespace sh -c "$mounts exec sh '$src/tools/$script'" </dev/null >"$work/out" 2>"$work/err" ||
    status=$?
  what="$script as uid $uid without $hide"
  before=$fail
  if [ "$uid" = 0 ]; then
    grep -qxF "$script: installing $want" "$work/err" || {
      echo "$what: no line naming what it installs"
      fail=1
    }
    grep -qxF "install -y -qq --no-install-recommends $want" "$work/apt.log" || {
      echo "$what: apt-get was not asked for exactly $want"
      fail=1
    }
    # The stand-in installed nothing, so the packages are still missing and nothing is built.
    [ "$status" = 1 ] && grep -qF "still missing after apt-get: $want" "$work/err" || {
      echo "$what: exit $status, expected 1 with the packages still missing"
      fail=1
    }
  else
    grep -qxF "sudo apt-get install $want" "$work/err" || {
      echo "$what: no line 'sudo apt-get install $want'"
      fail=1
    }
    [ "$status" = 69 ] || {
      echo "$what: exit $status, expected 69"
      fail=1
    }
    [ -s "$work/apt.log" ] && {
      echo "$what: ran apt-get as another user"
      fail=1
    }
  fi
  [ -s "$work/out" ] && {
    echo "$what: wrote on standard output"
    fail=1
  }
  if [ "$fail" != "$before" ]; then
    cat "$work/err"
  fi
}

for uid in 0 1000; do
  check run-quillon "$uid" "cmd:cmake pc:ncursesw" "cmake libncurses-dev"
  # Without pkg-config nothing tells whether ncurses is there: it is named too.
  check run-quillon "$uid" "cmd:pkg-config" "pkg-config libncurses-dev"
  check run-tests "$uid" "cmd:g++ pc:vterm cmd:ser2net cmd:npm" "g++ libvterm-dev ser2net npm"
done
exit $fail
