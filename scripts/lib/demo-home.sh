# Shell functions for running the installer as a made-up user whose every folder lies under one
# folder, so that neither the installer nor GTK and WebKit write into the real user's folders.
# Used by the demo and the end-to-end test. Source this file; nothing runs on its own.

# demo_home_env HOME STANDINS: makes HOME's folders and fills the array DEMO_ENV with that user's
# environment: home, XDG folders, application-data folder, desktop and temporary folder, with the
# folder STANDINS (the PowerShell stand-in) first on PATH.
demo_home_env() {
  local home=$1 standins=$2
  mkdir -p "$home"/{appdata,desktop,tmp,data,config,cache,state}
  DEMO_ENV=(PATH="$standins:$PATH" HOME="$home" APPDATA="$home/appdata" TMPDIR="$home/tmp"
    XDG_DESKTOP_DIR="$home/desktop" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
    XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state")
}

# install_shortfalls HOME EXIT_CODE: prints one line for each thing an install into HOME did not
# do (exit with 0, install nelvo.exe, write the shortcut, start the program) and nothing when it
# did them all. The demo payload's program leaves last-start.txt where it ran.
install_shortfalls() {
  local home=$1 code=$2
  local installed=$home/appdata/nelvo
  [ "$code" = 0 ] || echo "the installer exited with code $code"
  [ -x "$installed/nelvo.exe" ] || echo "nothing was installed: $installed holds no nelvo.exe"
  [ -f "$home/desktop/nelvo.lnk" ] || echo "no shortcut was written: $home/desktop/nelvo.lnk"
  # The program is started detached; give it a moment to run.
  for _ in $(seq 50); do [ -f "$installed/last-start.txt" ] && break; sleep 0.1; done
  [ -f "$installed/last-start.txt" ] || echo "the installed program was not started"
}
