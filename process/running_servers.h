#pragma once
// The process-wide registry of running game servers and the page's console positions.
// Both are created once per process, by start-up or by their first user.
//
// A name is held from the moment a start reserves it until its entry leaves again (by a
// stop or by the end of its process), so two starts of one name never overlap. Each start
// has its own StartId; whoever removes an entry or writes a status names the start it acts
// for, so an older run never touches a newer run's entry or "online".

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/environment.h"
#include "platform/process.h"
#include "platform/result.h"
#include "process/console_buffer.h"

namespace zelvin::process {

using StartId = std::uint64_t;

// The write end of a server's standard input. Writers take its own lock, never the
// registry's, so a server that doesn't read its input stalls only the writer, and only up
// to the write's time limit. A stop doesn't queue behind such writers: once it begins,
// the write under way gives up and every write still waiting fails as Closed.
class ConsoleInput {
 public:
  explicit ConsoleInput(platform::PipeWriter pipe) : pipe_(std::move(pipe)) {}

  enum class Outcome { Written, Closed, Failed };
  struct WriteResult {
    Outcome outcome = Outcome::Written;
    std::string error;  // Failed: the system's description
  };
  WriteResult write(const std::string& text, core::Millis limit);
  // The stop's last write: cuts short the writes under way or waiting, then writes `text`
  // within its own limit (ignoring a failure), after a line feed when a write was cut
  // part-way through its line, and closes the input.
  void write_and_close(const std::string& text, core::Millis limit);
  void close();

 private:
  // One write at a time: the writer marks `writing_` and writes outside the lock, so
  // writes waiting for their turn can be told at once that a stop has begun.
  std::mutex mutex_;
  std::condition_variable turn_cv_;
  bool writing_ = false;
  bool cut_line_ = false;  // the last write ended part-way through its line
  std::atomic<bool> closing_{false};  // also read by the write under way
  std::optional<platform::PipeWriter> pipe_;
};

// The started child, shared by its watcher (which waits for it) and its registry entry
// (whose stop may end its tree). Holding it keeps the child's handle, so the tree that is
// ended is always this child's own, never a reused process id.
class ServerProcess {
 public:
  explicit ServerProcess(platform::Child child) : child_(std::move(child)) {}
  std::uint32_t pid() const { return child_.pid(); }

  // Blocks until the child ends (its watcher calls this), then wakes wait_for_end().
  void wait_until_ended();
  // True once wait_until_ended() has seen the end, waiting up to `limit` for it.
  bool wait_for_end(core::Millis limit);
  void end_tree() { child_.end_tree(); }

 private:
  platform::Child child_;
  std::mutex mutex_;
  std::condition_variable ended_cv_;
  bool ended_ = false;
};

struct RunningServer {
  std::shared_ptr<ConsoleInput> input;  // none when started with a visible console
  std::shared_ptr<ConsoleBuffer> console;
  std::uint32_t pid = 0;
  std::shared_ptr<ServerProcess> process;
  core::Millis stop_grace{0};  // how long a stop waits for the server to end on its own
  StartId start = 0;
};

// The names held right now (a copy taken under the registry's lock), starts in progress
// included unless `started_only`.
std::vector<std::string> running_server_names(bool started_only = false);
bool is_running(const std::string& name);

// Creates both registries if they don't exist yet.
void init_registries();

// Holds the name for a new start, or nothing when it is already held (or no start is
// taken any more).
std::optional<StartId> reserve_server_name(const std::string& name);
// From now on no start is taken: the window has closed and every server is being stopped.
void refuse_new_starts();
// A start that failed lets its name go again.
void cancel_reservation(const std::string& name, StartId start);
// Puts the start's entry in place of its reservation.
void enter_running_server(const std::string& name, RunningServer server);

// A copy of the name's entry (its shares), nothing when it isn't running.
std::optional<RunningServer> find_running_server(const std::string& name);
// Takes the name's entry out, whatever start it belongs to.
std::optional<RunningServer> take_running_server(const std::string& name);
// Takes the name's entry out only if it belongs to `start`.
std::optional<RunningServer> take_running_server_of(const std::string& name, StartId start);

// Status writes that respect newer starts: "online" only while `start` holds the name,
// "offline" only while nothing holds it.
void write_online_if_current(const std::string& name, StartId start);
void write_offline_unless_held(const std::string& name);

// log_cursors: per name, the number of the next console line to hand to the page, and the
// start whose buffer that number counts in. A name without an entry reads as {0, 0}.
struct LogCursor {
  StartId start = 0;
  std::uint64_t next_line = 0;
};
LogCursor log_cursor(const std::string& name);
void set_log_cursor(const std::string& name, LogCursor cursor);

}  // namespace zelvin::process
