#include "steam/setting_refusals.h"

#include <string>
#include <string_view>

#include "core/app_settings.h"
#include "core/record_fields.h"

namespace zelvin::steam {
namespace {

enum class Place {
  anywhere,       // a settings file line
  ark_query,      // one option of ARK's launch query
  quoted_field,   // between double quotes in Palworld's OptionSettings
  bare_field,     // unquoted in Palworld's OptionSettings
};

struct Field {
  const char* key;
  const char* label;
  Place place;
  std::string (*fallback)() = nullptr;  // the value written when the settings give none
};

bool has_control(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) return true;
  }
  return false;
}

std::string quoted_label(const char* label) { return std::string("« ") + label + " »"; }

Result<void> check_value(const Field& field, std::string_view value) {
  if (has_control(value)) {
    return fail("Le champ " + quoted_label(field.label) + " ne peut pas contenir de retour à la ligne.");
  }
  switch (field.place) {
    case Place::anywhere:
      break;
    case Place::ark_query:
      if (value.find_first_of("?\"") != std::string_view::npos) {
        return fail("Le champ " + quoted_label(field.label) + " ne peut pas contenir de « ? » ni de guillemets (\").");
      }
      break;
    case Place::quoted_field:
      if (value.find('"') != std::string_view::npos) {
        return fail("Le champ " + quoted_label(field.label) + " ne peut pas contenir de guillemets (\").");
      }
      break;
    case Place::bare_field:
      if (value.find_first_of(",()\"") != std::string_view::npos) {
        return fail("Le champ " + quoted_label(field.label) +
                    " ne peut pas contenir de virgule, de parenthèse ni de guillemets (\").");
      }
      break;
  }
  return {};
}

template <std::size_t N>
Result<void> check_fields(const json& settings, const Field (&fields)[N]) {
  for (const Field& field : fields) {
    const std::string value = core::text_or(settings, field.key, field.fallback ? field.fallback() : "");
    if (Result<void> checked = check_value(field, value); !checked) return checked;
  }
  return {};
}

constexpr Field ARK_FIELDS[] = {
    {"name", "nom du serveur", Place::ark_query},
    {"map", "carte", Place::ark_query},
    {"password", "mot de passe", Place::ark_query},
    {"admin_password", "mot de passe admin", Place::ark_query, core::default_admin_password},
    {"rcon_password", "mot de passe RCON", Place::ark_query, core::default_rcon_password},
    {"motd", "message du jour", Place::anywhere},
    {"active_event", "événement", Place::anywhere},
};

constexpr Field PALWORLD_FIELDS[] = {
    {"name", "nom du serveur", Place::quoted_field},
    {"motd", "description", Place::quoted_field},
    {"admin_password", "mot de passe admin", Place::quoted_field, core::default_admin_password},
    {"password", "mot de passe", Place::quoted_field},
    {"rcon_password", "mot de passe RCON", Place::quoted_field},
    {"death_penalty", "pénalité de mort", Place::bare_field},
};

}  // namespace

Result<void> check_ark_settings(const json& settings) { return check_fields(settings, ARK_FIELDS); }

Result<void> check_palworld_settings(const json& settings) { return check_fields(settings, PALWORLD_FIELDS); }

}  // namespace zelvin::steam
