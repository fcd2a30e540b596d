#!/usr/bin/env bash
# A private Firebird server for the tests and the benchmarks.
#
#   fbserver.sh start STATEDIR [OWNER_PID]
#   fbserver.sh stop  STATEDIR
#
# start makes a root directory under the temporary directory with its own firebird.conf
# (listening on 127.0.0.1 only, on a free port, Super mode), its own security database
# holding SYSDBA with the application's default password, its own lock and temporary
# directories, then starts /usr/sbin/firebird on it and waits until it listens.  It writes
# STATEDIR/port (the port), STATEDIR/root (the root directory) and STATEDIR/pid.
# A small watcher stops the server when OWNER_PID (by default the caller) goes away, so a
# run that is killed leaves no server behind.
#
# stop kills the server and removes its root directory; it does nothing when none runs.
#
# The packaged server's own configuration, port, security database and service are never
# used nor touched: whether the system service runs or not does not matter.
set -euo pipefail

FB_HOME=/usr/lib/x86_64-linux-gnu/firebird/3.0
FB_SERVER=/usr/sbin/firebird
ISQL=/usr/bin/isql-fb
PASSWORD=plumtiger

die() { echo "fbserver: $*" >&2; exit 1; }

# Inode of the socket listening on 127.0.0.1:PORT (or any address), empty when none.
listening_inode() {
  local hex
  hex=$(printf '%04X' "$1")
  awk -v p=":$hex" '$4 == "0A" && substr($2, length($2) - 4) == p { print $10; exit }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null || true
}

# True when any socket (listening or not) uses PORT locally.
port_in_use() {
  local hex
  hex=$(printf '%04X' "$1")
  awk -v p=":$hex" 'substr($2, length($2) - 4) == p { found = 1 } END { exit !found }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# True while PID is a live process (a zombie counts as gone).
alive() {
  local st
  [ -r "/proc/$1/stat" ] || return 1
  st=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || return 1
  [ -n "$st" ] && [ "$st" != Z ] && [ "$st" != X ]
}

# True when PID is our server for ROOT (guards against a recycled process id).
is_our_server() {
  local pid=$1 root=$2
  alive "$pid" || return 1
  [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$FB_SERVER" ] || return 1
  tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "FIREBIRD=$root"
}

# True when PID owns the socket listening on PORT.
owns_listener() {
  local pid=$1 port=$2 inode
  inode=$(listening_inode "$port")
  [ -n "$inode" ] || return 1
  ls -l "/proc/$pid/fd" 2>/dev/null | grep -qF "socket:[$inode]"
}

kill_server() {
  local pid=$1 i
  kill -TERM "$pid" 2>/dev/null || return 0
  for i in $(seq 50); do alive "$pid" || return 0; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  for i in $(seq 50); do alive "$pid" || return 0; sleep 0.1; done
}

do_stop() {
  local state=$1 root pid
  [ -f "$state/root" ] || { rm -rf "$state"; return 0; }
  root=$(cat "$state/root")
  pid=$(cat "$state/pid" 2>/dev/null || true)
  if [ -n "$pid" ] && is_our_server "$pid" "$root"; then
    kill_server "$pid"
  fi
  if [ -f "$root/watcher.pid" ]; then
    kill "$(cat "$root/watcher.pid")" 2>/dev/null || true
  fi
  case "$root" in
    */navette-fbserver.*) rm -rf "$root" ;;
  esac
  rm -rf "$state"
}

write_config() {
  local root=$1 port=$2
  cat >"$root/firebird.conf" <<CONF
# Private test server: loopback only, its own port and security database.
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
ServerMode = Super
SecurityDatabase = $root/security3.fdb
AuthServer = Srp
UserManager = Srp
WireCrypt = Enabled
DatabaseAccess = Full
UdfAccess = None
TempDirectories = $root/tmp
CONF
}

do_start() {
  local state=$1 owner=$2 root port pid attempt i
  [ -x "$FB_SERVER" ] || die "$FB_SERVER is missing (package firebird3.0-server)"
  [ -x "$ISQL" ] || die "$ISQL is missing (package firebird3.0-utils)"
  [ -d "$FB_HOME/intl" ] || die "$FB_HOME is missing"
  do_stop "$state"  # what a killed run left behind
  mkdir -p "$state"

  root=$(mktemp -d "${TMPDIR:-/tmp}/navette-fbserver.XXXXXX")
  echo "$root" >"$state/root"
  mkdir "$root/lock" "$root/tmp"
  # The Debian build reads firebird.conf, plugins.conf and databases.conf from $FIREBIRD, and
  # its intl configuration (in the packaged intl directory) names the module as
  # $(root)/intl/fbintl: the module is copied there (a symbolic link is resolved to the
  # packaged path and the character sets are then not found).  The engine, the
  # authentication plugins and the messages come from the packaged directories.
  mkdir "$root/intl"
  cp "$FB_HOME/intl/libfbintl.so" "$root/intl/"
  printf 'Plugin = UDR {\n\tModule = $(dir_plugins)/udr_engine\n\tConfig = UDR_config\n}\n\nConfig = UDR_config {\n\tpath = $(dir_plugins)/udr\n}\n' \
    >"$root/plugins.conf"
  : >"$root/databases.conf"

  export FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/tmp"

  # The security database, made with the embedded engine under the private configuration.
  write_config "$root" 3050
  "$ISQL" -q -user SYSDBA >"$root/security.log" 2>&1 <<SQL || { cat "$root/security.log" >&2; die "cannot create the security database"; }
SET BAIL ON;
CREATE DATABASE '$root/security3.fdb' DEFAULT CHARACTER SET UTF8;
CREATE OR ALTER USER SYSDBA PASSWORD '$PASSWORD' USING PLUGIN Srp;
COMMIT;
SQL

  for attempt in $(seq 20); do
    port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    port_in_use "$port" && continue
    write_config "$root" "$port"
    setsid "$FB_SERVER" </dev/null >>"$root/server.log" 2>&1 &
    pid=$!
    echo "$pid" >"$state/pid"
    for i in $(seq 100); do
      alive "$pid" || break
      owns_listener "$pid" "$port" && break
      sleep 0.1
    done
    if alive "$pid" && owns_listener "$pid" "$port"; then
      echo "$port" >"$state/port"
      # Stops the server when the owner goes away without stopping it.
      setsid bash -c '
        owner=$1 pid=$2 state=$3 script=$4
        while [ -d "/proc/$owner" ] && [ -d "/proc/$pid" ]; do sleep 1; done
        [ -f "$state/pid" ] && [ "$(cat "$state/pid")" = "$pid" ] && bash "$script" stop "$state"
      ' watcher "$owner" "$pid" "$state" "$(readlink -f "$0")" </dev/null >/dev/null 2>&1 &
      echo $! >"$root/watcher.pid"
      echo "fbserver: pid $pid listening on 127.0.0.1:$port, root $root"
      return 0
    fi
    kill_server "$pid"
  done
  cat "$root/server.log" >&2 || true
  do_stop "$state"
  die "the server did not start"
}

case "${1:-}" in
  start) [ $# -ge 2 ] || die "usage: $0 start STATEDIR [OWNER_PID]"; do_start "$2" "${3:-$PPID}" ;;
  stop) [ $# -ge 2 ] || die "usage: $0 stop STATEDIR"; do_stop "$2" ;;
  *) die "usage: $0 start|stop STATEDIR" ;;
esac
