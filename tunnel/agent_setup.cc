#include "tunnel/agent_setup.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "core/environment.h"
#include "core/file_io.h"
#include "core/http.h"
#include "core/server_paths.h"
#include "platform/process.h"
#include "platform/system.h"
#include "tunnel/agent_paths.h"
#include "tunnel/agent_processes.h"
#include "tunnel/agent_secret.h"
#include "tunnel/claim_channel.h"
#include "tunnel/claim_link.h"
#include "tunnel/claim_readers.h"
#include "tunnel/service_urls.h"

namespace zelvin::tunnel {
namespace {

Result<void> fetch_agent() {
  std::error_code error;
  std::filesystem::create_directories(playit_dir(), error);
  if (error) return fail("Erreur dossier playit: " + error.message());
  if (Result<void> fetched = core::download_file(agent_download_url(), playit_exe_path()); !fetched) {
    return fail(std::string("Erreur téléchargement ") + TUNNEL_SERVICE_NAME + ": " + fetched.error());
  }
  return {};
}

platform::ProcessRequest agent_request() {
  platform::ProcessRequest request;
  request.program = core::path_text(playit_exe_path());
  request.working_dir = playit_dir();
  request.stdin_mode = platform::Stream::Inherit;
  return request;
}

// The configured agent runs on by itself, unwatched.
Result<std::string> restart_configured_agent(bool show_cmd) {
  platform::ProcessRequest request = agent_request();
  request.stdout_mode = platform::Stream::Inherit;
  request.stderr_mode = platform::Stream::Inherit;
  request.window = show_cmd ? platform::Window::new_console : platform::Window::hidden;
  if (auto started = platform::start_process(request); !started) {
    return fail("Erreur lancement agent playit: " + started.error());
  }
  std::this_thread::sleep_for(core::environment().waits.playit_start_settle);
  return std::string("started");
}

// A console of its own, titled, in which the agent runs interactively and which stays
// open after it ends.
Result<std::string> open_configuration_console() {
  platform::ProcessRequest request;
  request.program = "cmd";
  request.args = {"/C", "start", std::string(TUNNEL_SERVICE_NAME) + " - Zelvin (Configuration)", "cmd", "/K",
                  core::path_text(playit_exe_path())};
  request.working_dir = playit_dir();
  request.stdin_mode = platform::Stream::Inherit;
  request.stdout_mode = platform::Stream::Inherit;
  request.stderr_mode = platform::Stream::Inherit;
  if (auto started = platform::start_process(request); !started) return fail("Erreur lancement playit: " + started.error());
  return std::string("first_time");
}

Result<std::string> run_first_claim() {
  platform::ProcessRequest request = agent_request();
  request.stdout_mode = platform::Stream::Pipe;
  request.stderr_mode = platform::Stream::Pipe;
  auto started = platform::start_process(request);
  if (!started) return fail("Erreur lancement playit: " + started.error());
  platform::Child agent = std::move(started).value();

  auto channel = std::make_shared<ClaimChannel>(2);
  auto read = [&](std::optional<platform::PipeReader> pipe) {
    if (pipe) start_claim_reader(std::move(*pipe), channel);
    else channel->close_sender();
  };
  read(agent.take_stdout());
  read(agent.take_stderr());
  const std::optional<std::string> caught = channel->wait_first(core::environment().waits.playit_claim_wait);

  if (!caught) {
    agent.end_tree();
    return open_configuration_console();
  }
  // The agent goes on running hidden while the user claims it; its readers drain it.
  const std::string link = clean_claim_link(*caught);
  if (is_openable_link(link)) (void)platform::open_with_default_handler(link);
  (void)core::write_file_text(claim_record_path(), link);
  return "claim:" + link;
}

}  // namespace

Result<std::string> setup_playit(bool show_cmd) {
  // The page asks before every server start: overlapping calls would start agents that
  // end one another.
  static std::mutex one_setup;
  std::lock_guard lock(one_setup);

  if (!agent_present()) {
    if (Result<void> fetched = fetch_agent(); !fetched) return fail(fetched.error());
  }
  const bool configured = read_agent_secret().has_value();

  end_running_agents();
  std::this_thread::sleep_for(core::environment().waits.playit_restart_pause);
  if (configured) return restart_configured_agent(show_cmd);
  return run_first_claim();
}

}  // namespace zelvin::tunnel
