#include "minecraft/property_refusals.h"

#include <string>
#include <string_view>

#include "core/record_fields.h"

namespace zelvin::minecraft {
namespace {

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::string in_guillemets(std::string_view text) { return "« " + std::string(text) + " »"; }

Result<void> check_key(const std::string& key) {
  if (key.empty()) return fail("Un réglage de server.properties doit avoir un nom.");
  if (has_line_break(key)) return fail("Le nom d'un réglage ne peut pas contenir de retour à la ligne.");
  if (key.front() == '#' || key.front() == '!') {
    return fail("Le nom de réglage " + in_guillemets(key) + " ne peut pas commencer par « # » ni par « ! ».");
  }
  if (key.find_first_of("=: \t\f") != std::string::npos) {
    return fail("Le nom de réglage " + in_guillemets(key) + " ne peut pas contenir de « = », de « : » ni d'espace.");
  }
  return {};
}

struct CreationField {
  const char* key;
  const char* label;
};

constexpr CreationField CREATION_FIELDS[] = {
    {"name", "nom du serveur"},
    {"motd", "message du jour"},
    {"seed", "graine"},
    {"rcon_password", "mot de passe RCON"},
};

}  // namespace

Result<void> check_property_settings(const json& settings) {
  for (const auto& [key, value] : settings.items()) {
    if (Result<void> checked = check_key(key); !checked) return checked;
    // Other values are written in their JSON form, where a line break is escaped.
    if (value.is_string() && has_line_break(value.get_ref<const std::string&>())) {
      return fail("La valeur de " + in_guillemets(key) + " ne peut pas contenir de retour à la ligne.");
    }
  }
  return {};
}

Result<void> check_creation_properties(const json& config) {
  for (const CreationField& field : CREATION_FIELDS) {
    if (has_line_break(core::text_or(config, field.key, ""))) {
      return fail("Le champ " + in_guillemets(field.label) + " ne peut pas contenir de retour à la ligne.");
    }
  }
  return {};
}

}  // namespace zelvin::minecraft
