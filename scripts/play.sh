#!/usr/bin/env bash
# Play at once on this machine: set-up, a release build, the table server with
# three robots on a free loopback port, and the game client started by the fake
# lobby in chair 0 of table 1. Closing the client's window ends everything.
#   bash scripts/play.sh [fakelobby options, e.g. --room 练习房]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target tableserver fakelobby vusk

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
build/tools/tableserver/tableserver --port "$port" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
# The server is up once its port answers.
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
build/tools/fakelobby/fakelobby --client build/game/vusk --port "$port" "$@"
