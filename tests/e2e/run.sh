#!/usr/bin/env bash
# The installer from a user's point of view: a build that trusts a throw-away certificate
# authority downloads the demo payload from nginx on 127.0.0.1, runs in a real window under Xvfb
# with a window manager, and is driven by pointer clicks: skip the greeting, choose English,
# press Install. Then the installed files, the shortcut, the started program and the exit code
# are checked. Screenshots of each step land in OUT/screenshots.
#   run.sh SOURCE_DIR OUT_DIR
set -euo pipefail
source_dir=$1
out=$2
port=${NELVO_E2E_PORT:-48444}
source "$source_dir/scripts/lib/https-host.sh"
source "$source_dir/scripts/lib/display.sh"
source "$source_dir/scripts/lib/demo-home.sh"

mkdir -p "$out"
work=$out/work
rm -rf "$work/host" "$work/home" "$out/screenshots"
mkdir -p "$work/host" "$out/screenshots"
make_throwaway_ca "$work/tls"
(cd "$source_dir/demo/payload" && zip -qr -X "$work/host/nelvo.zip" .)

# A build of its own: the payload address and the extra root are compiled in.
cmake -S "$source_dir" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNELVO_PAYLOAD_URL="https://127.0.0.1:$port/nelvo.zip" \
  -DNELVO_EXTRA_ROOT_CERT="$work/tls/ca.pem" >"$out/configure.log"
cmake --build "$out/build" --target nelvo-setup powershell >"$out/build.log"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  stop_https_host "$work/tls"
}
trap cleanup EXIT
start_https_host "$work/tls" "$work/host" "$port"

start_display "$out"

home=$work/home
demo_home_env "$home" "$out/build/standins/bin"
env "${DEMO_ENV[@]}" "$out/build/src/main/nelvo-setup" >"$out/setup.out" 2>"$out/setup.err" &
setup=$!
pids+=($setup)

shot() { import -window root "$out/screenshots/$1.png"; }
fail() { echo "e2e: $*" >&2; shot failure || true; cat "$out/setup.err" >&2; exit 1; }

window=$(timeout 30 xdotool search --sync --name '^nelvo setup$' | head -n 1) ||
  fail "the window did not appear"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 940 ] && [ "$HEIGHT" = 620 ] || fail "window is ${WIDTH}x$HEIGHT, not 940x620"
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }

sleep 4.5
shot 1-greeting
click 470 300  # anywhere: skips the greeting
sleep 0.6
shot 2-language
click 618 368  # the English card
sleep 0.6
shot 3-ready
click 470 398  # Install
sleep 0.2
shot 4-progress

for _ in $(seq 300); do kill -0 "$setup" 2>/dev/null || break; sleep 0.1; done
kill -0 "$setup" 2>/dev/null && fail "the installer did not exit within 30 s of Install"
wait "$setup" && code=0 || code=$?
[ "$code" = 0 ] || fail "exit code $code"

installed=$home/appdata/nelvo
[ -x "$installed/nelvo.exe" ] || fail "nelvo.exe was not installed with its execute bit"
cmp -s "$source_dir/demo/payload/nelvo/README.txt" "$installed/README.txt" || fail "README.txt"
[ -f "$installed/resources/defaults.json" ] || fail "nested payload folder not copied"
[ ! -e "$installed/emu" ] || fail "the emu folder was copied"
[ -f "$home/desktop/nelvo.lnk" ] || fail "no desktop shortcut"
for _ in $(seq 50); do [ -f "$installed/last-start.txt" ] && break; sleep 0.1; done
[ -f "$installed/last-start.txt" ] || fail "the installed program was not started"
[ ! -e "$home/tmp/nelvo-setup-payload" ] || fail "the temporary payload folder is still there"
grep -q 'nelvo (demo) is running' "$out/setup.out" || fail "no output from the started program"
echo "e2e: installed, linked, launched and exited with 0; screenshots in $out/screenshots"
