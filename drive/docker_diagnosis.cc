#include "drive/docker_diagnosis.h"

#include <optional>
#include <string_view>

#include "drive/limited_run.h"
#include "drive/windows_features.h"
#include "platform/text.h"

namespace zelvin::drive {
namespace {

constexpr const char* WSL_READY_YET_FAILED =
    "Docker Desktop a échoué à démarrer pour une raison inconnue malgré une configuration correcte (virtualisation + "
    "WSL2 OK). Essaie d'ouvrir Docker Desktop manuellement pour voir le message d'erreur exact, ou redémarre le PC puis "
    "relance.";
constexpr const char* WSL_NOT_READY =
    "La virtualisation est activée dans le BIOS, mais WSL2 n'est pas prêt sur ce PC. Ouvre une invite de commande en "
    "administrateur et tape : wsl --install puis redémarre Windows et relance la création du serveur.";
constexpr const char* WSL_UNVERIFIED =
    "La virtualisation est activée dans le BIOS, mais Zelvin n'a pas pu vérifier WSL2 sur ce PC (il faut les droits "
    "administrateur). Ouvre une invite de commande en administrateur et tape : wsl --install puis redémarre Windows et "
    "relance la création du serveur.";
constexpr const char* WSL_CHECK_UNANSWERED =
    "La virtualisation est activée dans le BIOS, mais Zelvin n'a pas pu vérifier WSL2 sur ce PC (l'outil de "
    "vérification de Windows, dism, n'a pas répondu à temps). Ouvre une invite de commande en administrateur et tape : "
    "wsl --install puis redémarre Windows et relance la création du serveur.";
constexpr const char* VIRTUALISATION_OFF =
    "La virtualisation matérielle (VT-x / AMD-V) est désactivée dans le BIOS/UEFI de ce PC. Docker Desktop ne peut pas "
    "fonctionner sans elle.\n"
    "\n"
    "Comment l'activer :\n"
    "1. Redémarre le PC et entre dans le BIOS/UEFI (touche Suppr, F2, F10 ou Échap selon la carte mère, juste après "
    "l'allumage)\n"
    "2. Cherche une option \"Intel VT-x\", \"Intel Virtualization Technology\", \"AMD-V\" ou \"SVM Mode\" (souvent dans "
    "CPU Configuration ou Advanced)\n"
    "3. Active-la, sauvegarde (F10) et redémarre Windows\n"
    "4. Relance la création du serveur Nextcloud — Zelvin réessaiera automatiquement";
constexpr const char* UNKNOWN_CAUSE =
    "Docker Desktop n'a pas pu démarrer — virtualisation introuvable. Vérifie dans le BIOS/UEFI que la virtualisation "
    "(Intel VT-x / AMD-V) est activée, puis assure-toi que WSL2 est installé (invite de commande admin : wsl --install), "
    "redémarre le PC et relance.";

bool has(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

// What one lower-cased systeminfo line says of hardware virtualisation, if anything. A
// running hypervisor replaces the firmware line and means virtualisation works. The French
// labels are matched on their unaccented words: piped, systeminfo writes the console's code
// page, whose accented letters don't decode as UTF-8.
std::optional<bool> virtualisation_on(std::string_view line) {
  if (has(line, "a hypervisor has been detected") || has(line, "un hyperviseur a ")) return true;
  const bool firmware_line = has(line, "virtualization enabled in firmware") ||
                             (has(line, "virtualisation") && has(line, "microprogramme"));
  if (!firmware_line) return std::nullopt;
  const std::size_t colon = line.rfind(':');
  const std::string_view value = colon == std::string_view::npos ? line : line.substr(colon + 1);
  if (has(value, "yes") || has(value, "oui")) return true;
  if (has(value, "no")) return false;  // "no" and "non"
  return std::nullopt;
}

}  // namespace

std::string diagnose_docker_failure() {
  ProgramAnswer systeminfo = run_limited({"systeminfo", {}, {}, {}, core::environment().docker.probe_limit});
  if (!systeminfo.finished()) return UNKNOWN_CAUSE;

  const std::string text = systeminfo.lower_output();
  for (std::string_view line : platform::split_lines(text)) {
    const std::optional<bool> on = virtualisation_on(line);
    if (!on) continue;
    if (!*on) return VIRTUALISATION_OFF;
    switch (wsl2_ready()) {
      case Check::yes:
        return WSL_READY_YET_FAILED;
      case Check::no:
        return WSL_NOT_READY;
      case Check::unknown:
        return WSL_UNVERIFIED;
      case Check::no_answer:
        return WSL_CHECK_UNANSWERED;
    }
  }
  return UNKNOWN_CAUSE;
}

}  // namespace zelvin::drive
