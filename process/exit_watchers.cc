#include "process/console_threads.h"

namespace zelvin::process {

namespace {

// The server's process has ended: what it left running goes with it, as at a stop, and its
// entry leaves at once, so it is offline and can start again. Output still on its way (a
// process it started may have held its output until now) goes on reaching the console
// that stays readable under its name.
void forget_start(ServerProcess& process, const std::string& name, StartId start) {
  process.end_tree();
  if (std::optional<RunningServer> entry = take_running_server_of(name, start)) {
    if (entry->input) entry->input->close();
  }
  write_offline_unless_held(name);
}

}  // namespace

void exit_watcher_thread(std::shared_ptr<ServerProcess> process, std::string name, StartId start) {
  process->wait_until_ended();
  forget_start(*process, name, start);
}

void log_file_exit_watcher_thread(std::shared_ptr<ServerProcess> process, std::string name, StartId start,
                             TailStopFlag stop) {
  process->wait_until_ended();
  stop->store(true);
  forget_start(*process, name, start);
}

}  // namespace zelvin::process
