#!/usr/bin/env bash
# Runs a command inside a network namespace made for this run, joined by a
# veth pair to a second namespace where a test places its fake receiver.
# Both namespaces are deleted on exit, also on failure.
#
# Exported to the command:
#   LUMIVEX_NS_HOST / LUMIVEX_NS_PEER   namespace names
#   LUMIVEX_IF_HOST / LUMIVEX_IF_PEER   veth names
#   LUMIVEX_IP_HOST / LUMIVEX_IP_PEER   addresses inside the namespaces (/24)
set -u
id=$$
host="lvh$id"; peer="lvp$id"
ifh="lvh$id"; ifp="lvp$id"
# Private-range addresses exist only inside these test namespaces.
net="10.$(( (id >> 8) % 200 + 20 )).$(( id % 250 ))"
iph="$net.1"; ipp="$net.2"

cleanup() {
  ip netns pids "$host" 2>/dev/null | xargs -r kill 2>/dev/null
  ip netns pids "$peer" 2>/dev/null | xargs -r kill 2>/dev/null
  sleep 0.1
  ip netns pids "$host" 2>/dev/null | xargs -r kill -9 2>/dev/null
  ip netns pids "$peer" 2>/dev/null | xargs -r kill -9 2>/dev/null
  ip netns del "$host" 2>/dev/null
  ip netns del "$peer" 2>/dev/null
}
trap cleanup EXIT INT TERM

# Names are made of this process's id: one already there is left from a run
# that was killed before it could clean up (its maker is gone), so it goes.
for ns in "$host" "$peer"; do
  if [ -e "/run/netns/$ns" ]; then
    ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null
    ip netns del "$ns" 2>/dev/null
  fi
done
for ns in "$host" "$peer"; do
  if ! ip netns add "$ns"; then
    echo "with-netns: cannot make the network namespace $ns" >&2
    exit 1
  fi
done
ip link add "$ifh" netns "$host" type veth peer name "$ifp" netns "$peer" || exit 1
ip -n "$host" addr add "$iph/24" brd + dev "$ifh"
ip -n "$peer" addr add "$ipp/24" brd + dev "$ifp"
for ns in "$host" "$peer"; do ip -n "$ns" link set lo up; done
ip -n "$host" link set "$ifh" up
ip -n "$peer" link set "$ifp" up
# Broadcasts to 255.255.255.255 need a route out of the namespace.
ip -n "$host" route add default dev "$ifh"
ip -n "$peer" route add default dev "$ifp"

export LUMIVEX_NS_HOST="$host" LUMIVEX_NS_PEER="$peer"
export LUMIVEX_IF_HOST="$ifh" LUMIVEX_IF_PEER="$ifp"
export LUMIVEX_IP_HOST="$iph" LUMIVEX_IP_PEER="$ipp"
ip netns exec "$host" "$@"
exit $?
