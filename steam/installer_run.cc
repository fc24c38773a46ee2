#include "steam/installer_run.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "core/environment.h"
#include "core/install_children.h"
#include "core/server_paths.h"
#include "platform/process.h"

namespace zelvin::steam {
namespace fs = std::filesystem;

Result<InstallerEnd> run_installer(const fs::path& program, const std::vector<std::string>& args,
                                   const fs::path& working_dir) {
  // A downloaded file carries no permission to run where the system keeps one.
  std::error_code ec;
  fs::permissions(program, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add, ec);

  platform::ProcessRequest request;
  request.program = core::path_text(program);
  request.args = args;
  request.working_dir = working_dir;
  request.stdin_mode = platform::Stream::Null;
  request.stdout_mode = platform::Stream::Inherit;
  request.stderr_mode = platform::Stream::Inherit;
  request.time_limit = core::environment().waits.installer_time_limit;
  core::for_install(request);
  Result<platform::RunOutput> run = platform::run_to_completion(request);
  if (!run) return fail(run.error());
  return InstallerEnd{run->status.code, run->timed_out};
}

void remove_installer_files(const fs::path& path) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (!ec || !fs::exists(path, ec)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

std::string installer_limit_text() {
  const auto limit = core::environment().waits.installer_time_limit;
  return std::to_string(std::chrono::duration_cast<std::chrono::minutes>(limit).count()) + " minute(s)";
}

}  // namespace zelvin::steam
