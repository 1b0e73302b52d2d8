#!/usr/bin/env bash
# Play at once on this machine: set-up, a release build, the table server with
# three robots on a free loopback port, and the game client started by the fake
# lobby in chair 0 of table 0 (the client shows it as table 1). Closing the
# client's window ends everything.
#   bash scripts/play.sh [fakelobby options] [-- tableserver options]
#     e.g. bash scripts/play.sh --room 练习房 -- --bid-wait 60 --play-wait 90 --robot-delay 2000
# A second person at the same table, from a second command while the first runs
# (it starts no server of its own; the port is the one the first command printed):
#   bash scripts/play.sh --join PORT --user 1002 --chair 1 [fakelobby options]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

join=""
lobby_args=()
server_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --)
      shift
      server_args=("$@")
      break
      ;;
    --join)
      [ $# -ge 2 ] || { echo "play: --join needs the table server's port" >&2; exit 2; }
      join=$2
      shift 2
      ;;
    --port)
      echo "play: the port is the script's own (a free one, or --join PORT)" >&2
      exit 2
      ;;
    *)
      lobby_args+=("$1")
      shift
      ;;
  esac
done
if [ -n "$join" ] && ! { [[ $join =~ ^[0-9]+$ ]] && [ "$join" -ge 1 ] && [ "$join" -le 65535 ]; }; then
  echo "play: --join needs a port from 1 to 65535, not '$join'" >&2
  exit 2
fi
for a in ${server_args[@]+"${server_args[@]}"}; do
  [ "$a" != "--port" ] || { echo "play: the port is the script's own; leave --port out" >&2; exit 2; }
done

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target tableserver fakelobby vusk

if [ -n "$join" ]; then
  [ ${#server_args[@]} -eq 0 ] || echo "play: joining a running table server: its options are ignored" >&2
  port=$join
else
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  build/tools/tableserver/tableserver --port "$port" ${server_args[@]+"${server_args[@]}"} &
  server=$!
  trap 'kill "$server" 2>/dev/null || true' EXIT
  # The server is up once its port answers.
  for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    kill -0 "$server" 2>/dev/null || { echo "play: the table server did not start" >&2; exit 1; }
    sleep 0.1
  done
  echo "play: the table server listens on port $port; a second person joins between rounds with"
  echo "play:   bash scripts/play.sh --join $port --user 1002 --chair 1"
fi
build/tools/fakelobby/fakelobby --client build/game/vusk --port "$port" ${lobby_args[@]+"${lobby_args[@]}"}
