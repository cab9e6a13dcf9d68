/*
 * Keeps the listeners of pages and of native code and delivers events to both. Pages are recorded
 * by web view label and event name, and are reached by running a script in them; native listeners
 * are functions called directly. emit checks the name and payload, serves the pages, then the
 * native listeners on the calling thread. The mutex guards both tables and is not held while a
 * script is run or a listener called.
 */
#include "webview/events.h"

#include <nlohmann/json.hpp>

#include "webview/bridge.h"

namespace webview {

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

std::string invalid_event_name_text(std::string_view name) {
  return "invalid event name: " + std::string(name);
}

std::uint64_t EventHub::listen_page(std::string_view webview, std::string_view name) {
  // Page and native listeners draw from the same counter, so an id names one listener across both
  // tables.
  std::uint64_t id = ++ids_;
  os::MutexLock lock(mutex_);
  pages_.emplace(id, PageListener{std::string(webview), std::string(name)});
  return id;
}

bool EventHub::unlisten_page(std::string_view webview, std::uint64_t id) {
  os::MutexLock lock(mutex_);
  auto found = pages_.find(id);
  // The label must fit as well as the id, so one web view cannot remove the listener of another.
  if (found == pages_.end() || found->second.webview != webview) return false;
  pages_.erase(found);
  return true;
}

void EventHub::forget_page(std::string_view webview) {
  os::MutexLock lock(mutex_);
  std::erase_if(pages_, [&](const auto& entry) { return entry.second.webview == webview; });
}

bool EventHub::page_listens(std::string_view webview, std::string_view name) const {
  os::MutexLock lock(mutex_);
  for (const auto& [id, listener] : pages_) {
    if (listener.webview == webview && listener.name == name) return true;
  }
  return false;
}

std::uint64_t EventHub::listen_native(std::string_view name, NativeListener listener) {
  std::uint64_t id = ++ids_;
  os::MutexLock lock(mutex_);
  // The shared pointer lets emit keep a listener alive while calling it, even if it is removed
  // meanwhile.
  natives_.emplace(
      id, std::pair{std::string(name), std::make_shared<NativeListener>(std::move(listener))});
  return id;
}

bool EventHub::unlisten_native(std::uint64_t id) {
  os::MutexLock lock(mutex_);
  return natives_.erase(id) > 0;
}

status::Status EventHub::emit(std::string_view name, std::string_view payload,
                              std::span<const PageTarget> pages) const {
  if (!is_valid_event_name(name)) return status::Error{invalid_event_name_text(name)};
  // The payload is pasted into a script: it must be JSON and nothing else.
  if (!nlohmann::json::accept(payload)) return status::Error{"invalid event payload: not JSON"};
  std::string script;
  for (const PageTarget& page : pages) {
    if (!page_listens(page.label, name)) continue;
    // The script is built for the first page that listens and reused for the others; with no
    // listening page it is not built at all.
    if (script.empty()) script = event_dispatch_script(name, payload);
    // The first page that fails ends the emit: later pages and all native listeners do not get the
    // event.
    if (status::Status delivered = page.run(script); !delivered) return delivered;
  }
  // Listeners are called outside the lock so that they may listen or emit themselves.
  std::vector<std::shared_ptr<NativeListener>> natives;
  {
    os::MutexLock lock(mutex_);
    for (const auto& [id, entry] : natives_) {
      if (entry.first == name) natives.push_back(entry.second);
    }
  }
  // The list was copied before the calls, so a listener removed by an earlier one still gets this
  // event, and one added now waits for the next.
  for (const auto& listener : natives) (*listener)(name, payload);
  return {};
}

}  // namespace webview
