#pragma once
// Running a runtime installer that Zelvin downloaded: no window, the application's output
// streams, and Waits::installer_time_limit, after which it is ended with what it started.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"

namespace zelvin::steam {

struct InstallerEnd {
  int exit_code = -1;
  bool timed_out = false;
};

// The system's description when the installer can't be started.
Result<InstallerEnd> run_installer(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   const std::filesystem::path& working_dir = {});

// Removes an installer's file or folder, quietly. A program that has just ended may hold its
// file or working folder a moment longer on Windows: the removal is tried again for a
// short while.
void remove_installer_files(const std::filesystem::path& path);

// "{n} minute(s)" of the installer time limit, for the texts that tell of it.
std::string installer_limit_text();

// A runtime whose installer asks for a restart of Windows is in place but not yet usable
// by everything.
struct RuntimeReady {
  bool reboot_needed = false;
};

}  // namespace zelvin::steam
