#!/usr/bin/env bash
# scripts/demo with a display, as a user runs it: once closing the window without installing,
# which must fail and say that nothing was installed, then once through the install, which must
# succeed. Neither run may write into the user's home.
#   demo.sh SOURCE_DIR OUT_DIR
set -euo pipefail
source_dir=$1
out=$2
source "$source_dir/scripts/lib/https-host.sh"
source "$source_dir/scripts/lib/display.sh"

rm -rf "$out" && mkdir -p "$out/home" "$out/screenshots"
pids=()
demo=""
cleanup() {
  [ -z "$demo" ] || kill "$demo" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  stop_https_host "$source_dir/build-demo/demo/tls" 2>/dev/null || true
}
trap cleanup EXIT

start_display "$out"

# A home of its own, to see whether anything lands in it.
export HOME=$out/home
unset WAYLAND_DISPLAY XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME

fail() { echo "demo test: $*" >&2; import -window root "$out/screenshots/failure.png" || true; exit 1; }

# start_demo NAME: runs scripts/demo in the background (it builds first) and waits for its window.
start_demo() {
  "$source_dir/scripts/demo" >"$out/$1.out" 2>"$out/$1.err" &
  demo=$!
  # Searched again and again: a search fails outright when another window vanishes meanwhile.
  window=""
  for _ in $(seq 1200); do
    window=$(xdotool search --name '^nelvo setup$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$demo" 2>/dev/null || break
    sleep 1
  done
  [ -n "$window" ] || fail "$1: the window did not appear; $(tail -n 5 "$out/$1.err")"
  eval "$(xdotool getwindowgeometry --shell "$window")"
}

# finish_demo NAME: waits for the demo to end, within a bound; its exit code lands in code.
finish_demo() {
  for _ in $(seq 600); do kill -0 "$demo" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$demo" 2>/dev/null && fail "$1: the demo did not end within 60 s"
  code=0
  wait "$demo" || code=$?
  demo=""
}

window_open() { xdotool search --name '^nelvo setup$' >/dev/null 2>&1; }

# 1. Closed by the window manager before anything was installed.
start_demo closed
sleep 2
# The key reaches the window manager only once it has made the window active.
for _ in 1 2 3 4 5; do
  xdotool windowactivate --sync "$window" key alt+F4 2>/dev/null || true
  for _ in $(seq 30); do window_open || break; sleep 0.1; done
  window_open || break
done
window_open && fail "closed: the window did not close"
finish_demo closed
[ "$code" != 0 ] || fail "closed: the demo exited with 0 though nothing was installed"
grep -q '^demo: nothing was installed' "$out/closed.err" ||
  fail "closed: the demo did not say that nothing was installed"
grep -q '^demo: the installed program was not started' "$out/closed.err" ||
  fail "closed: the demo did not say that the program was not started"
! grep -q 'Installed files' "$out/closed.out" || fail "closed: the demo claimed an install"

# 2. Through the install: skip the greeting, choose English, press Install.
start_demo installed
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
sleep 4.5
click 470 300
sleep 0.6
click 618 368
sleep 0.6
click 470 398
finish_demo installed
[ "$code" = 0 ] || fail "installed: the demo exited with $code: $(tail -n 5 "$out/installed.err")"
grep -q 'the program was started' "$out/installed.out" || fail "installed: no success line"

leftovers=$(find "$HOME" -mindepth 1 -maxdepth 2)
[ -z "$leftovers" ] || fail "the demo wrote into the user's home: $leftovers"
echo "demo test: a closed window fails and says so, an install succeeds, the home stays empty"
