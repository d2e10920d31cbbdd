#!/usr/bin/env bash
# Messages per CPU-second: keelwright-server in real battles against the minimal Node relay, side by
# side in one run on loopback. Needs Node and `npm install` in bench/relay (not part of the tests).
#   bench/relay/compare.sh [PLAYERS] [SECONDS] [THREADS...]     (default 400 players, 15 s, threads 1 and all)
# The load tester runs on CLIENT_THREADS threads (8 by default) in every run, so it is not what limits
# either server; BASELINE=path/to/keelwright-server also measures an older build in the same run.
set -euo pipefail
cd "$(dirname "$0")/../.."
players=${1:-400}
seconds=${2:-15}
shift 2 || shift $# || true
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(1 "$(nproc)")
build=${BUILD:-build}
loadtest=$build/server/match/keelwright-loadtest
ulimit -n "$(ulimit -Hn)"

cpu_seconds() {  # utime + stime of a process, in seconds
  awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$1/stat"
}

# Starts a server command, waits for "listening on 127.0.0.1:PORT", measures its CPU around one
# load run: prints the load tester's report and the server's incoming messages per CPU-second.
measure() {
  local name=$1
  shift
  local out
  out=$(mktemp)
  "$@" >"$out" 2>/dev/null &
  local pid=$! port=
  for _ in $(seq 100); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out")
    [ -n "$port" ] && break
    sleep 0.1
  done
  local before
  before=$(cpu_seconds "$pid")
  local report
  report=$(timeout $((seconds + 150)) "$loadtest" --url "ws://127.0.0.1:$port/keel-ranked/keelwright" --players "$players" \
    --seconds "$seconds" --threads "${CLIENT_THREADS:-8}" --think 0 $extra 2>/dev/null || true)
  local after
  after=$(cpu_seconds "$pid")
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  rm -f "$out"
  local sent
  sent=$(sed -n 's/^messages sent \([0-9]*\),.*/\1/p' <<<"$report")
  echo "== $name: load $(cut -d' ' -f1-3 /proc/loadavg)"
  grep -E "^(messages|action|refusals|server CPU)" <<<"$report" || true
  rate=$(awk -v m="$sent" -v a="$before" -v b="$after" 'BEGIN { c = b - a; printf "%.0f", (c > 0 ? m / c : 0) }')
  awk -v m="$sent" -v a="$before" -v b="$after" -v n="$name" -v r="$rate" -v base="${relay_rate:-0}" \
    -v pbase="${pairs_rate:-0}" \
    'BEGIN { c = b - a; printf "%s: %d messages in, %.2f CPU-s, %.0f messages per CPU-second", n, m, c, r;
             if (base > 0) printf " (%.2f of the relay", r / base;
             if (base > 0 && pbase > 0) printf ", %.2f of the pairs relay", r / pbase;
             if (base > 0) printf ")"; printf "\n" }'
}

# The plain relay answers each message once; the pairs relay answers it to both players of a pair,
# as the server sends each action's snapshot to both.
relay_rate=
pairs_rate=
extra=--relay measure "node ws relay" node bench/relay/relay.js 0
relay_rate=$rate
extra=--relay-pairs measure "node ws relay, pairs" node bench/relay/relay.js 0 --pairs
pairs_rate=$rate
for t in "${threads[@]}"; do
  if [ -n "${BASELINE:-}" ]; then
    extra= measure "baseline --threads $t" "$BASELINE" --listen 127.0.0.1:0 \
      --threads "$t" --rate 100000 --burst 100000 --max-connections $((players + 100))
  fi
  extra= measure "keelwright-server --threads $t" "$build/server/match/keelwright-server" --listen 127.0.0.1:0 \
    --threads "$t" --rate 100000 --burst 100000 --max-connections $((players + 100))
done
