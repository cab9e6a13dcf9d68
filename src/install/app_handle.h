#pragma once
// What the install pipeline needs of the running application. The web-view framework implements
// it over the real application; tests implement it with a recorder. Usable from any thread.
#include <string_view>

#include "status/result.h"

namespace nelvo::install {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Delivers the event `name` with the JSON text `payload` to every page that listens for it,
  // then to native listeners. The name must pass the framework's event-name rule.
  virtual status::Status emit(std::string_view name, std::string_view payload) = 0;

  // Looks up the window `label` and, when there is one, queues a request to close it. Not
  // waited for; an absent window is not an error.
  virtual status::Status close_window(std::string_view label) = 0;

  // Queues the request to end the application with `code`; if it cannot be delivered, the
  // process ends at once with that code.
  virtual void exit(int code) = 0;
};

}  // namespace nelvo::install
