#include "app/game_settings_keys.h"

#include <cstdint>
#include <span>
#include <string_view>

#include "core/record_fields.h"

namespace zelvin::app {
namespace {

enum class Kind { Text, Whole, Number, Boolean };

struct SettingsKey {
  std::string_view key;
  Kind kind;
};

constexpr SettingsKey PALWORLD_KEYS[] = {
    {"motd", Kind::Text},
    {"password", Kind::Text},
    {"admin_password", Kind::Text},
    {"death_penalty", Kind::Text},
    {"rcon_password", Kind::Text},
    {"guild_max_players", Kind::Whole},
    {"capture_rate", Kind::Number},
    {"exp_rate", Kind::Number},
    {"drop_rate", Kind::Number},
    {"pal_spawn_rate", Kind::Number},
    {"work_speed", Kind::Number},
    {"pal_damage_attack", Kind::Number},
    {"pal_damage_defense", Kind::Number},
    {"player_damage_attack", Kind::Number},
    {"player_damage_defense", Kind::Number},
    {"player_hunger_rate", Kind::Number},
    {"pal_hunger_rate", Kind::Number},
    {"egg_hatch_time", Kind::Number},
    {"player_stamina_rate", Kind::Number},
    {"build_damage_rate", Kind::Number},
    {"build_decay_rate", Kind::Number},
    {"collection_drop_rate", Kind::Number},
    {"pvp", Kind::Boolean},
    {"friendly_fire", Kind::Boolean},
    {"invader_enemy", Kind::Boolean},
    {"rcon_enabled", Kind::Boolean},
    {"non_login_penalty", Kind::Boolean},
    {"fast_travel", Kind::Boolean},
    {"start_location_map", Kind::Boolean},
    {"backup_save", Kind::Boolean},
};

constexpr SettingsKey ARK_KEYS[] = {
    {"map", Kind::Text},
    {"password", Kind::Text},
    {"admin_password", Kind::Text},
    {"rcon_password", Kind::Text},
    {"motd", Kind::Text},
    {"active_event", Kind::Text},
    {"max_tribe_size", Kind::Whole},
    {"xp_multiplier", Kind::Number},
    {"harvest_multiplier", Kind::Number},
    {"tame_speed_multiplier", Kind::Number},
    {"baby_mature_speed", Kind::Number},
    {"egg_hatch_speed", Kind::Number},
    {"dino_damage_multiplier", Kind::Number},
    {"dino_resistance_multiplier", Kind::Number},
    {"player_damage_multiplier", Kind::Number},
    {"player_resistance_multiplier", Kind::Number},
    {"player_food_drain", Kind::Number},
    {"player_water_drain", Kind::Number},
    {"structure_damage", Kind::Number},
    {"structure_resistance", Kind::Number},
    {"day_speed_scale", Kind::Number},
    {"night_speed_scale", Kind::Number},
    {"difficulty_offset", Kind::Number},
    {"override_official_difficulty", Kind::Number},
    {"dino_count_multiplier", Kind::Number},
    {"baby_imprint_amount_mult", Kind::Number},
    {"baby_cuddle_interval_mult", Kind::Number},
    {"resource_respawn_period_mult", Kind::Number},
    {"crop_growth_speed", Kind::Number},
    {"lay_egg_interval", Kind::Number},
    {"kick_idle_period", Kind::Number},
    {"player_stamina_drain", Kind::Number},
    {"player_health_regen", Kind::Number},
    {"player_oxygen_drain", Kind::Number},
    {"player_item_weight_mult", Kind::Number},
    {"dino_stamina_drain", Kind::Number},
    {"dino_health_regen", Kind::Number},
    {"structure_decay_multiplier", Kind::Number},
    {"rcon_enabled", Kind::Boolean},
    {"pvp", Kind::Boolean},
    {"allow_third_person", Kind::Boolean},
    {"show_map", Kind::Boolean},
    {"cross_hair", Kind::Boolean},
    {"hud", Kind::Boolean},
    {"allow_flyers_in_caves", Kind::Boolean},
    {"server_hardcore", Kind::Boolean},
    {"admin_logging", Kind::Boolean},
    {"use_corpse_locator", Kind::Boolean},
    {"show_floating_damage_text", Kind::Boolean},
    {"allow_cave_building_pvp", Kind::Boolean},
    {"global_voice_chat", Kind::Boolean},
    {"proximity_chat", Kind::Boolean},
    {"pve_disable_friendly_fire", Kind::Boolean},
    {"allow_anyone_baby_imprint", Kind::Boolean},
    {"allow_flyer_carry_pve", Kind::Boolean},
    {"allow_raid_dino_feeding", Kind::Boolean},
};

bool has_kind(const json& value, Kind kind) {
  switch (kind) {
    case Kind::Text:
      return value.is_string();
    case Kind::Whole:
      return core::whole_number(value).has_value();
    case Kind::Number:
      return value.is_number();
    case Kind::Boolean:
      return value.is_boolean();
  }
  return false;
}

std::span<const SettingsKey> settings_keys(core::Game game) {
  switch (game) {
    case core::Game::palworld:
      return PALWORLD_KEYS;
    case core::Game::ark:
      return ARK_KEYS;
    case core::Game::minecraft:
    case core::Game::drive:
    case core::Game::other:
      return {};
  }
  return {};
}

}  // namespace

void copy_creation_settings(const json& config, core::Game game, json& record) {
  const std::span<const SettingsKey> keys = settings_keys(game);
  if (!config.is_object()) return;

  for (const SettingsKey& entry : keys) {
    auto it = config.find(entry.key);
    if (it != config.end() && has_kind(*it, entry.kind)) record[std::string(entry.key)] = *it;
  }
}

}  // namespace zelvin::app
