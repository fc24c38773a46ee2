#pragma once
// One SteamCMD run: the process, a reader per output stream and the thread that turns its
// lines into progress, with the watchdog that ends a run gone silent.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace zelvin::steam {

struct AttemptEnd {
  int exit_code = -1;
  bool went_silent = false;  // ended by the watchdog
};

// "Erreur lancement SteamCMD: {}" when SteamCMD can't be started. Once SteamCMD has ended,
// every process it started and left running is ended too.
Result<AttemptEnd> run_steamcmd_attempt(const std::filesystem::path& install_folder, const std::string& label,
                                        std::uint32_t app_id, std::uint64_t attempt);

}  // namespace zelvin::steam
