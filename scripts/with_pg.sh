#!/usr/bin/env bash
# Runs a command with a throw-away PostgreSQL cluster: initdb in a temporary
# folder, the server on a free port (Unix socket in that folder only), and
# VTL_PG_CONNINFO set for the command; the cluster is stopped and removed
# when the command ends, however it ends.  As root the cluster runs as the
# unprivileged system user vtlpg (created when missing), since PostgreSQL
# refuses to run as root.  Where PostgreSQL is not installed the command runs
# without it and its PostgreSQL tests skip themselves.
#   scripts/with_pg.sh ctest ...
set -euo pipefail

pgbin=""
for d in /usr/lib/postgresql/*/bin; do
  [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && pgbin="$d"
done
if [ -z "$pgbin" ]; then
  echo "with_pg: PostgreSQL is not installed: the PostgreSQL tests are skipped"
  exec "$@"
fi

run_as=()
if [ "$(id -u)" -eq 0 ]; then
  if ! id vtlpg >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin vtlpg
  fi
  run_as=(runuser -u vtlpg --)
fi

dir=$(mktemp -d /tmp/vtl-pg.XXXXXX)
chmod 755 "$dir"
[ ${#run_as[@]} -eq 0 ] || chown vtlpg "$dir"
# A port no one listens on (the server only opens its socket file there, in
# the temporary folder, but the port names it).
port=""
if command -v python3 >/dev/null; then
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
fi
if [ -z "$port" ]; then
  port=$((20000 + RANDOM % 30000))
fi

stop() {
  "${run_as[@]}" "$pgbin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT

"${run_as[@]}" "$pgbin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
"${run_as[@]}" "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
  -o "-p $port -k $dir -c listen_addresses='' -c fsync=off -c full_page_writes=off -c max_connections=200" \
  start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
export VTL_PG_CONNINFO="host=$dir port=$port user=postgres dbname=postgres"
echo "with_pg: throw-away PostgreSQL cluster on port $port ($dir)"
set +e
"$@"
rc=$?
set -e
exit $rc
