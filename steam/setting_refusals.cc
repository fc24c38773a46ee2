#include "steam/setting_refusals.h"

#include <string>
#include <string_view>

#include "core/app_settings.h"
#include "core/batch_text.h"
#include "core/record_fields.h"

namespace zelvin::steam {
namespace {

enum class Place {
  anywhere,       // a settings file line
  ark_query,      // one option of ARK's launch query
  quoted_field,   // between double quotes in Palworld's OptionSettings
  bare_field,     // unquoted in Palworld's OptionSettings
};

enum class InStartBat { no, yes };

struct Field {
  const char* key;
  const char* label;
  Place place;
  InStartBat in_start_bat;
  std::string (*fallback)() = nullptr;  // the value written when the settings give none
};

bool has_control(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) return true;
  }
  return false;
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::string quoted_label(const char* label) { return std::string("« ") + label + " »"; }

Result<void> check_value(const Field& field, std::string_view value) {
  if (has_control(value)) {
    return fail("Le champ " + quoted_label(field.label) + " ne peut pas contenir de " +
                (has_line_break(value) ? "retour à la ligne." : "caractère de contrôle."));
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
      // The game's reader takes \" for a quote inside the text, and start.bat's command line
      // does too: a backslash there would move where the value ends.
      if (value.find('\\') != std::string_view::npos) {
        return fail("Le champ " + quoted_label(field.label) + " ne peut pas contenir de barre oblique inverse (\\).");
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

std::string value_of(const json& settings, const Field& field) {
  return core::text_or(settings, field.key, field.fallback ? field.fallback() : "");
}

template <std::size_t N>
Result<void> check_fields(const json& settings, const Field (&fields)[N]) {
  for (const Field& field : fields) {
    if (Result<void> checked = check_value(field, value_of(settings, field)); !checked) return checked;
  }
  return {};
}

// A password is a secret: not even one character of it is shown.
bool is_secret(const Field& field) { return std::string_view(field.key).ends_with("password"); }

template <std::size_t N>
Result<void> check_start_bat(const json& settings, std::string_view exe_path, const Field (&fields)[N]) {
  for (const Field& field : fields) {
    if (field.in_start_bat == InStartBat::no) continue;
    if (auto character = core::batch_unreadable_character(value_of(settings, field))) {
      const std::string what = "Le champ " + quoted_label(field.label);
      return fail(core::batch_unreadable_text(what, is_secret(field) ? "" : *character));
    }
  }
  if (auto character = core::batch_unreadable_character(exe_path)) {
    return fail(core::batch_unreadable_text("Le chemin du serveur « " + std::string(exe_path) + " »", *character));
  }
  return {};
}

constexpr Field ARK_FIELDS[] = {
    {"name", "nom du serveur", Place::ark_query, InStartBat::yes},
    {"map", "carte", Place::ark_query, InStartBat::yes},
    {"password", "mot de passe", Place::ark_query, InStartBat::yes},
    {"admin_password", "mot de passe admin", Place::ark_query, InStartBat::yes, core::default_admin_password},
    {"rcon_password", "mot de passe RCON", Place::ark_query, InStartBat::yes, core::default_rcon_password},
    {"motd", "message du jour", Place::anywhere, InStartBat::no},
    {"active_event", "événement", Place::anywhere, InStartBat::no},
};

constexpr Field PALWORLD_FIELDS[] = {
    {"name", "nom du serveur", Place::quoted_field, InStartBat::yes},
    {"motd", "description", Place::quoted_field, InStartBat::yes},
    {"admin_password", "mot de passe admin", Place::quoted_field, InStartBat::yes, core::default_admin_password},
    {"password", "mot de passe", Place::quoted_field, InStartBat::yes},
    {"rcon_password", "mot de passe RCON", Place::quoted_field, InStartBat::no},
    {"death_penalty", "pénalité de mort", Place::bare_field, InStartBat::no},
};

}  // namespace

Result<void> check_ark_settings(const json& settings) { return check_fields(settings, ARK_FIELDS); }

Result<void> check_palworld_settings(const json& settings) { return check_fields(settings, PALWORLD_FIELDS); }

Result<void> check_ark_start_bat(const json& settings, std::string_view exe_path) {
  return check_start_bat(settings, exe_path, ARK_FIELDS);
}

Result<void> check_palworld_start_bat(const json& settings, std::string_view exe_path) {
  return check_start_bat(settings, exe_path, PALWORLD_FIELDS);
}

}  // namespace zelvin::steam
