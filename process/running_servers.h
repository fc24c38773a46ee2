#pragma once
// The process-wide registry of running game servers and the page's console positions.
// Both are created once per process, by start-up or by their first user.
//
// A name is held from the moment a start reserves it until its entry leaves again (by a
// stop or by the end of its process), so two starts of one name never overlap. A stop
// marks the entry as stopping and takes it out only once the server's tree has ended, so
// nothing starts in, moves or deletes the folder of a server that is still saving. Each
// start has its own StartId; whoever removes an entry or writes a status names the start
// it acts for, so an older run never touches a newer run's entry or "online".
//
// When an entry leaves, its console stays readable under the name (until the page has
// read all of it, the name starts again, or the server is deleted or renamed): the last
// lines of a server that ended by itself are usually what tells why.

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
  // How many writes wait for their turn behind the one under way.
  int writes_waiting();

 private:
  // One write at a time: the writer marks `writing_` and writes outside the lock, so
  // writes waiting for their turn can be told at once that a stop has begun.
  std::mutex mutex_;
  std::condition_variable turn_cv_;
  bool writing_ = false;
  int waiting_ = 0;
  bool cut_line_ = false;  // the last write ended part-way through its line
  std::atomic<bool> closing_{false};  // also read by the write under way
  std::optional<platform::PipeWriter> pipe_;
};

// The started child, shared by its watcher (which waits for it, then ends what it left
// running) and its registry entry (whose stop may end its tree). Holding it keeps the
// child's handle, so the tree that is ended is always this child's own, never a reused
// process id.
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

// Which of the held names running_server_names() lists.
enum class Held {
  any,      // starts in progress, running servers, stops under way
  started,  // servers whose process was started, stops under way included
  shown,    // as the server list shows them: a stop under way counts as stopped
};
// The names held right now (a copy taken under the registry's lock).
std::vector<std::string> running_server_names(Held which = Held::any);

enum class HeldState { free, running, stopping };
// `running` also while a start is under way.
HeldState held_state(const std::string& name);
// held_state() is `running`.
bool is_running(const std::string& name);

// Creates both registries if they don't exist yet.
void init_registries();

// Holds the name for a new start, or nothing when it is already held (or no start is
// taken any more); then `refused_by`, when given, tells what held it.
std::optional<StartId> reserve_server_name(const std::string& name, HeldState* refused_by = nullptr);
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
// Takes the name's entry out only if it belongs to `start` and no stop of it is under way
// (that stop takes it out).
std::optional<RunningServer> take_running_server_of(const std::string& name, StartId start);

// Marks the name's running server as stopping and gives its entry to the caller, who ends
// it and then calls end_stop(). When a stop of it is under way already, waits until that
// stop has ended, and gives nothing; nothing as well when no server runs under the name.
std::optional<RunningServer> begin_stop(const std::string& name);
// How many stops of the name wait in begin_stop for the one under way to end.
int stops_waiting(const std::string& name);
// The stop of `start` is over: its entry leaves.
void end_stop(const std::string& name, StartId start);

// The console that get_server_logs reads for the name: the running server's (also during
// its stop), else the last run's when it has not been read to its end.
struct ServerConsole {
  StartId start = 0;
  std::shared_ptr<ConsoleBuffer> console;
  bool ended = false;  // the run's entry has left
};
std::optional<ServerConsole> server_console(const std::string& name);
// The ended run `start` has been read to its end and nothing more can come to it.
void forget_ended_console(const std::string& name, StartId start);
// The server under the name is deleted or renamed: the console kept from its ended run
// goes, whatever it holds, so that a server given the name later starts with an empty one.
void forget_kept_console(const std::string& name);

// Status writes that respect newer starts: "online" only while `start` holds the name and
// isn't being stopped, "offline" only while nothing holds it (a stop under way aside).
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
