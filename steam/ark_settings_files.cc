#include "steam/ark_settings_files.h"

#include <initializer_list>

#include "core/app_settings.h"
#include "core/record_fields.h"
#include "steam/settings_values.h"

namespace zelvin::steam {
namespace fs = std::filesystem;

namespace {

using core::text_or;

std::string lines(std::initializer_list<std::string> all) {
  std::string text;
  for (const std::string& line : all) text += line + "\n";
  return text;
}

}  // namespace

fs::path ark_config_folder(const fs::path& server_folder) {
  return server_folder / "ShooterGame" / "Saved" / "Config" / "WindowsServer";
}

std::string ark_welcome_text(const json& settings) {
  return "Bienvenue sur " + text_or(settings, "name", ARK_DEFAULT_NAME) + " \u2014 propulsé par Zelvin !";
}

std::string ark_game_user_settings_ini(const json& s) {
  auto num = [&](const char* key, double fallback) { return number_setting(s, key, fallback); };
  auto flag = [&](const char* key, bool fallback) { return std::string(bool_setting(s, key, fallback)); };
  std::string motd = text_or(s, "motd", "");
  if (motd.empty()) motd = ark_welcome_text(s);
  return lines({
      "[ServerSettings]",
      "ServerPassword=" + text_or(s, "password", ""),
      "ServerAdminPassword=" + text_or(s, "admin_password", core::default_admin_password()),
      "RCONEnabled=" + flag("rcon_enabled", true),
      "RCONPort=" + std::to_string(ARK_RCON_PORT),
      "RCONServerGameLogBuffer=600",
      "RCONPassword=" + text_or(s, "rcon_password", core::default_rcon_password()),
      "MaxPlayers=" + unsigned_setting(s, "max_players", ARK_DEFAULT_MAX_PLAYERS),
      "DifficultyOffset=" + num("difficulty_offset", 0.2),
      "OverrideOfficialDifficulty=" + num("override_official_difficulty", 5),
      "XPMultiplier=" + num("xp_multiplier", 1),
      "HarvestAmountMultiplier=" + num("harvest_multiplier", 1),
      "TamingSpeedMultiplier=" + num("tame_speed_multiplier", 1),
      "DinoCountMultiplier=" + num("dino_count_multiplier", 1),
      "DinoCharacterFoodDrainMultiplier=" + num("dino_food_drain", 1),
      "DinoCharacterStaminaDrainMultiplier=" + num("dino_stamina_drain", 1),
      "DinoCharacterHealthRecoveryMultiplier=" + num("dino_health_regen", 1),
      "PlayerCharacterWaterDrainMultiplier=" + num("player_water_drain", 1),
      "PlayerCharacterFoodDrainMultiplier=" + num("player_food_drain", 1),
      "PlayerCharacterStaminaDrainMultiplier=" + num("player_stamina_drain", 1),
      "PlayerCharacterHealthRecoveryMultiplier=" + num("player_health_regen", 1),
      "PlayerCharacterOxygenDrainMultiplier=" + num("player_oxygen_drain", 1),
      "PlayerDamageMultiplier=" + num("player_damage_multiplier", 1),
      "PlayerResistanceMultiplier=" + num("player_resistance_multiplier", 1),
      "DinoCharacterDamageMultiplier=" + num("dino_damage_multiplier", 1),
      "DinoCharacterResistanceMultiplier=" + num("dino_resistance_multiplier", 1),
      "StructureDamageMultiplier=" + num("structure_damage", 1),
      "StructureResistanceMultiplier=" + num("structure_resistance_multiplier", 1),
      "NightTimeSpeedScale=" + num("night_speed_scale", 1),
      "DayTimeSpeedScale=" + num("day_speed_scale", 1),
      "ResourcesRespawnPeriodMultiplier=" + num("resource_respawn_period_mult", 1),
      "StructureDamageRepairCooldown=" + num("structure_decay_multiplier", 1),
      "CropDecaySpeedMultiplier=" + num("crop_decay_speed_multiplier", 1),
      "BabyMatureSpeedMultiplier=" + num("baby_mature_speed", 1),
      "BabyFoodConsumptionSpeedMultiplier=" + num("baby_food_consume_speed", 1),
      "BabyImprintAmountMultiplier=" + num("baby_imprint_amount_mult", 1),
      "BabyCuddleIntervalMultiplier=" + num("baby_cuddle_interval_mult", 1),
      "BabyLostImprintQualitySpeedMultiplier=" + num("baby_lost_imprint_quality_speed", 1),
      "ItemStackSizeMultiplier=" + num("player_item_weight_mult", 1),
      "PlatformSaddleBuildAreaBoundsMultiplier=" + num("platform_saddle_build_area_bounds", 1),
      "KickIdlePlayersPeriod=" + num("kick_idle_period", 3600),
      "MaxTribeLogs=" + unsigned_setting(s, "max_tribe_logs", 100),
      "MaxNumberOfPlayersInTribe=" + unsigned_setting(s, "max_tribe_size", 0),
      "AllowThirdPersonPlayer=" + flag("allow_third_person", true),
      "AllowCaveBuildingPvP=" + flag("allow_cave_building_pvp", false),
      "bAllowFlyerCarryPvE=" + flag("allow_flyer_carry_pve", false),
      "AllowFlyersInCaves=" + flag("allow_flyers_in_caves", false),
      "ShowMapPlayerLocation=" + flag("show_map", true),
      "EnablePvPGamma=" + flag("pvp_gamma", false),
      "AllowAnyoneBabyImprintCuddle=" + flag("allow_anyone_baby_imprint", false),
      "DisableWeatherFog=" + flag("disable_weather_fog", false),
      "bShowCreativeMode=False",
      "ServerCrosshair=" + flag("cross_hair", true),
      "ServerHardcore=" + flag("server_hardcore", false),
      "ServerForceNoHud=" + std::string(bool_word(!core::bool_or(s, "hud", true))),
      "GlobalVoiceChat=" + flag("global_voice_chat", false),
      "ProximityChat=" + flag("proximity_chat", false),
      "AdminLogging=" + flag("admin_logging", true),
      "bPvEDisableFriendlyFire=" + flag("pve_disable_friendly_fire", false),
      "bIncreasePvPRespawnInterval=" + flag("increase_pvp_respawn_interval", false),
      "AllowRaidDinoFeeding=" + flag("allow_raid_dino_feeding", false),
      "EnableExtraStructurePreventionVolumes=" + flag("enable_extra_structure_prevention", false),
      "AutoDestroyOldStructuresMultiplier=" +
          std::string(core::bool_or(s, "auto_destroy_old_structures", false) ? "1.0" : "0.0"),
      "ActiveEvent=" + text_or(s, "active_event", "None"),
      "ShowFloatingDamageText=" + flag("show_floating_damage_text", true),
      "bUseCorpseLocator=" + flag("use_corpse_locator", true),
      "PreventTribeAlliances=False",
      "bPassiveDefensesDamageRiderlessDinos=False",
      "DisableDinoTameRequirement=" + flag("prevent_dino_tame_fill", false),
      "bDisableStructurePlacementCollision=" + flag("disable_structure_placement_collision", false),
      "",
      "[SessionSettings]",
      "SessionName=" + text_or(s, "name", ARK_DEFAULT_NAME),
      "bIsDedicatedServer=True",
      "",
      "[/Script/ShooterGame.ShooterGameUserSettings]",
      "MasterAudioVolume=1.000000",
      "MusicAudioVolume=0.800000",
      "SFXAudioVolume=1.000000",
      "VoiceAudioVolume=1.000000",
      "UIScaling=1.000000",
      "UIQuickbarScaling=0.650000",
      "CameraShakeScale=0.650000",
      "bFirstPersonRiding=False",
      "bThirdPersonPlayer=False",
      "bShowStatusNotificationMessages=True",
      "TrueSkyQuality=0.270000",
      "FOVMultiplier=1.000000",
      "GroundClutterDensity=1.000000",
      "bFilmGrain=False",
      "bMotionBlur=True",
      "bUseDistanceFieldAmbientOcclusion=False",
      "bUseSSAO=True",
      "bShowChatBox=True",
      "bCameraViewBob=True",
      "bInvertLookY=False",
      "bFloatingNames=True",
      "bChatBubbles=True",
      "bHideServerInfo=False",
      "bJoinNotifications=True",
      "bCraftablesShowAllItems=True",
      "LookLeftRightSensitivity=1.000000",
      "LookUpDownSensitivity=1.000000",
      "GraphicsQuality=1",
      "ActiveLingeringWorldTiles=10",
      "ClientNetQuality=3",
      "",
      "[MessageOfTheDay]",
      "Message=" + motd,
      "Duration=20",
  });
}

std::string ark_game_ini(const json& s) {
  auto num = [&](const char* key, double fallback) { return number_setting(s, key, fallback); };
  auto flag = [&](const char* key, bool fallback) { return std::string(bool_setting(s, key, fallback)); };
  return lines({
      "[/script/shootergame.shootergamemode]",
      "MaxDifficulty=" + flag("max_difficulty", false),
      "bUseSingleplayerSettings=False",
      "bUseCorpseLocator=" + flag("use_corpse_locator", true),
      "ShowFloatingDamageText=" + flag("show_floating_damage_text", true),
      "DestroyUnconnectedWaterPipes=False",
      "OverrideStructurePlatformPrevention=" + flag("override_structure_platform_prevention", false),
      "bPvEAllowTribeWar=" + flag("pve_allow_tribe_war", true),
      "bPvEAllowTribeWarCancel=False",
      "bUseOptionalHardDifficulty=False",
      "bShowCreativeMode=False",
      "bAllowCustomRecipes=" + flag("allow_custom_recipes", true),
      "CustomRecipeEffectivenessMultiplier=1.000000",
      "CustomRecipeSkillMultiplier=1.000000",
      "AutoPvEStartTimeSeconds=0.000000",
      "AutoPvEStopTimeSeconds=0.000000",
      "KickIdlePlayersPeriod=" + num("kick_idle_period", 3600),
      "MaxNumberOfPlayersInTribe=" + unsigned_setting(s, "max_tribe_size", 0),
      "ExplorerNoteXPMultiplier=1.000000",
      "BossKillXPMultiplier=1.000000",
      "AlphaKillXPMultiplier=1.000000",
      "WildKillXPMultiplier=1.000000",
      "CaveKillXPMultiplier=1.000000",
      "TamedKillXPMultiplier=1.000000",
      "UnclaimedKillXPMultiplier=1.000000",
      "SpecialXPMultiplier=1.000000",
      "FuelConsumptionIntervalMultiplier=1.000000",
      "HairGrowthSpeedMultiplier=1.000000",
      "bIncreasePvPRespawnInterval=" + flag("increase_pvp_respawn_interval", false),
      "IncreasePvPRespawnIntervalCheckPeriod=300.000000",
      "IncreasePvPRespawnIntervalMultiplier=2.000000",
      "IncreasePvPRespawnIntervalBaseAmount=60.000000",
      "ResourcesRespawnPeriodMultiplier=" + num("resource_respawn_period_mult", 1),
      "TamingSpeedMultiplier=" + num("tame_speed_multiplier", 1),
      "HarvestAmountMultiplier=" + num("harvest_multiplier", 1),
      "XPMultiplier=" + num("xp_multiplier", 1),
      "BabyMatureSpeedMultiplier=" + num("baby_mature_speed", 1),
      "EggHatchSpeedMultiplier=" + num("egg_hatch_speed", 1),
      "LayEggIntervalMultiplier=" + num("lay_egg_interval", 1),
      "CropGrowthSpeedMultiplier=" + num("crop_growth_speed", 1),
      "StructureResistanceMultiplier=" + num("structure_resistance", 1),
      "StructureDamageMultiplier=" + num("structure_damage", 1),
      "DinoCountMultiplier=" + num("dino_count_multiplier", 1),
      "PvEStructureDecayDestructionPeriod=0.000000",
      "PvPStructureDecay=" + flag("pvp", true),
      "PlayerHarvestingDamageMultiplier=" + num("player_harvesting_damage_mult", 1),
      "DinoHarvestingDamageMultiplier=" + num("dino_harvesting_damage_mult", 3.2),
      "PlayerTurretDamageMultiplier=" + num("player_turret_damage_mult", 1),
  });
}

}  // namespace zelvin::steam
