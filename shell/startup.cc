#include "shell/startup.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "app/cut_leftovers.h"
#include "app/dispatcher.h"
#include "core/environment.h"
#include "core/http.h"
#include "core/install_children.h"
#include "platform/single_instance.h"
#include "process/running_servers.h"
#include "process/server_control.h"
#include "shell/named_thread.h"

namespace zelvin::shell {
namespace {

constexpr std::size_t CONTEXT_STACK_BYTES = 8 * 1024 * 1024;

[[noreturn]] void fail_startup(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::exit(STARTUP_FAILURE_EXIT);
}

}  // namespace

AppContext context_thread(std::span<const EmbeddedFile> page_files, std::string_view transport) {
  return generated_context(page_files, transport);
}

void run_with(const StartupHooks& hooks) {
  process::init_registries();
  // Before the window, so before any command can write or download. What waits on Java's
  // answer goes on beside the window, which opens at once.
  (void)app::put_right_what_a_kill_left();

  AppBuilder builder;
  builder.plugin_opener(true);
  builder.command_handler(hooks.handler ? hooks.handler : CommandHandler(app::start_command_task));

  std::optional<AppContext> context;
  std::string context_error = "unknown error";
  const Result<void> started = run_on_named_thread("create-context", CONTEXT_STACK_BYTES, [&] {
    try {
      context = context_thread(embedded_page_files(), backend_transport());
    } catch (const std::exception& e) {
      context_error = e.what();
    }
  });
  if (!started) fail_startup("unable to create thread with 8MiB stack");
  if (!context) fail_startup("failed to create the generated application context: " + context_error);

  Result<App> app = builder.build(std::move(*context));
  if (!app) fail_startup("Erreur lancement application " + std::string(backend_name()) + ": " + app.error());
  if (hooks.opened) hooks.opened(*app);
  app->run();
  // Nothing may run on unseen once the window is gone: installs under way end, and the
  // servers are stopped before the program ends.
  core::end_installs();
  process::stop_all_servers();
}

void run() {
  // One Zelvin per PC: a second start shows the first one's window, or says that Zelvin is
  // open in another session, and ends before it reads or writes anything of the root folder.
  const core::Environment& env = core::environment();
  switch (platform::claim_single_instance(env.root, env.instance_lock_folders)) {
    case platform::InstanceClaim::claimed:
      break;
    case platform::InstanceClaim::held_here:
      show_running_window();
      return;
    case platform::InstanceClaim::held_elsewhere:
      tell_open_in_another_session();
      return;
  }
  run_with({});
}

void app_main() { run(); }

void end_process() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace zelvin::shell
