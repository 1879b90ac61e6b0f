#!/bin/sh
# Runs a command on the first of two hosts in network namespaces of their own, joined by a
# virtual cable: this host 10.27.0.1, the peer's host 10.27.0.2 to 10.27.0.6, and a name
# server of the tests' own (NameServer.py) on the peer's host at 10.27.0.53, which this
# host's resolver configuration names alone (its hosts file knows only localhost).
#   InTwoHosts.sh COMMAND [ARGUMENT...]
# The command learns the peer's namespace from PARLVOX_PEER_NETNS. Where the hosts cannot be
# made (no root, no ip or nft), the command runs where it is with
# PARLVOX_TWO_HOSTS_UNAVAILABLE saying why, so that it can skip with that line.
set -u
here=$(cd "$(dirname "$0")" && pwd)
name="parlvox$$"
this="${name}a"
peer="${name}b"
folder=""
server=""

cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  ip netns del "$this" 2>/dev/null
  ip netns del "$peer" 2>/dev/null
  rm -rf "/etc/netns/$this"
  [ -n "$folder" ] && rm -rf "$folder"
}

python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3)
if [ "$(id -u)" -ne 0 ]; then
  PARLVOX_TWO_HOSTS_UNAVAILABLE="network namespaces need root" exec "$@"
fi
for tool in ip nft; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    PARLVOX_TWO_HOSTS_UNAVAILABLE="no $tool here (packages iproute2, nftables: make test installs them)" exec "$@"
  fi
done
if [ -z "$python" ]; then
  PARLVOX_TWO_HOSTS_UNAVAILABLE="no python3 for the name server" exec "$@"
fi

# Hosts left by a run that was killed before it could clean up: their launcher is gone.
for left in $(ip netns list 2>/dev/null | sed -n 's/^parlvox\([0-9]*\)a\b.*/\1/p'); do
  if ! kill -0 "$left" 2>/dev/null; then
    ip netns del "parlvox${left}a" 2>/dev/null
    ip netns del "parlvox${left}b" 2>/dev/null
    rm -rf "/etc/netns/parlvox${left}a"
  fi
done

trap cleanup EXIT
trap 'exit 1' INT TERM
if ! ip netns add "$this" 2>/dev/null || ! ip netns add "$peer" 2>/dev/null ||
  ! ip link add "${name}x" type veth peer name "${name}y" 2>/dev/null; then
  cleanup
  trap - EXIT
  PARLVOX_TWO_HOSTS_UNAVAILABLE="this machine does not allow network namespaces" exec "$@"
fi
if ! ip netns exec "$peer" nft list ruleset >/dev/null 2>&1; then
  cleanup
  trap - EXIT
  PARLVOX_TWO_HOSTS_UNAVAILABLE="nftables does not work in a network namespace here" exec "$@"
fi
ip link set "${name}x" netns "$this"
ip link set "${name}y" netns "$peer"
ip -n "$this" link set lo up
ip -n "$peer" link set lo up
ip -n "$this" addr add 10.27.0.1/24 dev "${name}x"
for host in 2 3 4 5 6 53; do ip -n "$peer" addr add "10.27.0.$host/24" dev "${name}y"; done
ip -n "$this" link set "${name}x" up
ip -n "$peer" link set "${name}y" up

# ip netns exec puts these over /etc/resolv.conf and /etc/hosts for the command alone.
mkdir -p "/etc/netns/$this"
printf 'nameserver 10.27.0.53\n' >"/etc/netns/$this/resolv.conf"
printf '127.0.0.1 localhost\n' >"/etc/netns/$this/hosts"

folder=$(mktemp -d) || exit 1
mkfifo "$folder/ready" || exit 1
ip netns exec "$peer" "$python" "$here/NameServer.py" 10.27.0.53 >"$folder/ready" 2>&1 &
server=$!
read -r ready <"$folder/ready" || ready=""
if [ "$ready" != "ready" ]; then
  echo "The name server did not start: $ready" >&2
  exit 1
fi
ip netns exec "$this" env PARLVOX_PEER_NETNS="$peer" "$@"
