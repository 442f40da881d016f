#!/usr/bin/env bash
# Two hosts on one private link, for tests that need real, non-loopback addresses
# without touching this machine's own interfaces.
#
#   netns-pair.sh create NAME_A ADDR_A NAME_B ADDR_B   e.g. tv123a 10.77.0.1/24 tv123b 10.77.0.2/24
#   netns-pair.sh delete NAME_A NAME_B
#
# create makes two network namespaces joined by a veth pair (the interface is "veth0" in
# both), brings up loopback and the link, and routes multicast over the link so that
# group sends and joins work as on a LAN. An address without a prefix gets /24. If any
# step fails, what was made is deleted again. delete removes both namespaces (and with
# them the link); missing ones are ignored. Run programs inside with `ip netns exec NAME`.
set -euo pipefail

usage() {
  sed -n '5,6p' "$0" | sed 's/^# *//' >&2
  exit 2
}

delete() {
  local name
  for name in "$@"; do
    ip netns delete "$name" 2>/dev/null || true
  done
}

setup_host() {
  local name=$1 address=$2
  [[ $address == */* ]] || address+=/24
  ip -n "$name" link set lo up
  ip -n "$name" address add "$address" dev veth0
  ip -n "$name" link set veth0 up
  ip -n "$name" route add 224.0.0.0/4 dev veth0
}

create() {
  local a=$1 addr_a=$2 b=$3 addr_b=$4
  [[ $a != "$b" ]] || { echo "netns-pair: the two names must differ" >&2; exit 2; }
  ip netns add "$a"
  if ! ip netns add "$b"; then
    delete "$a"
    exit 1
  fi
  trap 'delete "$a" "$b"' ERR
  ip link add veth0 netns "$a" type veth peer name veth0 netns "$b"
  setup_host "$a" "$addr_a"
  setup_host "$b" "$addr_b"
  trap - ERR
}

case ${1:-} in
  create) (($# == 5)) || usage; create "$2" "$3" "$4" "$5" ;;
  delete) (($# >= 2)) || usage; shift; delete "$@" ;;
  *) usage ;;
esac
