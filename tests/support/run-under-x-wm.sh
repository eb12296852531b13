#!/bin/sh
# Runs a test program as users meet windows: on a private X server (Xvfb) with a window manager
# (openbox) and no compositor. The server picks a free display itself (-displayfd), so parallel
# runs never race for one. Without Xvfb or openbox the program runs offscreen, where the tests
# that need the display skip themselves. "--screen WxH" first sets the screen's size (1280x1024).
screen=1280x1024
if [ "$1" = "--screen" ]; then
  screen=$2
  shift 2
fi
if command -v Xvfb >/dev/null 2>&1 && command -v openbox >/dev/null 2>&1; then
  dir=$(mktemp -d) || exit 1
  # The server writes its display number once it takes connections: read from a pipe, the wait
  # ends then (late on a machine with every core busy) or when the server ends without one.
  mkfifo "$dir/display" || exit 1
  Xvfb -displayfd 3 -nolisten tcp -screen 0 "${screen}x24" 3>"$dir/display" 2>"$dir/log" &
  server=$!
  trap 'kill "$server" "$wm" 2>/dev/null; rm -rf "$dir"' HUP INT TERM
  number=
  read -r number <"$dir/display"
  if [ -n "$number" ]; then
    # A window mapped while openbox is still taking the screen may never be exposed, or be
    # framed and moved after the test has looked at it: the program starts once openbox has run
    # its startup command, which it does after it has taken the screen.
    HOME="$dir" XDG_CACHE_HOME="$dir" XDG_CONFIG_HOME="$dir" DISPLAY=":$number" \
      openbox --sm-disable --startup "touch '$dir/wm-ready'" >"$dir/wm.log" 2>&1 &
    wm=$!
    while [ ! -e "$dir/wm-ready" ] && kill -0 "$wm" 2>/dev/null; do
      sleep 0.05
    done
    if [ ! -e "$dir/wm-ready" ]; then
      echo "openbox did not start: $(cat "$dir/wm.log")"
      kill "$server" 2>/dev/null
      wait "$server" 2>/dev/null
      rm -rf "$dir"
      exit 1
    fi
    DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$@"
    status=$?
    kill "$wm" "$server" 2>/dev/null
    wait "$wm" "$server" 2>/dev/null
    rm -rf "$dir"
    exit "$status"
  fi
  kill "$server" 2>/dev/null
  echo "Xvfb did not start: $(cat "$dir/log")"
  rm -rf "$dir"
fi
echo "no X server with a window manager could be started: running offscreen"
QT_QPA_PLATFORM=offscreen exec "$@"
