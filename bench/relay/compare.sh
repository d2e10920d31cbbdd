#!/usr/bin/env bash
# Messages per CPU-second: keelwright-server in real battles against minimal relays, side by side in
# one run on loopback: a C epoll pairs relay that does nothing but the socket work (the floor, built
# here with cc from floor.c) and the Node `ws` relays. Needs Node and `npm install` in bench/relay (not
# part of the tests).
#   bench/relay/compare.sh [PLAYERS] [SECONDS] [THREADS...]     (default 400 players, 15 s, threads 1 and all)
# The load tester runs on CLIENT_THREADS threads (8 by default) in every run, so it is not what limits
# either server; BASELINE=path/to/keelwright-server also measures an older build in the same run.
# ROUNDS=N repeats the whole set N times (default 1), even rounds in the opposite order: the same build
# varies by a fifth between runs minutes apart on a shared machine, so compare figures of one round;
# each round ends with the servers' figures against the floor and the pairs relay. When the machine has the cores,
# each server runs on cores of its own (a relay and a one-thread server on the last core, N threads on
# the last N) and the load tester on the first ones, so neither takes the other's CPU; PIN=0 turns it off.
# THINK=MS gives the players of the servers' runs a think time (the fixed moderate load: 2000 players,
# THINK=50), and SERVERS_ONLY=1 leaves out the relays.
set -euo pipefail
cd "$(dirname "$0")/../.."
players=${1:-400}
seconds=${2:-15}
shift 2 || shift $# || true
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(1 "$(nproc)")
build=${BUILD:-build}
loadtest=$build/server/match/keelwright-loadtest
floor=$build/bench-relay-floor
if [ ! -x "$floor" ] || [ bench/relay/floor.c -nt "$floor" ]; then
  cc -O2 -Wall -Wextra -o "$floor" bench/relay/floor.c -lcrypto
fi
ulimit -n "$(ulimit -Hn)"

cores=$(nproc)
client_threads=${CLIENT_THREADS:-8}
# The cores a server of N threads runs on, or nothing when it would share them with the load tester.
server_cpus() {
  local n=$1
  [ "${PIN:-1}" = 1 ] && [ $((n + client_threads)) -le "$cores" ] || return 0
  echo "$((cores - n))-$((cores - 1))"
}
client_pin=()
[ -n "$(server_cpus 1)" ] && client_pin=(taskset -c "0-$((client_threads - 1))")

cpu_seconds() {  # utime + stime of a process, in seconds
  awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$1/stat"
}

# Starts a server command on CPUS, waits for "listening on 127.0.0.1:PORT", measures its CPU around
# one load run: prints the load tester's report and the server's messages in and out per CPU-second.
measure() {
  local name=$1 cpus=$2
  shift 2
  local out pin=()
  out=$(mktemp)
  [ -n "$cpus" ] && pin=(taskset -c "$cpus")
  "${pin[@]}" "$@" >"$out" 2>/dev/null &
  local pid=$! port=
  for _ in $(seq 100); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out")
    [ -n "$port" ] && break
    sleep 0.1
  done
  local before
  before=$(cpu_seconds "$pid")
  local report
  report=$(timeout $((seconds + 150)) "${client_pin[@]}" "$loadtest" --url "ws://127.0.0.1:$port/keel-ranked/keelwright" --players "$players" \
    --seconds "$seconds" --threads "$client_threads" --think "${think:-0}" $extra 2>/dev/null || true)
  local after
  after=$(cpu_seconds "$pid")
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  rm -f "$out"
  local sent received
  sent=$(sed -n 's/^messages sent \([0-9]*\),.*/\1/p' <<<"$report")
  received=$(sed -n 's/^messages sent [0-9]*, received \([0-9]*\).*/\1/p' <<<"$report")
  echo "== $name${cpus:+ on cores $cpus}: load $(cut -d' ' -f1-3 /proc/loadavg)"
  grep -E "^(messages|action|refusals|server CPU)" <<<"$report" || true
  rate=$(awk -v m="$sent" -v a="$before" -v b="$after" 'BEGIN { c = b - a; printf "%.0f", (c > 0 ? m / c : 0) }')
  awk -v m="$sent" -v o="$received" -v a="$before" -v b="$after" -v n="$name" -v r="$rate" \
    'BEGIN { c = b - a; printf "%s: %d messages in, %d out, %.2f CPU-s, %.0f in and %.0f out per CPU-second\n",
                               n, m, o, c, r, (c > 0 ? o / c : 0) }'
}

# The plain relay answers each message once; the pairs relays answer it to both players of a pair,
# as the server sends each action's snapshot to both.
run_floor() { extra=--relay-pairs measure "C epoll floor, pairs" "$(server_cpus 1)" "$floor" 0; floor_rate=$rate; }
run_relay() { extra=--relay measure "node ws relay" "$(server_cpus 1)" node bench/relay/relay.js 0; relay_rate=$rate; }
run_pairs() {
  extra=--relay-pairs measure "node ws relay, pairs" "$(server_cpus 1)" node bench/relay/relay.js 0 --pairs
  pairs_rate=$rate
}
run_servers() {
  for t in "${threads[@]}"; do
    if [ -n "${BASELINE:-}" ]; then
      extra= think=${THINK:-0} measure "baseline --threads $t" "$(server_cpus "$t")" "$BASELINE" --listen 127.0.0.1:0 \
        --threads "$t" --rate 100000 --burst 100000 --max-connections $((players + 100))
      server_rates+=("baseline --threads $t=$rate")
    fi
    extra= think=${THINK:-0} measure "keelwright-server --threads $t" "$(server_cpus "$t")" "$build/server/match/keelwright-server" \
      --listen 127.0.0.1:0 --threads "$t" --rate 100000 --burst 100000 --max-connections $((players + 100))
    server_rates+=("keelwright-server --threads $t=$rate")
  done
}
for round in $(seq "${ROUNDS:-1}"); do
  [ "${ROUNDS:-1}" = 1 ] || echo "#### round $round"
  relay_rate= pairs_rate= floor_rate=
  server_rates=()
  if [ "${SERVERS_ONLY:-0}" = 1 ]; then
    run_servers
  elif [ $((round % 2)) = 1 ]; then
    run_floor; run_relay; run_pairs; run_servers
  else
    run_servers; run_pairs; run_relay; run_floor
  fi
  for entry in "${server_rates[@]}"; do
    awk -v n="${entry%=*}" -v r="${entry##*=}" -v f="$floor_rate" -v p="$pairs_rate" -v round="$round" \
      'BEGIN { printf "round %d, %s: %.2f of the C floor, %.2f of the node pairs relay (messages in per CPU-second)\n",
                      round, n, (f > 0 ? r / f : 0), (p > 0 ? r / p : 0) }'
  done
done
