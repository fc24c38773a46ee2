#include "steam/steamcmd_progress.h"

#include <algorithm>

namespace zelvin::steam {
namespace {

std::string lower_ascii(std::string_view line) {
  std::string out(line);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool has(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace

std::string steamcmd_initialising_text(std::uint64_t attempt) {
  return "⚙ Initialisation SteamCMD (tentative " + std::to_string(attempt) + ")...";
}

std::vector<ProgressRecord> SteamcmdProgress::on_line(std::string_view line) {
  std::vector<ProgressRecord> out;
  const std::string text = lower_ascii(line);
  ++lines_;
  const std::string downloading = "⬇ Téléchargement " + label_ + " en cours...";
  bool finished = false;
  if (has(text, "downloading") || (has(text, "update state") && has(text, "0x5"))) {
    step_ = std::max<std::uint8_t>(step_, 20);
    out.push_back({step_, downloading});
  } else if (has(text, "0x61") || has(text, "committing")) {
    step_ = std::max<std::uint8_t>(step_, 75);
    out.push_back({step_, "📦 Installation des fichiers..."});
  } else if (has(text, "validating") || has(text, "0x81")) {
    step_ = std::max<std::uint8_t>(step_, 80);
    out.push_back({step_, "✔ Vérification des fichiers..."});
  } else if (has(text, "success") || has(text, "fully installed")) {
    step_ = 84;
    finished = true;
    out.push_back({step_, "✓ Téléchargement terminé !"});
  } else if (has(text, "reconfiguring") || has(text, "preallocating")) {
    step_ = std::max<std::uint8_t>(step_, 18);
    out.push_back({step_, steamcmd_initialising_text(attempt_)});
  }
  if (!finished && lines_ % 30 == 0 && step_ >= 20 && step_ <= 73) {
    ++step_;
    out.push_back({step_, downloading});
  }
  return out;
}

}  // namespace zelvin::steam
