// ARK runs its start.bat, rebuilt from the record at every start so that the settings saved
// since are in it. Without a console window of its own the server runs in the background
// and its console is fed from its log file.
#include "core/file_io.h"
#include "process/console_threads.h"
#include "process/launch_recipes.h"
#include "steam/ark_start_script.h"

namespace zelvin::process {

Result<LaunchPlan> launch_ark(const StartRequest& request) {
  const Result<std::string> script =
      steam::ark_start_bat(*request.meta, steam::find_ark_server_exe(request.folder), request.show_cmd);
  if (!script) return fail(script.error());
  if (Result<void> written = core::write_batch_file(request.folder / "start.bat", *script); !written) {
    return fail("Erreur écriture start.bat: " + written.error());
  }

  LaunchPlan plan = start_bat_plan(request);
  if (!request.show_cmd) {
    LogFileConsole console;
    console.log_file = request.folder / "ShooterGame" / "Saved" / "Logs" / "ShooterGame.log";
    console.notice_lines = {
        "[Zelvin] ARK démarré en arrière-plan \u2014 logs lus depuis ShooterGame/Saved/Logs/ShooterGame.log",
        "[Zelvin] Attente de la création du fichier log ARK...",
    };
    // What the log holds now is the previous run's.
    const LogFilePosition before = log_file_end(console.log_file);
    console.file_before_start = before.file;
    console.offset_before_start = before.offset;
    plan.log_file_console = std::move(console);
  }
  return plan;
}

}  // namespace zelvin::process
