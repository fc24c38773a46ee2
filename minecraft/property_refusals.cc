#include "minecraft/property_refusals.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "core/record_fields.h"

namespace zelvin::minecraft {
namespace {

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::string in_guillemets(std::string_view text) { return "« " + std::string(text) + " »"; }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The game reads the file as Java properties, where a backslash escapes the character after
// it: one that ends the value joins the next line to it, and "\u" must be followed by four
// hex digits or the server doesn't start. Nothing when the value reads as it is written.
std::optional<std::string> escape_fault(std::string_view value) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') continue;
    if (i + 1 == value.size()) return std::string("ne peut pas finir par une barre oblique inverse (\\).");
    if (value[i + 1] == 'u') {
      const std::string_view digits = value.substr(i + 2, 4);
      if (digits.size() < 4 || !std::all_of(digits.begin(), digits.end(), is_hex_digit)) {
        return std::string("ne peut pas contenir « \\u » sans quatre chiffres hexadécimaux après.");
      }
      i += 5;
    } else {
      ++i;
    }
  }
  return std::nullopt;
}

Result<void> check_value(const std::string& what, std::string_view value) {
  if (has_line_break(value)) return fail(what + " ne peut pas contenir de retour à la ligne.");
  if (std::optional<std::string> fault = escape_fault(value)) return fail(what + " " + *fault);
  return {};
}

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
    // Other values are written in their JSON form, where a line break is escaped and every
    // backslash starts a pair that reads back as one character.
    if (!value.is_string()) continue;
    if (Result<void> checked = check_value("La valeur de " + in_guillemets(key), value.get_ref<const std::string&>());
        !checked) {
      return checked;
    }
  }
  return {};
}

Result<void> check_creation_properties(const json& config) {
  for (const CreationField& field : CREATION_FIELDS) {
    if (Result<void> checked = check_value("Le champ " + in_guillemets(field.label), core::text_or(config, field.key, ""));
        !checked) {
      return checked;
    }
  }
  return {};
}

}  // namespace zelvin::minecraft
