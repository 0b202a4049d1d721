#!/usr/bin/env bash
# Runs a command in a network namespace of its own that holds nothing but a
# loopback device. Listeners on fixed loopback addresses and ports are then
# private to this run (other tests and other build trees have their own),
# and nothing the command sends can leave the machine. The namespace goes
# with its last process; whatever the command leaves running in it is ended.
set -u
if [ "${1:-}" != --inside ]; then
  exec unshare --net -- "$0" --inside "$@"
fi
shift
if ! ip link set lo up; then
  echo "with-loopback: the loopback of the new namespace did not come up" >&2
  exit 1
fi

ours=$(readlink /proc/$$/ns/net)
cleanup() {
  local p
  for p in /proc/[0-9]*; do
    [ "${p#/proc/}" = "$$" ] && continue
    [ "$(readlink "$p/ns/net" 2>/dev/null)" = "$ours" ] && kill "${p#/proc/}" 2>/dev/null
  done
}
trap cleanup EXIT INT TERM

"$@"
exit $?
