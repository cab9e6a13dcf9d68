#pragma once
// The "progress" event: {"pct":N,"stage":"…"}, fire and forget.
#include <cstdint>
#include <string_view>

#include "install/app_handle.h"

namespace nelvo::install {

// Emits "progress" with the compact payload {"pct":pct,"stage":stage}. Never fails towards the
// caller: every failure to write or deliver the event is dropped.
void emit_progress(AppHandle& app, std::uint32_t pct, std::string_view stage);

// The percentage sent after copying top-level entry `index` (0-based) of `count`:
// (index × 55 + 55) / max(count, 1) + 10, in unsigned 32-bit arithmetic.
std::uint32_t entry_percentage(std::uint32_t index, std::uint32_t count);

}  // namespace nelvo::install
