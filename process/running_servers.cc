#include "process/running_servers.h"

#include <map>

#include "core/server_meta.h"

namespace zelvin::process {

namespace {

// A held name: a start in progress (no server yet) or a running server.
struct Slot {
  StartId start = 0;
  std::optional<RunningServer> server;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, Slot> slots;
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
  turn_cv_.wait(lock, [this] { return !writing_ || closing_; });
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

std::vector<std::string> running_server_names(bool started_only) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  std::vector<std::string> names;
  names.reserve(r.slots.size());
  for (const auto& [name, slot] : r.slots) {
    if (!started_only || slot.server) names.push_back(name);
  }
  return names;
}

bool is_running(const std::string& name) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  return r.slots.count(name) != 0;
}

void init_registries() {
  (void)registry();
  (void)cursors();
  (void)status_mutex();
}

std::optional<StartId> reserve_server_name(const std::string& name) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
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
  if (it != r.slots.end() && it->second.start == start && !it->second.server) r.slots.erase(it);
}

void enter_running_server(const std::string& name, RunningServer server) {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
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

std::optional<RunningServer> take_locked(Registry& r, const std::string& name, const StartId* start) {
  auto it = r.slots.find(name);
  if (it == r.slots.end() || !it->second.server) return std::nullopt;
  if (start && it->second.start != *start) return std::nullopt;
  std::optional<RunningServer> server = std::move(it->second.server);
  r.slots.erase(it);
  return server;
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

void write_online_if_current(const std::string& name, StartId start) {
  std::lock_guard status_guard(status_mutex());
  {
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    auto it = r.slots.find(name);
    if (it == r.slots.end() || it->second.start != start || !it->second.server) return;
  }
  core::set_server_status(name, "online");
}

void write_offline_unless_held(const std::string& name) {
  std::lock_guard status_guard(status_mutex());
  if (is_running(name)) return;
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
