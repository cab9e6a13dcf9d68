# Shell functions for a private X display. Source this file; nothing runs on its own.

# start_display LOG_DIR: starts Xvfb on a display number nobody uses (Xvfb picks it and tells
# us), then openbox on it; exports DISPLAY and appends both processes to the array `pids`.
start_display() {
  local out=$1
  rm -f "$out/display"
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$out/display" >"$out/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
  [ -s "$out/display" ] || { echo "Xvfb did not start; see $out/xvfb.log" >&2; return 1; }
  export DISPLAY=:$(tr -d '\n' <"$out/display")
  # Xvfb has no GPU, and WebKit's compositing on Mesa's software GL crashes the web process now
  # and then, leaving the page frozen: draw pages without it here.
  export WEBKIT_DISABLE_COMPOSITING_MODE=1
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >"$out/openbox.log" 2>&1 &
  pids+=($!)
}
