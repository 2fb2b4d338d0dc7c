#!/usr/bin/env bash
# Whole-process start-up of VTLClient against a demo VTLServer on loopback:
# milliseconds from process start to the end of the start-up
# synchronisation ("synced") and to "系统准备就绪..." ("ready"), each the
# median of N runs, with the catalogues already synchronised and after a
# catalogue change on the server (every run then copies the catalogues and
# refreshes the places).
#
#   bench/shell/startup_bench.sh [runs]        (default 7; build dir: VTL_BUILD_DIR or build-shell)
#
# "ready" includes the splash's 2-second timer and the log-in window's
# once-a-second readiness watch, so it cannot go below about 2 s; "synced"
# is the part the network and the local database decide.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${VTL_BUILD_DIR:-$root/build-shell}"
runs="${1:-7}"
server="$build/server/VTLServer"
client="$build/src/app/VTLClient"
work=$(mktemp -d)
trap 'kill $server_pid 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

free_base() {
  python3 - <<'PY'
import random, socket
for _ in range(200):
    base = random.randint(20000, 50000)
    try:
        socks = []
        for p in range(base, base + 6):
            s = socket.socket(); s.bind(("127.0.0.1", p)); socks.append(s)
        for s in socks: s.close()
        print(base); break
    except OSError:
        for s in socks: s.close()
PY
}

port=$(free_base)
"$server" --db "$work/server.db" --data-base-port "$port" --chat-port "$((port + 5))" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 1 300); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

mkdir -p "$work/client"
printf '[VTLClient]\nLoginSvrIp=127.0.0.1\nDataBasePort=%s\nChatSvrPort=%s\n' "$port" "$((port + 5))" \
  >"$work/client/config.ini"
export VTL_APP_DIR="$work/client" VTL_LOCALE=zh_CN QT_QPA_PLATFORM=offscreen

run_once() {  # prints "synced ready"
  local out
  out=$("$client" --exit-when-ready 2>/dev/null)
  echo "$(sed -n 's/^synced_ms=//p' <<<"$out") $(sed -n 's/^ready_ms=//p' <<<"$out")"
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

run_once >/dev/null  # first start: copies the catalogues
sleep 1.5            # the place refresh of that start ran to its end or is redone below
for _ in $(seq 1 2); do run_once >/dev/null; done

same=()
for _ in $(seq 1 "$runs"); do same+=("$(run_once)"); done
changed=()
for _ in $(seq 1 "$runs"); do
  # A catalogue change: the server's stamp moves, the next start copies again.
  sqlite3 "$work/server.db" "UPDATE WL_Foruminfo SET Foruminfo = Foruminfo WHERE ForuminfoID = 26"
  sleep 1.1  # past the server's read cache
  changed+=("$(run_once)")
done

report() {
  local name=$1; shift
  local synced ready
  synced=$(printf '%s\n' "$@" | cut -d' ' -f1 | median)
  ready=$(printf '%s\n' "$@" | cut -d' ' -f2 | median)
  echo "$name: synced_ms median $synced, ready_ms median $ready (runs: $*)"
  echo "$synced $ready" >"$work/$name"
}
report already-synchronised "${same[@]}"
report after-change "${changed[@]}"
read -r s1 r1 <"$work/already-synchronised"
read -r s2 r2 <"$work/after-change"
awk -v s1="$s1" -v s2="$s2" -v r1="$r1" -v r2="$r2" \
  'BEGIN { printf "ratio after-change / synchronised: synced %.2f, ready %.2f\n", s2 / s1, r2 / r1 }'
