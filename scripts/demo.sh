#!/usr/bin/env bash
# The demo: installs what is missing, builds, starts VTLServer with the demo
# database on loopback and the client connected to it.  The server stops
# when the client exits.  Arguments are passed to the client
# (e.g. --exit-when-ready).
#
#   VTL_BUILD_DIR   build folder (default: build/)
#   VTL_DEMO_DIR    where the server database and the client's folder go
#                   (default: <build>/demo)
#   VTL_DEMO_PORT   the data server's first port (default 9000; it uses five)
#   VTL_CHAT_PORT   the chat server's port (default 9951)
#   VTL_UPDATE_PORT the update server's HTTP port (default: the data port + 6)
#   VTL_DEMO_RELEASE the version of the client release the demo offers
#                   (default 1.1; empty: none).  The client runs from the
#                   demo folder, so an upgrade replaces the files there; the
#                   release is signed with the demo's key (data/release/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh"
build="${VTL_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target VTLServer VTLClient up vtl-release
server="$build/server/VTLServer"
client="$build/src/app/VTLClient"
if [ ! -x "$server" ] || [ ! -x "$client" ]; then
  echo "demo: the server and the client are not built yet in this version." >&2
  exit 1
fi

demo="${VTL_DEMO_DIR:-$build/demo}"
port="${VTL_DEMO_PORT:-9000}"
chat="${VTL_CHAT_PORT:-9951}"
mkdir -p "$demo/client"
# The client's pictures beside it (its folder is the demo folder).
cp "$root"/data/pictures/*.bmp "$demo/client/"
# The client and its updater run from the demo folder: an upgrade replaces
# the files beside the program, never the build tree's.
cp "$client" "$build/src/app/up" "$demo/client/"
client="$demo/client/VTLClient"

# A client release for the upgrade window to find: this build's client and
# updater under the version VTL_DEMO_RELEASE, signed with the demo's key.
release="${VTL_DEMO_RELEASE-1.1}"
update_port="${VTL_UPDATE_PORT:-$((${VTL_DEMO_PORT:-9000} + 6))}"
update_args=()
if [ -n "$release" ]; then
  rm -rf "$demo/release-src" "$demo/updates"
  mkdir -p "$demo/release-src"
  cp "$client" "$build/src/app/up" "$demo/release-src/"
  "$build/tools/vtl-release/vtl-release" build "$demo/release-src" "$demo/updates" "$release" \
    "$root/data/release/demo-release.key" >/dev/null
  update_args=(--updates "$demo/updates" --update-port "$update_port")
  echo "demo: offering client release $release at http://127.0.0.1:$update_port/AutoUpgraderPro.inf"
fi

echo "demo: starting VTLServer on 127.0.0.1 ports $port-$((port + 4)) (database $demo/VTLServer.db)"
"$server" --db "$demo/VTLServer.db" --data-base-port "$port" --chat-port "$chat" --bind 127.0.0.1 \
  "${update_args[@]}" 2>"$demo/VTLServer.log" &
server_pid=$!
stop_server() {
  if kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    echo "demo: VTLServer stopped"
  fi
}
trap stop_server EXIT INT TERM

# A new database is seeded first; wait until the first port answers.
for _ in $(seq 1 300); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "demo: VTLServer did not start:" >&2
    cat "$demo/VTLServer.log" >&2
    exit 1
  fi
  sleep 0.1
done

# The client's folder: its local database and the config.ini pointing at
# the server.
cat >"$demo/client/config.ini" <<INI
[VTLClient]
LoginSvrIp=127.0.0.1
LoginSvrPort=$port
ChatSvrIp=127.0.0.1
ChatSvrPort=$chat
DataBasePort=$port
UpdateHost=http://127.0.0.1:$update_port
INI
export VTL_APP_DIR="$demo/client"
# The files the client reads from its folder (route page template, map
# library, manuals) come from beside the program.
app_dir="$(dirname "$client")"
for f in "$app_dir"/DiTu.txt "$app_dir"/*.mht "$app_dir"/leaflet "$app_dir"/MsgSound.wav; do
  if [ -e "$f" ]; then cp -r "$f" "$demo/client/"; fi
done
# Qt WebEngine's sandbox cannot run as root; the demo then runs it without.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

# The client runs on a Simplified-Chinese system only.
if locale -a 2>/dev/null | grep -qiE '^zh_CN\.utf-?8$'; then
  export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
else
  echo "demo: the locale zh_CN.UTF-8 is not generated here; the client's language check is passed"
  echo "      through its override VTL_LOCALE=zh_CN (texts stay UTF-8 under C.UTF-8)."
  export LANG=zh_CN.UTF-8 LC_ALL=C.UTF-8 VTL_LOCALE=zh_CN
fi

run=("$client" "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no display; running the client under xvfb-run (a virtual X display)"
  run=(xvfb-run -a -s "-screen 0 1280x800x24" "${run[@]}")
fi
echo "demo: accounts: admin/admin888, hbsd/hbsd123, sdjy/sdjy123 (see README)"
set +e
"${run[@]}"
code=$?
set -e
# After an upgrade the updater starts the new client itself: the server
# stays while it runs.
client_running() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$client" ] && return 0
  done
  return 1
}
if [ -e "$demo/client/up.cfg" ]; then
  for _ in $(seq 1 600); do
    [ -e "$demo/client/up.cfg" ] || break
    sleep 0.1
  done
  for _ in $(seq 1 100); do
    client_running && break
    sleep 0.1
  done
fi
while client_running; do sleep 1; done
exit "$code"
