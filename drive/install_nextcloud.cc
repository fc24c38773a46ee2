#include "drive/install_nextcloud.h"

#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/app_settings.h"
#include "core/environment.h"
#include "core/file_io.h"
#include "core/install_progress.h"
#include "core/record_fields.h"
#include "core/server_meta.h"
#include "drive/compose_file.h"
#include "drive/compose_project.h"
#include "drive/docker_engine.h"
#include "drive/docker_exe.h"
#include "drive/limited_run.h"
#include "drive/other_drives.h"
#include "platform/process.h"

namespace zelvin::drive {
namespace fs = std::filesystem;

namespace {

std::string docker_download_url() { return core::environment().services.docker_download + "/products/docker-desktop/"; }

// The address without its scheme, a leading "www." or a final '/'.
std::string short_address(std::string_view url) {
  if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  if (url.starts_with("www.")) url.remove_prefix(4);
  if (url.ends_with('/')) url.remove_suffix(1);
  return std::string(url);
}

// The download page in the default browser, through cmd's `start` (its empty argument is
// the window title); not waited for, a failure passed over.
void open_docker_download_page() {
  platform::ProcessRequest request;
  request.program = "cmd";
  request.args = {"/c", "start", "", docker_download_url()};
  request.stdin_mode = request.stdout_mode = request.stderr_mode = platform::Stream::Null;
  request.window = platform::Window::hidden;
  (void)platform::start_process(request);
}

Result<void> record_compose_project(const fs::path& folder, const std::string& project) {
  core::MetaEditResult edited = core::edit_meta(folder, [&](json& record) {
    if (!record.is_object()) return false;
    record[COMPOSE_PROJECT_KEY] = project;
    return true;
  });
  switch (edited.status) {
    case core::MetaEditStatus::Written:
      return {};
    case core::MetaEditStatus::Unchanged:
      return fail("Erreur écriture zelvin.json: enregistrement du Drive illisible");
    case core::MetaEditStatus::ReadFailed:
      return fail("Erreur écriture zelvin.json: " + edited.read_failure.detail);
    case core::MetaEditStatus::WriteFailed:
      return fail("Erreur écriture zelvin.json: " + edited.write_error);
  }
  return {};
}

Result<void> make_folder(const fs::path& path, const char* failure) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return fail(failure + ec.message());
  return {};
}

Result<void> compose_up(const fs::path& docker, const fs::path& folder) {
  const core::Millis limit = core::environment().docker.compose_up_limit;
  const ProgramAnswer up = run_limited(compose_call(docker, folder, {"up", "-d"}, limit));
  switch (up.outcome) {
    case ProgramAnswer::Outcome::not_started:
      return fail("Erreur lancement docker compose: " + up.error);
    case ProgramAnswer::Outcome::timed_out:
      return fail(no_answer_text("docker compose up", limit) +
                  " Vérifie ta connexion internet et que Docker Desktop est bien démarré, puis relance.");
    case ProgramAnswer::Outcome::finished:
      break;
  }
  if (up.exit_code != 0) {
    return fail("docker compose a échoué (code " + std::to_string(up.exit_code) +
                "). Vérifie que Docker Desktop est bien démarré.");
  }
  return {};
}

}  // namespace

Result<void> install_nextcloud(const json& config, const fs::path& folder) {
  const std::string admin_user = core::text_or(config, "admin_user", "admin");
  const std::string admin_password = core::text_or(config, "admin_password", core::default_admin_password());
  const std::string name = core::text_or(config, "name", "ZelvinDrive");
  Result<std::string> compose_text = compose_yaml(name, admin_user, admin_password);
  if (!compose_text) return fail(compose_text.error());
  if (Result<void> alone = refuse_second_drive(folder); !alone) return alone;

  core::write_install_progress(folder, 5, "Vérification de Docker Desktop...");
  if (!docker_desktop_installed()) {
    open_docker_download_page();
    return fail("Docker Desktop not found. Browser opened: " + short_address(docker_download_url()) +
                " - Install Docker Desktop, launch it, wait for the whale icon in the taskbar, then recreate the Drive "
                "server in Zelvin.");
  }

  core::write_install_progress(folder, 10, "Docker détecté — démarrage du moteur");
  core::write_install_progress(folder, 20, "Démarrage du moteur Docker (peut prendre 1-2 min la première fois)...");
  if (Result<fs::path> engine = ensure_docker_engine(); !engine) {
    return fail(engine.error() +
                " — Ouvre Docker Desktop depuis le Menu Demarrer, attends l icone baleine dans la barre des taches, puis "
                "relance.");
  }

  core::write_install_progress(folder, 40, "✓ Docker prêt");
  core::write_install_progress(folder, 60, "Génération de la configuration Nextcloud...");
  if (Result<void> made = make_folder(folder / "data", "Erreur dossier data: "); !made) return made;
  if (Result<void> made = make_folder(folder / "db", "Erreur dossier db: "); !made) return made;
  if (Result<void> written = core::write_file_text(folder / COMPOSE_FILE, *compose_text); !written) {
    return fail("Erreur docker-compose.yml: " + written.error());
  }
  if (Result<void> recorded = record_compose_project(folder, compose_project_for(name)); !recorded) return recorded;

  core::write_install_progress(folder, 70, "Téléchargement de l'image Nextcloud (~500 Mo, première fois)...");
  const auto docker = find_docker_exe();
  if (!docker) return fail("docker.exe introuvable.");
  if (Result<void> up = compose_up(*docker, folder); !up) return up;

  core::write_install_progress(folder, 95, "Initialisation de Nextcloud (premier démarrage ~30-60s)...");
  std::this_thread::sleep_for(core::environment().docker.first_start_pause);
  core::write_install_progress(folder, 100, "✓ Drive familial prêt !");
  std::error_code ec;
  fs::remove(folder / core::PROGRESS_FILE, ec);
  return {};
}

}  // namespace zelvin::drive
