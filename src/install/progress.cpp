#include "install/progress.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace nelvo::install {

void emit_progress(AppHandle& app, std::uint32_t pct, std::string_view stage) {
  try {
    nlohmann::ordered_json payload;
    payload["pct"] = pct;
    payload["stage"] = stage;
    (void)app.emit("progress", payload.dump());
  } catch (...) {
    // A progress event that cannot be written or delivered must never disturb the job.
  }
}

std::uint32_t entry_percentage(std::uint32_t index, std::uint32_t count) {
  return (index * 55u + 55u) / std::max(count, 1u) + 10u;
}

}  // namespace nelvo::install
