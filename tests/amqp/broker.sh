#!/usr/bin/env bash
# A private RabbitMQ node for the amqp tests: node name, ports, data, logs, cookie and TLS
# material all live under one folder, so the node never meets a system-wide broker.
#   broker.sh start DIR   starts the node and writes DIR/ports (plain and TLS port)
#   broker.sh stop DIR    stops it; succeeds when no node is running
#   broker.sh ctl DIR ARGS...  runs rabbitmqctl against it
set -euo pipefail

cmd=${1:?start, stop or ctl}
dir=${2:?folder}
shift 2
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# Everything the node and its CLI read from the environment; the CLI must share HOME (the
# Erlang cookie) and the node name with the node.
node_env() {
  # shellcheck disable=SC1091
  source "$dir/ports"
  export HOME=$dir/home
  export RABBITMQ_NODENAME=orvane-test-$AMQP_PORT@localhost
  export RABBITMQ_NODE_IP_ADDRESS=127.0.0.1
  export RABBITMQ_NODE_PORT=$AMQP_PORT
  export RABBITMQ_DIST_PORT=$DIST_PORT
  export ERL_EPMD_PORT=$EPMD_PORT
  export ERL_EPMD_ADDRESS=127.0.0.1
  export RABBITMQ_MNESIA_BASE=$dir/mnesia
  export RABBITMQ_LOG_BASE=$dir/log
  export RABBITMQ_PID_FILE=$dir/node.pid
  export RABBITMQ_CONFIG_FILE=$dir/rabbitmq.conf
  export RABBITMQ_ADVANCED_CONFIG_FILE=$dir/advanced.config
  export RABBITMQ_ENABLED_PLUGINS_FILE=$dir/enabled_plugins
  export RABBITMQ_CONF_ENV_FILE=$dir/rabbitmq-env.conf
  export RABBITMQ_ENABLED_PLUGINS=
  export RABBITMQ_SERVER_START_ARGS=
  export RABBITMQ_CTL_ERL_ARGS=
}

ctl() { /usr/lib/rabbitmq/sbin/rabbitmqctl -n "$RABBITMQ_NODENAME" "$@"; }
[[ -x /usr/lib/rabbitmq/sbin/rabbitmqctl ]] || ctl() { /usr/lib/rabbitmq/bin/rabbitmqctl -n "$RABBITMQ_NODENAME" "$@"; }

free_ports() {
  /usr/bin/python3 - <<'PY'
import socket
socks = [socket.socket() for _ in range(4)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in socks))
PY
}

# A CA and a server certificate for the name "localhost" only, so that a connection to
# 127.0.0.1 fails the name check.
make_tls() {
  local tls=$dir/tls
  mkdir -p "$tls"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=orvane test CA" \
    -keyout "$tls/ca.key" -out "$tls/ca.pem" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$tls/server.key" \
    -out "$tls/server.csr" 2>/dev/null
  printf 'subjectAltName=DNS:localhost\n' >"$tls/ext.cnf"
  openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" \
    -CAcreateserial -days 2 -extfile "$tls/ext.cnf" -out "$tls/server.pem" 2>/dev/null
}

start() {
  stop_node 2>/dev/null || true
  rm -rf "$dir"/{mnesia,log,home,node.pid}
  read -r amqp tls dist epmd < <(free_ports)
  printf 'AMQP_PORT=%s\nTLS_PORT=%s\nDIST_PORT=%s\nEPMD_PORT=%s\n' \
    "$amqp" "$tls" "$dist" "$epmd" >"$dir/ports"
  make_tls
  node_env
  mkdir -p "$HOME" "$RABBITMQ_LOG_BASE"
  printf 'orvanetestcookie%s' "$amqp" >"$HOME/.erlang.cookie"
  chmod 400 "$HOME/.erlang.cookie"
  echo '[].' >"$RABBITMQ_ENABLED_PLUGINS_FILE"
  echo '[].' >"$RABBITMQ_ADVANCED_CONFIG_FILE"
  : >"$RABBITMQ_CONF_ENV_FILE"
  cat >"$RABBITMQ_CONFIG_FILE" <<CONF
listeners.tcp.default = 127.0.0.1:$amqp
listeners.ssl.default = 127.0.0.1:$tls
ssl_options.cacertfile = $dir/tls/ca.pem
ssl_options.certfile = $dir/tls/server.pem
ssl_options.keyfile = $dir/tls/server.key
ssl_options.verify = verify_none
ssl_options.fail_if_no_peer_cert = false
log.file.level = warning
# Short, so that a test can see heartbeats kept up on an idle connection within seconds.
heartbeat = 2
log.console = false
CONF
  /usr/lib/rabbitmq/bin/rabbitmq-server -detached
  if ! timeout 60 "$(ctl_path)" -n "$RABBITMQ_NODENAME" wait --timeout 60 "$RABBITMQ_PID_FILE" >/dev/null; then
    echo "broker did not start; log:" >&2
    tail -n 40 "$RABBITMQ_LOG_BASE"/*.log >&2 || true
    stop_node || true
    exit 1
  fi
  echo "broker up on 127.0.0.1:$amqp (TLS $tls)"
}

ctl_path() { echo /usr/lib/rabbitmq/bin/rabbitmqctl; }

stop_node() {
  [[ -f $dir/ports ]] || return 0
  node_env
  [[ -f $RABBITMQ_PID_FILE ]] || return 0
  local pid
  pid=$(cat "$RABBITMQ_PID_FILE")
  "$(ctl_path)" -n "$RABBITMQ_NODENAME" stop "$RABBITMQ_PID_FILE" >/dev/null 2>&1 || true
  # The node must not outlive the run, whatever the CLI managed to do.
  if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  # The node's own port mapper was started for this run only.
  pkill_epmd
  rm -f "$RABBITMQ_PID_FILE"
}

# epmd started by the node on the private port: found by its command line holding that port.
pkill_epmd() {
  local p
  for p in $(pgrep -x epmd || true); do
    if tr '\0' ' ' <"/proc/$p/environ" 2>/dev/null | grep -q "ERL_EPMD_PORT=$EPMD_PORT "; then
      kill "$p" 2>/dev/null || true
    fi
  done
}

case $cmd in
  start) start ;;
  stop) stop_node; echo "broker stopped" ;;
  ctl) node_env; "$(ctl_path)" -n "$RABBITMQ_NODENAME" "$@" ;;
  *) echo "unknown command $cmd" >&2; exit 2 ;;
esac
