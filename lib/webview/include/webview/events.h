#pragma once
// Event routing without a toolkit: the event-name rule and the table of listeners, pages' and
// native, through which an emitted event is delivered.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/mutex.h"
#include "status/result.h"

namespace webview {

// True when `name` is non-empty and every character is an ASCII letter or digit or one of
// "-", "/", ":", "_".
bool is_valid_event_name(std::string_view name);

// The error text for a name that breaks the rule: "invalid event name: <name>".
std::string invalid_event_name_text(std::string_view name);

// A web view as an emission sees it: its label and the way to run a script in its page. `run`
// may be called from any thread and reports a failed delivery.
struct PageTarget {
  std::string label;
  std::function<status::Status(const std::string& script)> run;
};

using NativeListener = std::function<void(std::string_view name, std::string_view payload)>;

// Who listens to what. Safe to use from any thread. Ids come from the counter the owner hands
// in, shared with the application's other handler ids.
class EventHub {
 public:
  explicit EventHub(std::atomic<std::uint64_t>& ids) : ids_(ids) {}

  // A page's listener of `name` in the web view `webview`; gives its id.
  std::uint64_t listen_page(std::string_view webview, std::string_view name);
  // Drops the page listener `id`; false when there was none.
  bool unlisten_page(std::string_view webview, std::uint64_t id);
  // Drops every listener of a web view, when its page goes away.
  void forget_page(std::string_view webview);
  bool page_listens(std::string_view webview, std::string_view name) const;

  std::uint64_t listen_native(std::string_view name, NativeListener listener);
  bool unlisten_native(std::uint64_t id);

  // Delivers `name` with the JSON text `payload`: first to each of `pages` whose page listens,
  // in order, through the dispatch script; then to the native listeners of `name`. The first
  // failed page delivery stops the rest and is the result. Errors: the name rule's text,
  // "invalid event payload: not JSON", a delivery's own error.
  status::Status emit(std::string_view name, std::string_view payload,
                      std::span<const PageTarget> pages) const;

 private:
  struct PageListener {
    std::string webview;
    std::string name;
  };
  std::atomic<std::uint64_t>& ids_;
  mutable os::Mutex mutex_;
  std::map<std::uint64_t, PageListener> pages_ OS_GUARDED_BY(mutex_);
  std::map<std::uint64_t, std::pair<std::string, std::shared_ptr<NativeListener>>> natives_
      OS_GUARDED_BY(mutex_);
};

}  // namespace webview
