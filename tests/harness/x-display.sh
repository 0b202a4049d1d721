# Sourced by the harnesses that run a command under an X server of their own.
# Expects $tmp, a private directory that outlives the server.

# start_x_server ATTEMPTS LAUNCH: LAUNCH is a function that execs the server
# with -displayfd 7. Several servers starting at once now and then fail
# (keymap compilation, a lock taken in between): start again, at most
# ATTEMPTS times. On success sets xpid and exports DISPLAY and
# QT_QPA_PLATFORM; returns 1 when no server named its display.
start_x_server() {
  local attempts=$1 launch=$2 attempt
  for attempt in $(seq "$attempts"); do
    : >"$tmp/display"
    "$launch" 7>"$tmp/display" &
    xpid=$!
    for _ in $(seq 200); do
      [ -s "$tmp/display" ] && break
      kill -0 "$xpid" 2>/dev/null || break
      sleep 0.05
    done
    if [ -s "$tmp/display" ]; then
      export DISPLAY=":$(tr -d '\n' < "$tmp/display")"
      export QT_QPA_PLATFORM=xcb
      return 0
    fi
    kill "$xpid" 2>/dev/null
    wait "$xpid" 2>/dev/null
    sleep "0.$((RANDOM % 5 + 1))"
  done
  return 1
}

# stop_x_server: ends the server and removes $tmp.
stop_x_server() {
  kill "$xpid" 2>/dev/null
  wait "$xpid" 2>/dev/null
  rm -rf "$tmp"
}
