#include <mutex>
#include <system_error>
#include <thread>

#include "core/environment.h"
#include "core/install_progress.h"
#include "steam/steamcmd.h"
#include "steam/steamcmd_attempt.h"
#include "steam/steamcmd_progress.h"

namespace zelvin::steam {
namespace fs = std::filesystem;

namespace {

// SteamCMD keeps its own state in its folder: two runs at once would fight over it, and
// two first uses would download the same archive.
std::mutex& steamcmd_lock() {
  static std::mutex lock;
  return lock;
}

// SteamCMD updates itself on a first run and then often ends with one of these.
bool is_self_update_code(int code) { return code == 7 || code == 8; }

std::string silence_text() {
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(core::environment().waits.steamcmd_silence_limit);
  return "SteamCMD n'a plus rien affiché depuis " + std::to_string(minutes.count()) +
         " minute(s) : installation arrêtée. Vérifie ta connexion internet puis réessaie.";
}

}  // namespace

Result<void> steamcmd_app_update(const fs::path& install_folder, const std::string& label, std::uint32_t app_id) {
  std::unique_lock lock(steamcmd_lock(), std::try_to_lock);
  if (!lock.owns_lock()) {
    core::write_install_progress(install_folder, 15, "En attente d'une autre installation SteamCMD...");
    lock.lock();
  }

  if (Result<void> fetched = ensure_steamcmd(); !fetched) return fetched;

  std::error_code ec;
  fs::create_directories(install_folder, ec);
  if (ec) return fail("Erreur dossier install: " + ec.message());

  int last_code = 0;
  for (std::uint64_t attempt = 1; attempt <= STEAMCMD_MAX_ATTEMPTS; ++attempt) {
    if (attempt >= 2) {
      core::write_install_progress(install_folder, 15,
                                   "⟳ Tentative " + std::to_string(attempt) + "/" +
                                       std::to_string(STEAMCMD_MAX_ATTEMPTS) + " (SteamCMD code " +
                                       std::to_string(last_code) + ", normal au 1er lancement)...");
      std::this_thread::sleep_for(core::environment().waits.steamcmd_retry_pause);
    } else {
      // SteamCMD is there and about to run: what the install said before (a wait, the
      // fetch of SteamCMD) is over, and a SteamCMD that prints nothing for long still shows
      // what is under way.
      core::write_install_progress(install_folder, STEAMCMD_FIRST_STEP, steamcmd_initialising_text(attempt));
    }
    Result<AttemptEnd> ended = run_steamcmd_attempt(install_folder, label, app_id, attempt);
    if (!ended) return fail(ended.error());
    if (ended->went_silent) return fail(silence_text());
    if (ended->exit_code == 0) return {};
    last_code = ended->exit_code;
    if (!is_self_update_code(last_code) || attempt == STEAMCMD_MAX_ATTEMPTS) {
      return fail("SteamCMD a échoué après " + std::to_string(attempt) + " tentative(s) (code " +
                  std::to_string(last_code) + "). Vérifie ta connexion internet.");
    }
  }
  return {};
}

}  // namespace zelvin::steam
