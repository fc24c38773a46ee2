#include "process/console_threads.h"

#include "core/environment.h"

namespace zelvin::process {

namespace {

void forget_start(const std::string& name, StartId start) {
  if (std::optional<RunningServer> entry = find_running_server(name); entry && entry->start == start && entry->console) {
    (void)entry->console->wait_for_feeds_end(core::environment().waits.console_drain_limit);
  }
  if (std::optional<RunningServer> entry = take_running_server_of(name, start)) {
    if (entry->input) entry->input->close();
  }
  write_offline_unless_held(name);
}

}  // namespace

void exit_watcher_thread(std::shared_ptr<ServerProcess> process, std::string name, StartId start) {
  process->wait_until_ended();
  forget_start(name, start);
}

void log_file_exit_watcher_thread(std::shared_ptr<ServerProcess> process, std::string name, StartId start,
                             TailStopFlag stop) {
  process->wait_until_ended();
  stop->store(true);
  forget_start(name, start);
}

}  // namespace zelvin::process
