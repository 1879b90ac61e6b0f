#!/bin/sh
# Runs a command with an X server of its own: Xvfb on a display it picks itself (it writes the
# number down a pipe once it takes clients), so that tests running at once each get their own.
#   WithDisplay.sh COMMAND [ARGUMENT...]
set -u
folder=$(mktemp -d) || exit 1
mkfifo "$folder/display" || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$folder/display" >/dev/null 2>&1 &
server=$!
read -r display <"$folder/display"
rm -rf "$folder"
if [ -z "${display:-}" ]; then
  echo "Xvfb did not start (install the package xvfb: make test does)" >&2
  exit 1
fi
DISPLAY=":$display" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"
