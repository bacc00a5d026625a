#!/usr/bin/env bash
# Installs what is missing, builds the console, pcpos-cli and the simulator
# (build/release/console/pcpos-console, build/release/cli/pcpos-cli,
# build/release/simulator/pcpos-simulator: the paths the docs' commands use),
# starts the terminal simulator on 127.0.0.1:8888 and then the console. The
# simulator stops when the console closes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target pcpos-console pcpos-cli pcpos-simulator

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "error: no display (DISPLAY and WAYLAND_DISPLAY are unset); the console needs a desktop session" >&2
  exit 1
fi

build/release/simulator/pcpos-simulator --listen 127.0.0.1 --port 8888 &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true' EXIT
echo "Terminal simulator on 127.0.0.1:8888 (pid $sim). In the console type 127.0.0.1 as IP."
echo "From another terminal: build/release/cli/pcpos-cli sale --ip 127.0.0.1 --port 8888 --amount 10000"
build/release/console/pcpos-console
