#include "process/running_servers.h"

#include <map>

#include "core/server_meta.h"

namespace zelvin::process {

namespace {

// A held name: a start in progress (no server yet) or a running server, maybe stopping.
struct Slot {
  StartId start = 0;
  std::optional<RunningServer> server;
  bool stopping = false;
};

// The console of a run whose entry has left.
struct EndedRun {
  StartId start = 0;
  std::shared_ptr<ConsoleBuffer> console;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, Slot> slots;
  std::condition_variable slot_left;
  std::map<std::string, EndedRun> ended;
  std::map<std::string, int> stops_waiting;  // per name: stops waiting for the one under way
  StartId last_start = 0;
  bool refusing_starts = false;
};

struct Cursors {
  std::mutex mutex;
  std::map<std::string, LogCursor> cursors;
};

Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

Cursors& cursors() {
  static Cursors* instance = new Cursors;
  return *instance;
}

// Serializes the status writes of starts, stops and watchers with their look at the
// registry, so that a check and the write that follows it can't be split by another.
std::mutex& status_mutex() {
  static std::mutex* instance = new std::mutex;
  return *instance;
}

}  // namespace

ConsoleInput::WriteResult ConsoleInput::write(const std::string& text, core::Millis limit) {
  std::unique_lock lock(mutex_);
  ++waiting_;
  turn_cv_.wait(lock, [this] { return !writing_ || closing_; });
  --waiting_;
  if (closing_ || !pipe_) return {Outcome::Closed, {}};
  writing_ = true;
  lock.unlock();
  std::size_t done = 0;
  Result<void> written = pipe_->write_all(text, limit, &closing_, &done);
  lock.lock();
  if (done > 0) cut_line_ = done < text.size();
  writing_ = false;
  turn_cv_.notify_all();
  if (written) return {};
  if (closing_) return {Outcome::Closed, {}};
  return {Outcome::Failed, written.error()};
}

void ConsoleInput::write_and_close(const std::string& text, core::Millis limit) {
  std::unique_lock lock(mutex_);
  closing_ = true;
  turn_cv_.notify_all();
  turn_cv_.wait(lock, [this] { return !writing_; });
  if (!pipe_) return;
  writing_ = true;
  // After a write that was cut short the server holds part of a line: the stop goes on a
  // line of its own.
  const std::string sent = cut_line_ ? "\n" + text : text;
  lock.unlock();
  (void)pipe_->write_all(sent, limit);
  lock.lock();
  pipe_.reset();
  writing_ = false;
  turn_cv_.notify_all();
}

int ConsoleInput::writes_waiting() {
  std::lock_guard guard(mutex_);
  return waiting_;
}

void ConsoleInput::close() {
  std::unique_lock lock(mutex_);
  closing_ = true;
  turn_cv_.notify_all();
  turn_cv_.wait(lock, [this] { return !writing_; });
  pipe_.reset();
}

void ServerProcess::wait_until_ended() {
  (void)child_.wait();
  {
    std::lock_guard guard(mutex_);
    ended_ = true;
  }
  ended_cv_.notify_all();
}

bool ServerProcess::wait_for_end(core::Millis limit) {
  std::unique_lock lock(mutex_);
  return ended_cv_.wait_for(lock, limit, [this] { return ended_; });
}

namespace {

bool listed(const Slot& slot, Held which) {
  switch (which) {
    case Held::any:
      return true;
    case Held::started:
      return slot.server.has_value();
    case Held::shown:
      return !slot.stopping;
  }
  return true;
}

HeldState state_locked(const Registry& r, const std::string& name) {
  auto it = r.slots.find(name);
  if (it == r.slots.end()) return HeldState::free;
  return it->second.stopping ? HeldState::stopping : HeldState::running;
}

}  // namespace

std::vector<std::string> running_server_names(Held which) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  std::vector<std::string> names;
  names.reserve(r.slots.size());
  for (const auto& [name, slot] : r.slots) {
    if (listed(slot, which)) names.push_back(name);
  }
  return names;
}

HeldState held_state(const std::string& name) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  return state_locked(r, name);
}

bool is_running(const std::string& name) { return held_state(name) == HeldState::running; }

void init_registries() {
  (void)registry();
  (void)cursors();
  (void)status_mutex();
}

std::optional<StartId> reserve_server_name(const std::string& name, HeldState* refused_by) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  if (refused_by) *refused_by = state_locked(r, name);
  if (r.refusing_starts || r.slots.count(name) != 0) return std::nullopt;
  const StartId start = ++r.last_start;
  r.slots.emplace(name, Slot{start, std::nullopt});
  return start;
}

void refuse_new_starts() {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  r.refusing_starts = true;
}

void cancel_reservation(const std::string& name, StartId start) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  auto it = r.slots.find(name);
  if (it != r.slots.end() && it->second.start == start && !it->second.server) {
    r.slots.erase(it);
    r.slot_left.notify_all();
  }
}

void enter_running_server(const std::string& name, RunningServer server) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  r.ended.erase(name);
  Slot& slot = r.slots[name];
  slot.start = server.start;
  slot.server = std::move(server);
}

std::optional<RunningServer> find_running_server(const std::string& name) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  auto it = r.slots.find(name);
  if (it == r.slots.end()) return std::nullopt;
  return it->second.server;
}

namespace {

// The entry leaves; its console stays readable as the name's last run.
std::optional<RunningServer> release_locked(Registry& r, std::map<std::string, Slot>::iterator it) {
  std::optional<RunningServer> server = std::move(it->second.server);
  if (server && server->console) r.ended[it->first] = EndedRun{it->second.start, server->console};
  r.slots.erase(it);
  r.slot_left.notify_all();
  return server;
}

std::optional<RunningServer> take_locked(Registry& r, const std::string& name, const StartId* start) {
  auto it = r.slots.find(name);
  if (it == r.slots.end() || !it->second.server) return std::nullopt;
  if (start && (it->second.start != *start || it->second.stopping)) return std::nullopt;
  return release_locked(r, it);
}

}  // namespace

std::optional<RunningServer> take_running_server(const std::string& name) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  return take_locked(r, name, nullptr);
}

std::optional<RunningServer> take_running_server_of(const std::string& name, StartId start) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  return take_locked(r, name, &start);
}

std::optional<RunningServer> begin_stop(const std::string& name) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  auto it = r.slots.find(name);
  if (it == r.slots.end() || !it->second.server) return std::nullopt;
  if (!it->second.stopping) {
    it->second.stopping = true;
    return it->second.server;
  }
  const StartId stopped = it->second.start;
  ++r.stops_waiting[name];
  r.slot_left.wait(lock, [&] {
    auto now = r.slots.find(name);
    return now == r.slots.end() || now->second.start != stopped;
  });
  if (--r.stops_waiting[name] == 0) r.stops_waiting.erase(name);
  return std::nullopt;
}

int stops_waiting(const std::string& name) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  auto it = r.stops_waiting.find(name);
  return it == r.stops_waiting.end() ? 0 : it->second;
}

void end_stop(const std::string& name, StartId start) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  auto it = r.slots.find(name);
  if (it != r.slots.end() && it->second.start == start && it->second.stopping) (void)release_locked(r, it);
}

std::optional<ServerConsole> server_console(const std::string& name) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  if (auto it = r.slots.find(name); it != r.slots.end()) {
    if (!it->second.server || !it->second.server->console) return std::nullopt;
    return ServerConsole{it->second.start, it->second.server->console, false};
  }
  if (auto it = r.ended.find(name); it != r.ended.end()) return ServerConsole{it->second.start, it->second.console, true};
  return std::nullopt;
}

void forget_ended_console(const std::string& name, StartId start) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  auto it = r.ended.find(name);
  if (it != r.ended.end() && it->second.start == start) r.ended.erase(it);
}

void forget_kept_console(const std::string& name) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  r.ended.erase(name);
}

void write_online_if_current(const std::string& name, StartId start) {
  std::lock_guard status_guard(status_mutex());
  {
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    auto it = r.slots.find(name);
    if (it == r.slots.end() || it->second.start != start || !it->second.server || it->second.stopping) return;
  }
  core::set_server_status(name, "online");
}

void write_offline_unless_held(const std::string& name) {
  std::lock_guard status_guard(status_mutex());
  if (held_state(name) == HeldState::running) return;
  core::set_server_status(name, "offline");
}

LogCursor log_cursor(const std::string& name) {
  Cursors& c = cursors();
  std::lock_guard guard(c.mutex);
  auto it = c.cursors.find(name);
  return it == c.cursors.end() ? LogCursor{} : it->second;
}

void set_log_cursor(const std::string& name, LogCursor cursor) {
  Cursors& c = cursors();
  std::lock_guard guard(c.mutex);
  c.cursors[name] = cursor;
}

}  // namespace zelvin::process
