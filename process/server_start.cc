#include <atomic>
#include <system_error>
#include <variant>

#include "core/game.h"
#include "core/name_claims.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "core/record_fields.h"
#include "platform/detached_thread.h"
#include "process/console_threads.h"
#include "process/drive_control.h"
#include "process/launch_recipes.h"
#include "process/running_servers.h"
#include "process/server_control.h"

namespace zelvin::process {

namespace {

// Lets the name go again unless the start got as far as its registry entry.
class Reservation {
 public:
  Reservation(std::string name, StartId start) : name_(std::move(name)), start_(start) {}
  ~Reservation() {
    if (!kept_) cancel_reservation(name_, start_);
  }
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;
  void keep() { kept_ = true; }

 private:
  std::string name_;
  StartId start_;
  bool kept_ = false;
};

// A deletion or a rename holds the name while the server's folder goes or moves.
std::optional<std::string> folder_held_text(const std::string& name) {
  const std::optional<core::NameWork> work = core::name_claim(name);
  if (!work || *work == core::NameWork::creation) return std::nullopt;
  return core::claimed_name_text(name, *work);
}

// The start's answer when the folder is being deleted or moved, or went already.
std::optional<std::string> folder_gone_text(const std::string& name, const std::filesystem::path& folder) {
  if (std::optional<std::string> held = folder_held_text(name)) return held;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return core::server_not_found_text(name);
  return std::nullopt;
}

}  // namespace

Result<json> start_server(const std::string& name, bool show_cmd) {
  const Result<std::filesystem::path> named = core::server_folder(name);
  if (!named) return fail(named.error());
  init_registries();
  if (std::optional<std::string> held = folder_held_text(name)) return fail(*held);

  HeldState held_by = HeldState::free;
  const std::optional<StartId> start = reserve_server_name(name, &held_by);
  if (!start && held_by == HeldState::stopping) return fail(stop_under_way_text(name));
  if (!start) return fail("Le serveur \"" + name + "\" est déjà démarré.");
  Reservation reservation(name, *start);

  const std::filesystem::path& folder = *named;
  core::MetaRead read = core::read_meta(folder);
  if (const auto* failure = std::get_if<core::MetaReadFailure>(&read)) {
    if (failure->problem == core::MetaProblem::Invalid) return fail("Erreur lecture config: " + failure->detail);
    return fail(core::server_not_found_text(name));
  }
  const json& meta = std::get<json>(read);

  StartRequest request;
  request.name = name;
  request.folder = folder;
  request.game = core::record_game(meta);
  request.version = core::text_or(meta, "version", core::DEFAULT_VERSION);
  request.server_type = core::text_or(meta, "server_type", core::DEFAULT_SERVER_TYPE);
  request.ram = core::ram_gb(meta);
  request.meta = &meta;
  request.show_cmd = show_cmd;

  const LaunchRecipe recipe = launch_recipe_for(request.game);
  if (recipe == nullptr) return start_drive(name, folder, [&] { return folder_gone_text(name, folder); });
  Result<LaunchPlan> plan = recipe(request);
  if (!plan) return fail(plan.error());

  platform::ProcessRequest launch;
  launch.program = plan->program;
  launch.args = plan->args;
  launch.working_dir = folder;
  launch.ends_with_this_process = true;
  if (show_cmd) {
    launch.stdin_mode = launch.stdout_mode = launch.stderr_mode = platform::Stream::Inherit;
    launch.window = platform::Window::new_console;
  } else {
    launch.stdin_mode = launch.stdout_mode = launch.stderr_mode = platform::Stream::Pipe;
  }
  Result<platform::Child> child = platform::start_process(launch);
  if (!child) return fail("Erreur lancement serveur: " + child.error());

  RunningServer entry;
  entry.pid = child->pid();
  entry.start = *start;
  entry.stop_grace = plan->stop_grace;
  entry.console = std::make_shared<ConsoleBuffer>();
  if (std::optional<platform::PipeWriter> input = child->take_stdin()) {
    entry.input = std::make_shared<ConsoleInput>(std::move(*input));
  }
  if (std::optional<platform::PipeReader> output = child->take_stdout()) {
    platform::run_detached(&console_capture_thread, ConsoleFeed(entry.console), std::move(*output));
  }
  if (std::optional<platform::PipeReader> errors = child->take_stderr()) {
    platform::run_detached(&console_capture_thread, ConsoleFeed(entry.console), std::move(*errors));
  }
  entry.process = std::make_shared<ServerProcess>(std::move(*child));

  set_log_cursor(name, LogCursor{*start, 0});

  const std::uint32_t pid = entry.pid;
  const std::shared_ptr<ConsoleBuffer> console = entry.console;
  const std::shared_ptr<ServerProcess> process = entry.process;
  enter_running_server(name, std::move(entry));
  reservation.keep();

  if (plan->log_file_console && !show_cmd) {
    console->push_all(plan->log_file_console->notice_lines);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const LogFilePosition from{plan->log_file_console->file_before_start, plan->log_file_console->offset_before_start};
    platform::run_detached(&log_file_tail_thread, plan->log_file_console->log_file, from, stop, ConsoleFeed(console));
    platform::run_detached(&log_file_exit_watcher_thread, process, name, *start, stop);
  } else {
    platform::run_detached(&exit_watcher_thread, process, name, *start);
  }

  // A deletion or rename that began while this start was under way may have found no
  // server to stop: the server goes down again rather than run on in a folder that goes
  // or moves.
  if (std::optional<std::string> held = folder_held_text(name)) {
    if (std::optional<RunningServer> own = take_running_server_of(name, *start)) {
      if (own->input) own->input->close();
      own->process->end_tree();
      (void)own->process->wait_for_end(own->stop_grace);
    }
    return fail(*held);
  }

  write_online_if_current(name, *start);
  return json("Serveur \"" + name + "\" démarré (PID: " + std::to_string(pid) + ").");
}

}  // namespace zelvin::process
