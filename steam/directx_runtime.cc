// The legacy DirectX runtime (the d3dx libraries of June 2010), remembered in a marker file.
#include <mutex>
#include <system_error>

#include "core/environment.h"
#include "core/file_io.h"
#include "core/http.h"
#include "core/server_paths.h"
#include "platform/text.h"
#include "steam/installer_run.h"
#include "steam/runtime_prerequisites.h"

namespace zelvin::steam {
namespace fs = std::filesystem;

namespace {

struct Paths {
  fs::path marker = core::environment().root / "dx_installed.marker";
  fs::path package = core::environment().root / "directx_redist.exe";
  fs::path unpacked = core::environment().root / "directx_redist";
  fs::path setup = unpacked / "DXSETUP.exe";
};

bool libraries_present() {
  const fs::path& folder = core::environment().system_dll_folder;
  if (folder.empty()) return false;
  for (const char* library : {"d3dx9_43.dll", "d3dx11_43.dll", "d3dx10_43.dll"}) {
    std::error_code ec;
    if (!fs::exists(folder / library, ec)) return false;
  }
  return true;
}

bool is_there(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

void write_marker(const Paths& paths, const char* word) { (void)core::write_file_text(paths.marker, word); }

bool setup_succeeded(int code) { return dxsetup_verdict(code) != InstallerVerdict::failure; }

std::string timed_out_text() {
  return "l'installation DirectX ne s'est pas terminée en " + installer_limit_text() + " : arrêtée.";
}

// After a setup that reported success: done only once the libraries are really there.
Result<RuntimeReady> confirm_setup(const Paths& paths, int code) {
  if (!libraries_present()) {
    return fail("DXSETUP a terminé, mais les bibliothèques d3dx restent introuvables. Lance Zelvin en tant "
                "qu'administrateur.");
  }
  write_marker(paths, "ok");
  return RuntimeReady{dxsetup_verdict(code) == InstallerVerdict::success_after_reboot};
}

std::mutex& directx_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

InstallerVerdict dxsetup_verdict(int exit_code) {
  switch (exit_code) {
    case 0:
    case 1603:
      return InstallerVerdict::success;
    case 3010:
      return InstallerVerdict::success_after_reboot;
    default:
      return InstallerVerdict::failure;
  }
}

Result<RuntimeReady> ensure_directx() {
  std::lock_guard lock(directx_lock());
  const Paths paths;

  if (is_there(paths.marker)) {
    core::FileText marker = core::read_file_text(paths.marker);
    const std::string_view word =
        marker.outcome == core::FileText::Outcome::Read && platform::is_valid_utf8(marker.text)
            ? platform::trim_unicode(marker.text)
            : std::string_view();
    if (word == "ok" || word == "ok_already_present") return RuntimeReady{};
    remove_installer_files(paths.marker);
  }

  if (libraries_present()) {
    write_marker(paths, "ok_already_present");
    return RuntimeReady{};
  }

  // A setup left unpacked by an earlier run.
  if (is_there(paths.setup)) {
    Result<InstallerEnd> ran = run_installer(paths.setup, {"/silent"}, paths.unpacked);
    remove_installer_files(paths.unpacked);
    if (ran && ran->timed_out) return fail(timed_out_text());
    if (ran && setup_succeeded(ran->exit_code)) return confirm_setup(paths, ran->exit_code);
  }

  if (!is_there(paths.package)) {
    if (Result<void> got = core::download_file(core::environment().services.directx + DIRECTX_REDIST_PATH, paths.package);
        !got) {
      write_marker(paths, "failed_no_network");
      return fail("DirectX: impossible de télécharger le package (" + got.error() +
                  "). Si PalServer.exe refuse de démarrer, installe DirectX manuellement.");
    }
  }

  std::error_code ec;
  const std::uintmax_t size = fs::file_size(paths.package, ec);
  if (ec || size < DIRECTX_MIN_PACKAGE_BYTES) {
    remove_installer_files(paths.package);
    write_marker(paths, "failed_incomplete");
    return fail("Package DirectX incomplet — DirectX ignoré pour cette installation.");
  }

  fs::create_directories(paths.unpacked, ec);
  if (ec) return fail("Erreur dossier DirectX: " + ec.message());
  const Result<InstallerEnd> unpacked =
      run_installer(paths.package, {"/Q", "/T:" + platform::decode_utf8_lossy(core::path_text(paths.unpacked))});
  remove_installer_files(paths.package);
  if (unpacked && unpacked->timed_out) {
    remove_installer_files(paths.unpacked);
    return fail(timed_out_text());
  }

  if (!is_there(paths.setup)) {
    remove_installer_files(paths.unpacked);
    write_marker(paths, "skipped");
    return fail("DirectX legacy runtime non installé.");
  }
  Result<InstallerEnd> ran = run_installer(paths.setup, {"/silent"}, paths.unpacked);
  remove_installer_files(paths.unpacked);
  if (!ran) {
    write_marker(paths, "skipped");
    return fail("DirectX legacy runtime non installé.");
  }
  if (ran->timed_out) return fail(timed_out_text());
  if (setup_succeeded(ran->exit_code)) return confirm_setup(paths, ran->exit_code);
  write_marker(paths, "failed_uac");
  return fail("DXSETUP a retourné le code " + std::to_string(ran->exit_code) +
              ". Lance Zelvin en tant qu'administrateur.");
}

}  // namespace zelvin::steam
