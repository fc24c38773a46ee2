#include "core/https_link.h"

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
  if (is_https_link(link)) return {};
  return fail("Adresse refusée (HTTPS requis): " + quoted_text(link));
}

}  // namespace zelvin::core
