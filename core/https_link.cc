#include "core/https_link.h"

#include <algorithm>
#include <string>

#include "core/outside_text.h"

namespace zelvin::core {

bool is_https_link(std::string_view link) {
  constexpr std::string_view SCHEME = "https://";
  if (link.size() < SCHEME.size()) return false;
  for (std::size_t i = 0; i < SCHEME.size(); ++i) {
    char c = link[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != SCHEME[i]) return false;
  }
  return true;
}

Result<void> require_https_link(std::string_view link) {
  if (!is_https_link(link)) return fail("Adresse refusée (HTTPS requis): " + quoted_text(link));
  const bool control = std::any_of(link.begin(), link.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  if (control) return fail("Adresse refusée (caractère de contrôle): " + quoted_text(link));
  return {};
}

}  // namespace zelvin::core
