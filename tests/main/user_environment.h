#pragma once
// The environment the installer's window tests start a program with: a made-up user whose every
// folder lies under `home`, no accessibility or session bus, and pages drawn without WebKit's
// compositing (Xvfb has no GPU). Each of `overrides` (NAME=VALUE) replaces the entry of its name.
#include <string>
#include <vector>

inline std::vector<std::string> user_environment(const std::string& home,
                                                 const std::vector<std::string>& overrides) {
  std::vector<std::string> env = {"HOME=" + home,
                                  "XDG_DATA_HOME=" + home + "/data",
                                  "XDG_CACHE_HOME=" + home + "/cache",
                                  "XDG_CONFIG_HOME=" + home + "/config",
                                  "XDG_RUNTIME_DIR=" + home,
                                  "TMPDIR=" + home,
                                  "APPDATA=" + home + "/appdata",
                                  "NO_AT_BRIDGE=1",
                                  "WEBKIT_DISABLE_COMPOSITING_MODE=1",
                                  "DBUS_SESSION_BUS_ADDRESS=disabled:"};
  for (const std::string& entry : overrides) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
    env.push_back(entry);
  }
  return env;
}
