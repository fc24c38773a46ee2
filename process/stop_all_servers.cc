#include <chrono>
#include <thread>
#include <vector>

#include "process/running_servers.h"
#include "process/server_control.h"

namespace zelvin::process {

namespace {

// A start already under way when the window closes may still be fetching what it needs;
// it gets this long to put its server in place, so that the server is stopped with the
// others. (A start that takes longer is ended with this process by the system.)
constexpr auto STARTS_UNDER_WAY_LIMIT = std::chrono::seconds(10);

}  // namespace

void stop_all_servers() {
  init_registries();
  refuse_new_starts();
  const auto starts_limit = std::chrono::steady_clock::now() + STARTS_UNDER_WAY_LIMIT;
  for (;;) {
    // Stops under way too: their stop_server waits for them to end.
    const std::vector<std::string> servers = running_server_names(Held::started);
    if (servers.empty()) {
      if (running_server_names().empty() || std::chrono::steady_clock::now() >= starts_limit) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    // All at once: each gets its own grace, and the close waits for the longest.
    std::vector<std::thread> stops;
    stops.reserve(servers.size());
    for (const std::string& name : servers) {
      stops.emplace_back([name] { (void)stop_server(name); });
    }
    for (std::thread& stop : stops) stop.join();
  }
}

}  // namespace zelvin::process
