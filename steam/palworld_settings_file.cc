#include "steam/palworld_settings_file.h"

#include <initializer_list>

#include "core/app_settings.h"
#include "core/record_fields.h"
#include "steam/settings_values.h"

namespace zelvin::steam {
namespace fs = std::filesystem;

fs::path palworld_config_folder(const fs::path& server_folder) {
  return server_folder / "Pal" / "Saved" / "Config" / "WindowsServer";
}

std::string palworld_settings_ini(const json& s) {
  auto num = [&](const char* key, double fallback) { return number_setting(s, key, fallback); };
  auto flag = [&](const char* key, bool fallback) { return std::string(bool_setting(s, key, fallback)); };
  auto whole = [&](const char* key, std::uint64_t fallback) { return unsigned_setting(s, key, fallback); };
  auto quoted = [&](const char* key, const std::string& fallback) {
    // Appended, not "\"" + text: GCC 12 warns of an overlapping copy there (-Wrestrict) when optimising.
    std::string text(1, '"');
    text += core::text_or(s, key, fallback);
    text += '"';
    return text;
  };
  const std::initializer_list<std::string> fields = {
      "ServerName=" + quoted("name", PALWORLD_DEFAULT_NAME),
      "ServerDescription=" + quoted("motd", "Serveur Palworld hébergé par Zelvin"),
      "AdminPassword=" + quoted("admin_password", core::default_admin_password()),
      "ServerPassword=" + quoted("password", ""),
      "PublicPort=" + std::to_string(PALWORLD_PORT),
      "RCONEnabled=" + flag("rcon_enabled", false),
      "RCONPort=25575",
      "RCONPassword=" + quoted("rcon_password", ""),
      "ServerPlayerMaxNum=" + whole("max_players", PALWORLD_DEFAULT_MAX_PLAYERS),
      "PalCaptureRate=" + num("capture_rate", 1),
      "PalSpawnNumRate=" + num("pal_spawn_rate", 1),
      "PalDamageRateAttack=" + num("pal_damage_attack", 1),
      "PalDamageRateDefense=" + num("pal_damage_defense", 1),
      "PlayerDamageRateAttack=" + num("player_damage_attack", 1),
      "PlayerDamageRateDefense=" + num("player_damage_defense", 1),
      "PlayerStomachDecreaceRate=" + num("player_hunger_rate", 1),
      "PlayerStaminaDecreaceRate=" + num("player_stamina_rate", 1),
      "PlayerAutoHPRegeneRate=1.000000",
      "PlayerAutoHpRegeneRateInSleep=1.000000",
      "PalStomachDecreaceRate=" + num("pal_hunger_rate", 1),
      "PalStaminaDecreaceRate=1.000000",
      "PalAutoHPRegeneRate=1.000000",
      "PalAutoHpRegeneRateInSleep=1.000000",
      "BuildObjectDamageRate=" + num("build_damage_rate", 1),
      "BuildObjectDeteriorationDamageRate=" + num("build_decay_rate", 1),
      "CollectionDropRate=" + num("collection_drop_rate", 1),
      "CollectionObjectHpRate=" + num("collection_hp_rate", 1),
      "CollectionObjectRespawnSpeedRate=" + num("respawn_speed_rate", 1),
      "EnemyDropItemRate=" + num("drop_rate", 1),
      "DeathPenalty=" + core::text_or(s, "death_penalty", "None"),
      "bEnablePlayerToPlayerDamage=" + flag("pvp", false),
      "bEnableFriendlyFire=" + flag("friendly_fire", false),
      "bEnableInvaderEnemy=" + flag("invader_enemy", true),
      "bActiveUNKO=False",
      "bEnableAimAssistPad=" + flag("aim_assist_pad", true),
      "bEnableAimAssistKeyboard=False",
      "DropItemMaxNum=3000",
      "DropItemMaxNum_UNKO=100",
      "BaseCampMaxNum=" + whole("base_camp_max", 128),
      "BaseCampWorkerMaxNum=" + whole("base_camp_worker_max", 15),
      "DropItemAliveMaxHours=" + num("drop_item_alive_hours", 1),
      "bAutoResetGuildNoOnlinePlayers=False",
      "AutoResetGuildTimeNoOnlinePlayers=72.000000",
      "GuildPlayerMaxNum=" + whole("guild_max_players", 20),
      "PalEggDefaultHatchingTime=" + num("egg_hatch_time", 72),
      "WorkSpeedRate=" + num("work_speed", 1),
      "bIsMultiplay=True",
      "bIsPvP=" + flag("pvp", false),
      "bCanPickupOtherGuildDeathPenaltyDrop=" + flag("pickup_guild_drop", false),
      "bEnableNonLoginPenalty=" + flag("non_login_penalty", true),
      "bEnableFastTravel=" + flag("fast_travel", true),
      "bIsStartLocationSelectByMap=" + flag("start_location_map", true),
      "bExistPlayerAfterLogout=" + flag("exist_after_logout", false),
      "bEnableDefenseOtherGuildPlayer=False",
      "CoopPlayerMaxNum=4",
      "bIsUseBackupSaveData=" + flag("backup_save", true),
      "LogFormatType=Text",
  };
  std::string options;
  for (const std::string& field : fields) {
    if (!options.empty()) options += ',';
    options += field;
  }
  return "[/Script/Pal.PalGameWorldSettings]\nOptionSettings=(" + options + ")\n";
}

}  // namespace zelvin::steam
