// Zelvin's page script.
// Every call to the native side goes through window.__ZELVIN__.core.invoke(cmd, args), which
// the window shell injects before this script runs: it returns a promise that resolves with
// the command's JSON answer and rejects with the error text (a string).
// The pure helpers are exported so that node can test them; the start-up at the bottom runs
// only where there is a document, and wires the page's controls to their handlers.

// ---------------------------------------------------------------------------------------
// Page settings

// Given to a new Palworld or ARK server whose password field is left empty; never shown.
export const DEFAULT_ADMIN_PASSWORD = 'TrivonKalex590';
export const DEFAULT_ARK_RCON_PASSWORD = 'MervaxQuil847';

export const STORAGE_SHOW_CMD = 'zelvin_show_cmd';
export const STORAGE_GLOBAL_ADDRESSES = 'zelvin_global_addresses';
export const STORAGE_USERNAME = 'zelvin_username';

// ---------------------------------------------------------------------------------------
// The games: everything the screens do differently per game, one entry each, in the
// library's order.
//
// Every game: `name`, `color`, `port` (the one given to players; `portRange` when the game
// uses several) and `portNote` (protocol and game, shown after the port), and its library
// card in `library`.
// A game the page creates and hosts also has:
//   installLabel      its name in install messages
//   typeLabel         shown instead of the record's server_type (optional)
//   icon              card(color) and library(color): the SVG after its opening attributes
//   create            the creation form: `title`, `marker` (the attribute of its own
//                     controls), `ranges` of the memory and player sliders [min, max, start],
//                     `reset` (control id → value or checked state on opening), `fields`
//                     (the configuration's keys), `refuse(values)` (an error text that stops the
//                     creation, optional), and how the creation is followed: `modal` (title and
//                     steps, the creation awaited) or `background` (toasts, the install followed
//                     on the dashboard)
//   detail            the server page: whether the mods block shows, its info `sections` and
//                     their `info(rec, game)` texts, the console's `summary(rec, game)` line,
//                     the lines around a start (`startLine`, `startedLines(game)`), the memory
//                     shown when the record has none, `readyWhenOnline`
//   readyMarkers      console texts that mean the server can be joined: every part must appear
//                     in the lower-cased line (a RegExp part must match it)
//   options           the Options tab: `marker`, `fields`, and `settings`, where the settings
//                     are kept (see SETTINGS_STORES), with that store's commands and texts
export const GAMES = {
  minecraft: {
    name: 'Minecraft Java Edition', color: '#4ade80', port: '25565', portNote: 'TCP — Minecraft',
    installLabel: 'Minecraft',
    icon: { card: blockIcon, library: blockIcon },
    library: {
      available: true, category: 'Survie / Créatif',
      players: '1 – 100+', ram_min: 2, ram_rec: 4, difficulty: 'Facile', difficulty_color: 'green',
      description: 'Le jeu bac-à-sable le plus populaire au monde. Construis, explore et survie dans un monde procédural infini. Supporte les mods, plugins et des centaines de joueurs simultanément.',
      perf_note: "Paper est recommandé pour les serveurs avec 5+ joueurs — jusqu'à 3× plus rapide que Vanilla sur de grandes maps.",
      features: ['Vanilla, Paper, Fabric, Forge', 'Java auto-installé par Zelvin', 'Tunnel playit inclus', 'Support mods & plugins'],
    },
    create: {
      title: 'Minecraft',
      marker: 'data-mc-only',
      ranges: { ram: [1, 16, 4], players: [1, 100, 20] },
      reset: {
        'config-seed': '', 'config-rcon-password': '',
        'toggle-pvp': true, 'toggle-nether': true, 'toggle-end': true, 'toggle-mobs': true, 'toggle-online': true,
        'toggle-hardcore': false, 'toggle-flight': false, 'toggle-whitelist': false,
      },
      fields: [
        ['version', 'config-version', 'text', '1.21.4'],
        ['server_type', 'server-type', 'text'],
        ['difficulty', 'config-difficulty', 'text'],
        ['gamemode', 'config-gamemode', 'text'],
        ['seed', 'config-seed', 'text'],
        ['view_distance', 'view-slider', 'int'],
        ['rcon_password', 'config-rcon-password', 'text'],
        ['pvp', 'toggle-pvp', 'bool'],
        ['nether', 'toggle-nether', 'bool'],
        ['end', 'toggle-end', 'bool'],
        ['spawn_mobs', 'toggle-mobs', 'bool'],
        ['hardcore', 'toggle-hardcore', 'bool'],
        ['allow_flight', 'toggle-flight', 'bool'],
        ['online_mode', 'toggle-online', 'bool'],
        ['whitelist', 'toggle-whitelist', 'bool'],
      ],
      // The version list of each server type: its command, and the list shown when it fails.
      // `vanilla` fills the form when it opens on Vanilla; `other` serves any other type.
      versions: {
        Forge: ['get_forge_versions', ['1.20.1', '1.19.4', '1.18.2', '1.16.5', '1.12.2', '1.7.10']],
        Fabric: ['get_fabric_versions', ['1.21.4', '1.21.1', '1.20.4', '1.20.1', '1.19.4', '1.18.2']],
        Paper: ['get_paper_versions', ['1.21.4', '1.21.1', '1.20.6', '1.20.4', '1.20.1', '1.19.4']],
        other: ['get_minecraft_versions', ['1.21.4', '1.21.1', '1.20.4', '1.19.4', '1.18.2', '1.16.5']],
        vanilla: ['get_minecraft_versions', ['1.21.4', '1.20.4', '1.19.4', '1.18.2', '1.16.5', '1.12.2']],
      },
      modal: {
        title: 'Création du serveur Minecraft',
        steps: [['Vérification de Java...', 5], ['Téléchargement du serveur...', 20]],
      },
    },
    detail: { mods: true, sections: [], unsetRam: 4 },
    // Minecraft prints its start-up time between the two: "Done (3.2s)! For help, type ...".
    readyMarkers: [['done!', 'for help'], [/done \([^)]*\)!/, 'for help']],
    options: {
      marker: 'data-options-mc',
      settings: 'properties',
      load: 'get_server_settings',
      loadError: 'Erreur chargement paramètres : ',
      save: 'update_server_settings',
      // [control id, server.properties keys (the first one is loaded), default text, toggle]
      fields: [
        ['opt-motd', ['motd'], ''],
        ['opt-gamemode', ['gamemode'], 'survival'],
        ['opt-difficulty', ['difficulty'], 'normal'],
        ['opt-max-players', ['max-players'], '20'],
        ['opt-view-distance', ['view-distance'], '10'],
        ['opt-pvp', ['pvp'], 'true', true],
        ['opt-nether', ['allow-nether'], 'true', true],
        ['opt-end', ['allow-end'], 'true', true],
        ['opt-mobs', ['spawn-monsters', 'spawn-animals'], 'true', true],
        ['opt-hardcore', ['hardcore'], 'false', true],
        ['opt-flight', ['allow-flight'], 'false', true],
        ['opt-online', ['online-mode'], 'true', true],
        ['opt-whitelist', ['white-list', 'enforce-whitelist'], 'false', true],
      ],
    },
  },
  palworld: {
    name: 'Palworld', color: '#60a5fa', port: '8211', portNote: 'UDP — Palworld',
    installLabel: 'Palworld',
    typeLabel: 'Palworld Dédié',
    icon: {
      card: (c) => lineIcon(c) + '<circle cx="12" cy="9" r="6"/><path d="M12 15v3M7 21h10"/></svg>',
      library: (c) => lineIcon(c) + '<circle cx="12" cy="10" r="5.5"/><path d="M7.5 6.5C5.5 5 5 3.5 6 2.5M16.5 6.5c2-1.5 2.5-3 1.5-4M12 15.5V18M7 21.5h10"/></svg>',
    },
    library: {
      available: true, category: 'Survie / Action',
      players: '1 – 32', ram_min: 8, ram_rec: 16, difficulty: 'Moyen', difficulty_color: 'amber',
      description: "Capture et combats de créatures dans un monde ouvert survie-crafting. Jusqu'à 32 joueurs simultanés. Serveur dédié via SteamCMD, entièrement géré par Zelvin.",
      perf_note: "Serveur dédié très gourmand — minimum 8 Go RAM. SSD indispensable pour les temps de chargement. Prévois 10–15 min pour l'installation initiale via SteamCMD.",
      features: ["Multijoueur jusqu'à 32 joueurs", 'Installation SteamCMD automatique', 'PvP & PvE configurable', 'Tunnel playit inclus'],
    },
    create: {
      title: 'Palworld',
      marker: 'data-pw-only',
      ranges: { ram: [4, 32, 16], players: [1, 32, 16] },
      reset: {
        'pw-server-password': '', 'pw-admin-password': DEFAULT_ADMIN_PASSWORD,
        'pw-toggle-invader': true, 'pw-toggle-pvp': false, 'pw-toggle-friendly-fire': false,
      },
      fields: [
        ['version', null, 'fixed', 'latest'],
        ['server_type', null, 'fixed', 'Palworld Dédié'],
        ['password', 'pw-server-password', 'text'],
        ['admin_password', 'pw-admin-password', 'text', DEFAULT_ADMIN_PASSWORD],
        ['pvp', 'pw-toggle-pvp', 'bool'],
        ['invader_enemy', 'pw-toggle-invader', 'bool'],
        ['friendly_fire', 'pw-toggle-friendly-fire', 'bool'],
        ['capture_rate', 'pw-capture-rate', 'num'],
        ['death_penalty', 'pw-death-penalty', 'text'],
        ['work_speed', 'pw-work-speed', 'num'],
        ['exp_rate', 'pw-exp-rate', 'num'],
        ['drop_rate', 'pw-drop-rate', 'num'],
        ['pal_spawn_rate', 'pw-spawn-rate', 'num'],
        ['pal_damage_attack', 'pw-pal-dmg-atk', 'num'],
        ['pal_damage_defense', 'pw-pal-dmg-def', 'num'],
        ['player_damage_attack', 'pw-player-dmg-atk', 'num'],
        ['player_damage_defense', null, 'fixed', 1],
        ['player_hunger_rate', 'pw-player-hunger', 'num'],
        ['player_stamina_rate', null, 'fixed', 1],
        ['pal_hunger_rate', 'pw-pal-hunger', 'num'],
        ['build_damage_rate', null, 'fixed', 1],
        ['build_decay_rate', null, 'fixed', 1],
        ['collection_drop_rate', null, 'fixed', 1],
        ['egg_hatch_time', 'pw-egg-hatch', 'num'],
        ['guild_max_players', null, 'fixed', 20],
        ['rcon_enabled', null, 'fixed', false],
        ['rcon_password', null, 'fixed', ''],
        ['non_login_penalty', null, 'fixed', true],
        ['fast_travel', null, 'fixed', true],
        ['start_location_map', null, 'fixed', true],
        ['backup_save', null, 'fixed', true],
      ],
      background: {
        start: "⏳ Installation Palworld démarrée — suivi en bas de l'écran",
        success: (name) => `✓ Serveur Palworld "${name}" prêt !`,
        error: 'Erreur Palworld : ',
      },
    },
    detail: {
      mods: false,
      sections: ['pw-info-section'],
      info: (rec, g) => ({
        'pw-info-port': `${g.port} (UDP)`,
        'pw-info-players': String(orDefault(rec.max_players, '16')),
        'pw-info-admin-pass': MASK,
      }),
      summary: (rec, g) => `RAM : ${shown(rec.ram)} Go | Port UDP : ${g.port} | Max joueurs : ${shown(rec.max_players)}`,
      startLine: 'Jeu : Palworld — lancement via start.bat',
      startedLines: (g) => [
        '  Palworld met environ 30-60s pour être prêt — attends les logs de démarrage.',
        `  Port UDP : ${g.port} | Admin password disponible dans Options.`,
      ],
      unsetRam: 16,
    },
    options: {
      marker: 'data-options-pw',
      settings: 'record',
      load: 'get_palworld_settings',
      loadError: 'Erreur chargement paramètres Palworld : ',
      save: 'update_palworld_settings',
      config: palworldConfig,
      passwordShown: 'pw-info-admin-pass',
      // [control id, record key, default, how the control's value is sent]
      fields: [
        ['opt-pw-max-players', 'max_players', 16, 'whole'],
        ['opt-pw-motd', 'motd', '', 'text'],
        ['opt-pw-password', 'password', '', 'text'],
        ['opt-pw-admin-password', 'admin_password', DEFAULT_ADMIN_PASSWORD, 'text'],
        ['opt-pw-capture-rate', 'capture_rate', 1.0, 'decimal'],
        ['opt-pw-exp-rate', 'exp_rate', 1.0, 'decimal'],
        ['opt-pw-drop-rate', 'drop_rate', 1.0, 'decimal'],
        ['opt-pw-spawn-rate', 'pal_spawn_rate', 1.0, 'decimal'],
        ['opt-pw-work-speed', 'work_speed', 1.0, 'decimal'],
        ['opt-pw-death-penalty', 'death_penalty', 'None', 'text'],
        ['opt-pw-pal-dmg-atk', 'pal_damage_attack', 1.0, 'decimal'],
        ['opt-pw-pal-dmg-def', 'pal_damage_defense', 1.0, 'decimal'],
        ['opt-pw-player-dmg-atk', 'player_damage_attack', 1.0, 'decimal'],
        ['opt-pw-player-dmg-def', 'player_damage_defense', 1.0, 'decimal'],
        ['opt-pw-player-hunger', 'player_hunger_rate', 1.0, 'decimal'],
        ['opt-pw-pal-hunger', 'pal_hunger_rate', 1.0, 'decimal'],
        ['opt-pw-egg-hatch', 'egg_hatch_time', 72.0, 'decimal'],
        ['opt-pw-guild-max', 'guild_max_players', 20, 'whole'],
        ['opt-pw-pvp', 'pvp', false, 'flag'],
        ['opt-pw-friendly-fire', 'friendly_fire', false, 'flag'],
        ['opt-pw-invader', 'invader_enemy', true, 'flag'],
        ['opt-pw-rcon', 'rcon_enabled', false, 'flag'],
        ['opt-pw-rcon-password', 'rcon_password', '', 'text'],
      ],
    },
  },
  ark: {
    name: 'ARK: Survival Evolved', color: '#fb923c', port: '7777', portNote: 'UDP — ARK',
    installLabel: 'ARK: Survival Evolved',
    icon: {
      card: (c) => `fill="none" stroke="${c}" stroke-width="2" stroke-linejoin="round"><path d="M12 2l4 5-1 1 5 4-8 10-8-10 5-4-1-1z"/><circle cx="12" cy="12" r="2"/></svg>`,
      library: (c) => lineIcon(c) + '<path d="M12 2l5 10-5 10-5-10z"/><circle cx="12" cy="12" r="1.8"/></svg>',
    },
    library: {
      available: true, category: 'Survie / Dinosaures',
      players: '1 – 70', ram_min: 12, ram_rec: 20, difficulty: 'Intense', difficulty_color: 'red',
      description: "Survie et apprivoisement de dinosaures dans un monde ouvert hostile. Construis ta base, apprivoise des créatures préhistoriques et combats d'autres survivants en PvP ou PvE. Serveur dédié officiel via SteamCMD, entièrement géré par Zelvin.",
      perf_note: '⚠ Très gourmand — 20 Go RAM recommandés, SSD obligatoire. Installation ~15 Go, prévoir 30-60 min. Sans BattlEye pour les serveurs non officiels.',
      features: ["Multijoueur jusqu'à 70 joueurs", 'Installation SteamCMD automatique', 'PvP & PvE configurable', 'Tunnel playit inclus', 'Multiplicateurs XP/récolte/apprivoisement', '9 cartes officielles disponibles'],
    },
    create: {
      title: 'ARK: Survival',
      marker: 'data-ark-only',
      ranges: { ram: [8, 64, 20], players: [1, 70, 20] },
      reset: {
        'ark-toggle-pvp': true, 'ark-toggle-third': true, 'ark-toggle-map': true, 'ark-toggle-crosshair': true,
        'ark-toggle-hud': true, 'ark-toggle-rcon': true,
        'ark-server-password': '', 'ark-admin-password': DEFAULT_ADMIN_PASSWORD, 'ark-rcon-password': DEFAULT_ARK_RCON_PASSWORD,
      },
      fields: [
        ['version', null, 'fixed', 'latest'],
        ['server_type', null, 'fixed', 'ARK Dédié'],
        ['map', 'ark-map', 'text'],
        ['password', 'ark-server-password', 'text'],
        ['admin_password', 'ark-admin-password', 'text', DEFAULT_ADMIN_PASSWORD],
        ['rcon_enabled', 'ark-toggle-rcon', 'bool'],
        ['rcon_password', 'ark-rcon-password', 'text', DEFAULT_ARK_RCON_PASSWORD],
        ['pvp', 'ark-toggle-pvp', 'bool'],
        ['allow_third_person', 'ark-toggle-third', 'bool'],
        ['show_map', 'ark-toggle-map', 'bool'],
        ['cross_hair', 'ark-toggle-crosshair', 'bool'],
        ['hud', 'ark-toggle-hud', 'bool'],
        ['allow_flyers_in_caves', 'ark-toggle-flyers', 'bool'],
        ['xp_multiplier', 'ark-xp-mult', 'num'],
        ['harvest_multiplier', 'ark-harvest-mult', 'num'],
        ['tame_speed_multiplier', 'ark-tame-speed', 'num'],
        ['baby_mature_speed', 'ark-baby-mature', 'num'],
        ['egg_hatch_speed', 'ark-egg-hatch', 'num'],
        ['dino_damage_multiplier', 'ark-dino-dmg', 'num'],
        ['player_damage_multiplier', 'ark-player-dmg', 'num'],
        ['player_food_drain', 'ark-food-drain', 'num'],
        ['player_water_drain', 'ark-water-drain', 'num'],
        ['dino_resistance_multiplier', 'ark-dino-resist', 'num'],
        ['player_resistance_multiplier', 'ark-player-resist', 'num'],
        ['day_speed_scale', 'ark-day-speed', 'num'],
        ['night_speed_scale', 'ark-night-speed', 'num'],
        ['player_stamina_drain', 'ark-stamina-drain', 'num'],
        ['player_health_regen', 'ark-health-regen', 'num'],
        ['player_oxygen_drain', 'ark-oxygen-drain', 'num'],
        ['player_item_weight_mult', 'ark-item-weight', 'num'],
        ['override_official_difficulty', 'ark-override-diff', 'num'],
        ['dino_count_multiplier', 'ark-dino-count', 'num'],
        ['resource_respawn_period_mult', 'ark-resource-resp', 'num'],
        ['crop_growth_speed', 'ark-crop-growth', 'num'],
        ['max_tribe_size', 'ark-max-tribe', 'int'],
        ['kick_idle_period', 'ark-kick-idle', 'num'],
        ['baby_imprint_amount_mult', 'ark-baby-imprint', 'num'],
        ['baby_cuddle_interval_mult', 'ark-baby-cuddle', 'num'],
        ['active_event', 'ark-active-event', 'text'],
        ['global_voice_chat', 'ark-voice-chat', 'bool'],
        ['proximity_chat', 'ark-proximity-chat', 'bool'],
        ['pve_disable_friendly_fire', 'ark-pve-ff', 'bool'],
        ['allow_flyer_carry_pve', 'ark-flyer-carry', 'bool'],
        ['allow_raid_dino_feeding', 'ark-raid-feeding', 'bool'],
        ['allow_anyone_baby_imprint', 'ark-anyone-imprint', 'bool'],
        ['use_corpse_locator', 'ark-corpse', 'bool'],
        ['show_floating_damage_text', 'ark-float-dmg', 'bool'],
        ['server_hardcore', 'ark-hardcore', 'bool'],
        ['admin_logging', 'ark-admin-log', 'bool'],
        ['structure_damage', null, 'fixed', 1],
        ['structure_resistance', null, 'fixed', 1],
        ['structure_resistance_multiplier', null, 'fixed', 1],
        ['difficulty_offset', null, 'fixed', 0.2],
        ['dino_stamina_drain', null, 'fixed', 1],
        ['dino_health_regen', null, 'fixed', 1],
        ['structure_decay_multiplier', null, 'fixed', 1],
        ['pvp_gamma', null, 'fixed', false],
        ['disable_weather_fog', null, 'fixed', false],
        ['increase_pvp_respawn_interval', null, 'fixed', false],
        ['auto_destroy_old_structures', null, 'fixed', false],
        ['enable_extra_structure_prevention', null, 'fixed', false],
        ['max_difficulty', null, 'fixed', false],
        ['allow_custom_recipes', null, 'fixed', true],
        ['pve_allow_tribe_war', null, 'fixed', true],
        ['override_structure_platform_prevention', null, 'fixed', false],
        ['player_harvesting_damage_mult', null, 'fixed', 1],
        ['dino_harvesting_damage_mult', null, 'fixed', 3.2],
        ['player_turret_damage_mult', null, 'fixed', 1],
        ['platform_saddle_build_area_bounds', null, 'fixed', 1],
        ['baby_food_consume_speed', null, 'fixed', 1],
        ['baby_lost_imprint_quality_speed', null, 'fixed', 1],
        ['max_tribe_logs', null, 'fixed', 100],
        ['lay_egg_interval', null, 'fixed', 1],
        ['dino_food_drain', null, 'fixed', 1],
      ],
      background: {
        start: '⏳ Installation ARK démarrée — ~15 Go, prévoir 30-60 min',
        success: (name) => `✓ Serveur ARK "${name}" prêt !`,
        error: 'Erreur ARK : ',
      },
    },
    detail: {
      mods: false,
      sections: ['ark-info-section'],
      info: (rec, g) => ({
        'ark-info-map': String(orDefault(rec.map, 'TheIsland')),
        'ark-info-port': g.port,
        'ark-info-players': String(orDefault(rec.max_players, '20')),
        'ark-info-admin-pass': MASK,
      }),
      unsetRam: 4,
    },
    readyMarkers: [['ark server is running']],
    options: {
      marker: 'data-options-ark',
      settings: 'record',
      load: 'get_ark_settings',
      loadError: 'Erreur chargement paramètres ARK : ',
      save: 'update_ark_settings',
      config: arkConfig,
      passwordShown: 'ark-info-admin-pass',
      fields: [
        ['opt-ark-map', 'map', 'TheIsland', 'text'],
        ['opt-ark-max-players', 'max_players', 20, 'whole'],
        ['opt-ark-password', 'password', '', 'text'],
        ['opt-ark-admin-pass', 'admin_password', DEFAULT_ADMIN_PASSWORD, 'text'],
        ['opt-ark-rcon-pass', 'rcon_password', DEFAULT_ARK_RCON_PASSWORD, 'text'],
        ['opt-ark-rcon', 'rcon_enabled', true, 'flag'],
        ['opt-ark-xp-mult', 'xp_multiplier', 1.0, 'decimal'],
        ['opt-ark-harvest', 'harvest_multiplier', 1.0, 'decimal'],
        ['opt-ark-tame', 'tame_speed_multiplier', 1.0, 'decimal'],
        ['opt-ark-baby', 'baby_mature_speed', 1.0, 'decimal'],
        ['opt-ark-egg', 'egg_hatch_speed', 1.0, 'decimal'],
        ['opt-ark-dino-dmg', 'dino_damage_multiplier', 1.0, 'decimal'],
        ['opt-ark-dino-resist', 'dino_resistance_multiplier', 1.0, 'decimal'],
        ['opt-ark-player-dmg', 'player_damage_multiplier', 1.0, 'decimal'],
        ['opt-ark-player-resist', 'player_resistance_multiplier', 1.0, 'decimal'],
        ['opt-ark-food-drain', 'player_food_drain', 1.0, 'decimal'],
        ['opt-ark-water-drain', 'player_water_drain', 1.0, 'decimal'],
        ['opt-ark-struct-dmg', 'structure_damage', 1.0, 'decimal'],
        ['opt-ark-struct-resist', 'structure_resistance', 1.0, 'decimal'],
        ['opt-ark-day-speed', 'day_speed_scale', 1.0, 'decimal'],
        ['opt-ark-night-speed', 'night_speed_scale', 1.0, 'decimal'],
        ['opt-ark-pvp', 'pvp', true, 'flag'],
        ['opt-ark-third', 'allow_third_person', true, 'flag'],
        ['opt-ark-map-loc', 'show_map', true, 'flag'],
        ['opt-ark-crosshair', 'cross_hair', true, 'flag'],
        ['opt-ark-hud', 'hud', true, 'flag'],
        ['opt-ark-flyers', 'allow_flyers_in_caves', false, 'flag'],
        ['opt-ark-voice-chat', 'global_voice_chat', false, 'flag'],
        ['opt-ark-proximity-chat', 'proximity_chat', false, 'flag'],
        ['opt-ark-pve-ff', 'pve_disable_friendly_fire', false, 'flag'],
        ['opt-ark-cave-build', 'allow_cave_building_pvp', false, 'flag'],
        ['opt-ark-raid-feeding', 'allow_raid_dino_feeding', false, 'flag'],
        ['opt-ark-flyer-carry', 'allow_flyer_carry_pve', false, 'flag'],
        ['opt-ark-hardcore', 'server_hardcore', false, 'flag'],
        ['opt-ark-admin-log', 'admin_logging', true, 'flag'],
        ['opt-ark-corpse', 'use_corpse_locator', true, 'flag'],
        ['opt-ark-float-dmg', 'show_floating_damage_text', true, 'flag'],
        ['opt-ark-anyone-imprint', 'allow_anyone_baby_imprint', false, 'flag'],
        ['opt-ark-difficulty', 'difficulty_offset', 0.2, 'decimal'],
        ['opt-ark-override-diff', 'override_official_difficulty', 5.0, 'decimal'],
        ['opt-ark-dino-count', 'dino_count_multiplier', 1.0, 'decimal'],
        ['opt-ark-resource-resp', 'resource_respawn_period_mult', 1.0, 'decimal'],
        ['opt-ark-crop-growth', 'crop_growth_speed', 1.0, 'decimal'],
        ['opt-ark-lay-egg', 'lay_egg_interval', 1.0, 'decimal'],
        ['opt-ark-max-tribe', 'max_tribe_size', 0, 'whole'],
        ['opt-ark-kick-idle', 'kick_idle_period', 3600, 'decimal'],
        ['opt-ark-baby-imprint', 'baby_imprint_amount_mult', 1.0, 'decimal'],
        ['opt-ark-baby-cuddle', 'baby_cuddle_interval_mult', 1.0, 'decimal'],
        ['opt-ark-active-event', 'active_event', 'None', 'text'],
        ['opt-ark-motd', 'motd', '', 'text'],
        ['opt-ark-stamina-drain', 'player_stamina_drain', 1.0, 'decimal'],
        ['opt-ark-health-regen', 'player_health_regen', 1.0, 'decimal'],
        ['opt-ark-oxygen-drain', 'player_oxygen_drain', 1.0, 'decimal'],
        ['opt-ark-item-weight', 'player_item_weight_mult', 1.0, 'decimal'],
        ['opt-ark-dino-stamina', 'dino_stamina_drain', 1.0, 'decimal'],
        ['opt-ark-dino-health-regen', 'dino_health_regen', 1.0, 'decimal'],
        ['opt-ark-struct-decay', 'structure_decay_multiplier', 1.0, 'decimal'],
      ],
    },
  },
  nextcloud: {
    name: 'Drive', color: '#0ea5e9', port: '8080', portNote: 'TCP/HTTPS — Nextcloud',
    installLabel: 'Drive',
    icon: {
      card: cloudIcon,
      library: cloudIcon,
    },
    library: {
      available: true, category: 'Stockage personnel',
      players: 'Famille (multi-comptes)', ram_min: 2, ram_rec: 4, difficulty: 'Facile', difficulty_color: 'green',
      description: "Ton propre stockage de fichiers en ligne, hébergé sur ton PC. Crée des comptes pour ta famille, partagez photos et fichiers, accédez-y depuis un navigateur ou l'appli mobile Nextcloud. Installation automatique via Docker.",
      perf_note: "L'espace de stockage = l'espace disque disponible sur ton PC. La vitesse de transfert dépend de ta connexion internet (upload).",
      features: ['Interface web type Drive', 'App mobile Android/iOS', 'Comptes multiples (famille)', 'Tunnel playit en HTTPS', 'Installation Docker automatique'],
    },
    create: {
      title: 'Drive',
      marker: 'data-nc-only',
      ranges: { ram: [2, 16, 4], players: [1, 50, 10] },
      reset: { 'nc-admin-password': '', 'nc-admin-user': 'admin' },
      fields: [
        ['version', null, 'fixed', 'latest'],
        ['server_type', null, 'fixed', 'Nextcloud Docker'],
        ['admin_user', 'nc-admin-user', 'text', 'admin'],
        ['admin_password', 'nc-admin-password', 'text'],
      ],
      refuse: (values) => (String(values['nc-admin-password'] ?? '').length < 8
        ? "Choisis un mot de passe admin d'au moins 8 caractères." : ''),
      background: {
        start: '⏳ Installation du Drive démarrée — Docker peut prendre plusieurs minutes...',
        success: (name) => `✓ Drive "${name}" prêt !`,
        error: 'Erreur Drive : ',
      },
    },
    detail: {
      mods: false,
      sections: ['nc-info-section', 'nc-access-section'],
      info: (rec, g) => ({
        'nc-info-port': g.port,
        'nc-info-admin-user': String(orDefault(rec.admin_user, 'admin')),
      }),
      summary: (rec, g) => `Drive — Port local : ${g.port} | Géré par Docker (docker compose)`,
      unsetRam: 4,
      // Its containers run on their own: a running drive is ready.
      readyWhenOnline: true,
    },
    readyMarkers: [['apache', 'configured'], ['resuming normal operations']],
    options: {
      marker: 'data-options-nc',
      settings: 'account',
      userField: 'opt-nc-admin-user',
      passwordField: 'opt-nc-admin-pass',
      userShown: 'nc-info-admin-user',
    },
  },
  rust: {
    name: 'Rust', color: '#f87171', port: '28015', portNote: 'UDP+TCP — Rust',
    library: {
      available: false, category: 'Survie / PvP',
      players: '10 – 200', ram_min: 6, ram_rec: 12, difficulty: 'Intense', difficulty_color: 'red',
      description: 'FPS survie hardcore et PvP. Construis, pille et domine dans un monde post-apocalyptique.',
      perf_note: 'Très demandant en RAM et CPU multi-cœurs. Prévoir au moins 12 Go RAM pour 50+ joueurs.',
      features: ['PvP hardcore', 'Base building', 'Wipe régulier conseillé'],
    },
  },
  valheim: {
    name: 'Valheim', color: '#a78bfa', port: '2456', portRange: '2456-2458', portNote: 'UDP — Valheim',
    library: {
      available: false, category: 'Survie / RPG',
      players: '1 – 10', ram_min: 2, ram_rec: 4, difficulty: 'Facile', difficulty_color: 'green',
      description: 'RPG de survie Viking. Combats des monstres, construis des longhouses et explore un monde mythique nordique.',
      perf_note: 'Serveur très léger — parfait pour les petites configs. Idéal pour jouer entre amis.',
      features: ["Jusqu'à 10 joueurs", 'Léger et performant', 'Co-op survie & exploration'],
    },
  },
  terraria: {
    name: 'Terraria', color: '#34d399', port: '7777', portNote: 'TCP — Terraria',
    library: {
      available: false, category: 'Action / Aventure 2D',
      players: '1 – 255', ram_min: 1, ram_rec: 2, difficulty: 'Facile', difficulty_color: 'green',
      description: "Jeu d'action-aventure 2D. Explore des donjons, bats des boss et construis des mondes entiers.",
      perf_note: 'Serveur ultra-léger, parfait même sur des PCs modestes. Supporte des centaines de joueurs.',
      features: ["Jusqu'à 255 joueurs", 'Ultra-léger', 'Mods TModLoader'],
    },
  },
};

// Ready texts that are no one game's own; like the games' markers, they count for every server.
const COMMON_READY_MARKERS = [
  ['server is ready'],
  ['logged into steam'],
  ['usessl=false'],
  ['full server startup'],
  ['has successfully started'],
];

// The game's entry, or null for a game the page doesn't know.
export function gameInfo(game) {
  return typeof game === 'string' && Object.hasOwn(GAMES, game) ? GAMES[game] : null;
}

// The entry of a game the page creates and hosts, or null.
export function hostedGame(game) {
  const info = gameInfo(game);
  return info && info.create ? info : null;
}

// Name, colour, port and port label; an unknown game shows its own id and "?".
export function metaOfGame(game) {
  const info = gameInfo(game);
  if (!info) return { name: game, color: 'var(--purple-light)', port: '?', portLabel: '?' };
  return { name: info.name, color: info.color, port: info.port, portLabel: `${info.portRange || info.port} (${info.portNote})` };
}

// The library cards, in order: each game's id, name and colour with its `library` entry.
export function libraryGames() {
  return Object.entries(GAMES).map(([id, g]) => ({ id, name: g.name, color: g.color, icon: g.icon, ...g.library }));
}

// ---------------------------------------------------------------------------------------
// Page-wide state

let currentServer = null;
let serverRunning = false;
let consoleLines = [];
let consoleInterval = null;
let currentTab = 'console';
let _currentServerName = null;
let toastTimer = null;

let _playitPollInterval = null;

let _installPollInterval = null;
const _progressCache = new Map();
// Servers the install poll has seen installing, so that its end can tell a failure.
const _followedInstalls = new Set();

// ---------------------------------------------------------------------------------------
// Command channel and small helpers

export function invoke(cmd, args) {
  const bridge = globalThis.__ZELVIN__;
  if (!bridge || !bridge.core || typeof bridge.core.invoke !== 'function') {
    return Promise.reject('Interface native indisponible.');
  }
  try {
    return Promise.resolve(bridge.core.invoke(cmd, args === undefined ? {} : args));
  } catch (e) {
    return Promise.reject(e);
  }
}

// The rejection value as text: the native side rejects with a string.
export function errorText(e) {
  if (typeof e === 'string') return e;
  if (e && typeof e.message === 'string') return e.message;
  return String(e);
}

export function esc(str) {
  if (!str) return '';
  return String(str)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

export function setText(id, val) {
  const el = document.getElementById(id);
  if (!el) return;
  el.textContent = val ? String(val) : '';
}

function isPlainObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

function storageGet(key) {
  try {
    return globalThis.localStorage.getItem(key);
  } catch (e) {
    return null;
  }
}

function storageSet(key, value) {
  try {
    globalThis.localStorage.setItem(key, value);
  } catch (e) {
    console.error('localStorage:', e);
  }
}

export function getGlobalAddresses() {
  const raw = storageGet(STORAGE_GLOBAL_ADDRESSES);
  if (raw === null || raw === undefined) return {};
  try {
    const value = JSON.parse(raw);
    return isPlainObject(value) ? value : {};
  } catch (e) {
    return {};
  }
}

export function saveGlobalAddresses(addresses) {
  storageSet(STORAGE_GLOBAL_ADDRESSES, JSON.stringify(addresses));
}

export function showCmdEnabled() {
  return storageGet(STORAGE_SHOW_CMD) === 'true';
}

export function toggleShowCmd(checked) {
  storageSet(STORAGE_SHOW_CMD, checked ? 'true' : 'false');
  showToast(checked ? 'Mode debug activé — les CMD seront visibles' : 'Mode normal — CMD cachés', '');
}

// The stored nickname, or '' when none (or only blanks) is stored.
export function storedUsername() {
  const raw = storageGet(STORAGE_USERNAME);
  return typeof raw === 'string' ? raw.trim() : '';
}

// ---------------------------------------------------------------------------------------
// Navigation, toast, creation modal

export function navTo(page) {
  if (page !== 'server-detail') stopConsolePoll();
  document.querySelectorAll('.nav-item').forEach((el) => el.classList.remove('active'));
  document.querySelectorAll('.page').forEach((el) => el.classList.remove('active'));
  const section = document.getElementById('page-' + page);
  if (section) section.classList.add('active');
  document.querySelectorAll('.nav-item').forEach((el) => {
    if (el.dataset.page === page) el.classList.add('active');
  });

  if (page === 'dashboard') loadDashboard();
  else if (page === 'library') loadLibrary();
  else if (page === 'network') loadNetworkPage();
  else if (page === 'settings') loadSettings();
  else if (page === 'help') {
    const search = document.getElementById('help-search');
    if (search) search.value = '';
    filterHelp('');
  } else if (page === 'new') {
    const search = document.getElementById('game-search');
    if (search) search.value = '';
    filterGames('');
  }
}

export function showToast(msg, type) {
  const toast = document.getElementById('toast');
  if (!toast) return;
  toast.textContent = msg === undefined || msg === null ? '' : String(msg);
  toast.className = 'toast show' + (type ? ' toast-' + type : '');
  if (toastTimer) clearTimeout(toastTimer);
  toastTimer = setTimeout(() => {
    toast.className = 'toast';
    toastTimer = null;
  }, 3500);
}

export function showModal(title, sub) {
  setText('modal-creating-title', title);
  setText('modal-creating-sub', sub);
  const fill = document.getElementById('modal-progress');
  if (fill) fill.style.width = '0%';
  const overlay = document.getElementById('modal-creating');
  if (overlay) overlay.style.display = 'flex';
}

export function updateModal(sub, progress) {
  setText('modal-creating-sub', sub);
  if (progress !== undefined && progress !== null) {
    const fill = document.getElementById('modal-progress');
    if (fill) fill.style.width = progress + '%';
  }
}

export function hideModal() {
  const overlay = document.getElementById('modal-creating');
  if (overlay) overlay.style.display = 'none';
}

export function stopConsolePoll() {
  if (consoleInterval) {
    clearInterval(consoleInterval);
    consoleInterval = null;
  }
  if (_playitPollInterval) {
    clearInterval(_playitPollInterval);
    _playitPollInterval = null;
  }
}

// ---------------------------------------------------------------------------------------
// Server records

// The usable records of a listing: entries that aren't objects with a name are skipped, so
// one bad record doesn't blank the dashboard. A listing that isn't a list is a failure.
export function serverRecords(list) {
  if (!Array.isArray(list)) throw new Error('réponse inattendue de list_servers');
  return list.filter((s) => isPlainObject(s) && typeof s.name === 'string' && s.name !== '');
}

export function statusOf(rec) {
  return rec.status || 'offline';
}

export function gameOf(rec) {
  return rec.game || 'minecraft';
}

export function typeLabel(rec) {
  const info = gameInfo(rec.game);
  return (info && info.typeLabel) || rec.server_type || 'Vanilla';
}

function shown(v) {
  return v === undefined || v === null || v === '' ? '?' : String(v);
}

export function cardMetaLine(rec) {
  return `${typeLabel(rec)} • ${shown(rec.version)} • ${shown(rec.ram)} Go RAM • max ${shown(rec.max_players)} joueurs`;
}

// A game without an install of its own reads as Minecraft, the default game.
export function installGameLabel(game) {
  const info = hostedGame(game);
  return info ? info.installLabel : GAMES.minecraft.installLabel;
}

export function dashboardStats(records) {
  const online = records.filter((r) => statusOf(r) === 'online');
  const ram = online.reduce((sum, r) => sum + (Number(r.ram) || 0), 0);
  return { active: `${online.length} / ${records.length}`, ram: `${ram} Go` };
}

// At most 60 characters, then "…".
export function shortError(msg) {
  const chars = Array.from(String(msg));
  return chars.length > 60 ? chars.slice(0, 60).join('') + '…' : chars.join('');
}

// The writes that fill stored per-game addresses into servers without one, in order.
export function addressFills(records, addresses) {
  const fills = [];
  for (const [game, addr] of Object.entries(addresses)) {
    if (typeof addr !== 'string' || addr === '') continue;
    for (const rec of records) {
      if (gameOf(rec) !== game) continue;
      if (rec.playit_address) continue;
      fills.push({ name: rec.name, address: addr });
    }
  }
  return fills;
}

export function matchesQuery(texts, query) {
  const q = (query || '').toLowerCase();
  if (q === '') return true;
  return texts.join(' ').toLowerCase().includes(q);
}

// ---------------------------------------------------------------------------------------
// Dashboard

const SVG_OPEN = '<svg width="20" height="20" viewBox="0 0 24 24" ';

// Icon bodies: what follows the opening <svg> attributes, drawn in colour c.

// The Minecraft blocks.
function blockIcon(c) {
  return `fill="${c}"><rect x="9" y="2" width="6" height="6"/><rect x="2" y="9" width="6" height="6"/><rect x="16" y="9" width="6" height="6"/><rect x="9" y="16" width="6" height="6"/></svg>`;
}

// The opening of a line-drawn icon in colour c.
function lineIcon(c) {
  return `fill="none" stroke="${c}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">`;
}

// The drive's cloud.
function cloudIcon(c) {
  return lineIcon(c) + '<path d="M17.5 19H7a5 5 0 1 1 1.1-9.9A6 6 0 0 1 19.6 11 4 4 0 0 1 17.5 19z"/></svg>';
}

// The plain capsule of a game without an icon of its own.
function capsuleIcon(c) {
  return `fill="none" stroke="${c}" stroke-width="2"><rect x="3" y="6" width="18" height="6" rx="3"/></svg>`;
}

export function getGameIconSvg(game) {
  const info = hostedGame(game);
  return SVG_OPEN + (info ? info.icon.card(info.color) : capsuleIcon('currentColor'));
}

export function emptyState(title, sub) {
  return `<div class="empty-state">
    <div class="empty-icon"><svg width="26" height="26" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round"><rect x="3" y="4" width="18" height="4" rx="1.5"/><rect x="3" y="10" width="18" height="4" rx="1.5"/><rect x="3" y="16" width="18" height="4" rx="1.5"/></svg></div>
    <div class="empty-title">${esc(title)}</div>
    <div class="empty-sub">${esc(sub)}</div>
    <button class="btn-primary" type="button">Créer un serveur</button>
  </div>`;
}

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function statusBadge(status) {
  if (status === 'online') return el('span', 'badge-on', 'En ligne');
  if (status === 'installing') {
    const badge = el('span', 'badge-installing');
    badge.append(el('span', 'spin-glyph', '⟳'), ' Installation...');
    return badge;
  }
  if (status === 'error') return el('span', 'badge-error', '⚠ Erreur');
  return el('span', 'badge-off', 'Hors ligne');
}

export function updateServerCardBadge(card, rec) {
  const actions = card.querySelector('.server-card-actions');
  if (!actions) return;
  actions.replaceChildren(statusBadge(statusOf(rec)));
}

export function buildServerCardEl(rec) {
  const name = rec.name;
  const status = statusOf(rec);
  const card = el('div', 'server-card');
  card.dataset.serverName = name;

  const icon = el('div', 'server-icon');
  icon.innerHTML = getGameIconSvg(gameOf(rec));

  const info = el('div', 'server-info');
  info.append(el('div', 'server-name', name), el('div', 'server-meta', cardMetaLine(rec)));

  const address = rec.playit_address;
  if (address !== undefined && address !== null && address !== '') {
    info.append(el('div', 'server-addr', String(address)));
  }

  if (status === 'error' && rec.error_msg) {
    const line = el('div', 'server-error', shortError(rec.error_msg));
    line.title = String(rec.error_msg);
    info.append(line);
  }

  if (status === 'installing') {
    const cached = _progressCache.get(name);
    const step = cached ? cached.step : 0;
    const block = el('div', 'server-progress');
    block.id = 'progress-bar-' + name;
    const head = el('div', 'server-progress-head');
    const msg = el('span', 'server-progress-msg', cached ? cached.msg : `Démarrage de l'installation ${installGameLabel(rec.game)}...`);
    msg.id = 'progress-msg-' + name;
    const pct = el('span', 'server-progress-pct', step + '%');
    pct.id = 'progress-pct-' + name;
    head.append(msg, pct);
    const track = el('div', 'server-progress-track');
    const fill = el('div', 'server-progress-fill');
    fill.id = 'progress-fill-' + name;
    fill.style.width = clampPercent(step) + '%';
    track.append(fill);
    block.append(head, track);
    info.append(block);
  }

  const actions = el('div', 'server-card-actions');
  actions.append(statusBadge(status));

  card.append(icon, info, actions);
  if (status === 'installing') {
    card.classList.add('installing');
  } else {
    card.addEventListener('click', () => showServerDetail(rec));
  }
  return card;
}

function clampPercent(step) {
  const n = Number(step);
  if (!Number.isFinite(n)) return 0;
  return Math.min(100, Math.max(0, n));
}

function serverCards(list) {
  return Array.from(list.querySelectorAll('.server-card'));
}

function followInstalls(records) {
  for (const rec of records) {
    if (statusOf(rec) === 'installing') _followedInstalls.add(rec.name);
  }
}

export async function loadDashboard() {
  try {
    const first = serverRecords(await invoke('list_servers'));
    const stats = dashboardStats(first);
    setText('stat-active', stats.active);
    setText('stat-ram', stats.ram);
    setText('stat-players', '—');

    for (const fill of addressFills(first, getGlobalAddresses())) {
      try {
        await invoke('update_server_meta', { name: fill.name, updates: { playit_address: fill.address } });
      } catch (e) {
        // tried again at the next load
      }
    }

    const fresh = serverRecords(await invoke('list_servers'));
    const list = document.getElementById('dashboard-server-list');
    if (!list) return;

    if (fresh.length === 0) {
      list.innerHTML = emptyState('Aucun serveur', 'Crée ton premier serveur pour commencer à jouer.');
      list.querySelector('.empty-state .btn-primary').addEventListener('click', () => navTo('new'));
      return;
    }

    if (list.querySelector('.empty-state')) list.replaceChildren();
    const names = new Set(fresh.map((r) => r.name));
    const existing = new Map();
    for (const card of serverCards(list)) {
      if (!names.has(card.dataset.serverName) || existing.has(card.dataset.serverName)) card.remove();
      else existing.set(card.dataset.serverName, card);
    }

    const ordered = [];
    for (const rec of fresh) {
      const card = existing.get(rec.name);
      if (card && statusOf(rec) === 'installing' && card.classList.contains('installing')) {
        updateServerCardBadge(card, rec);
        ordered.push(card);
      } else {
        const built = buildServerCardEl(rec);
        if (card) card.replaceWith(built);
        else list.append(built);
        ordered.push(built);
      }
    }
    for (const card of ordered) list.append(card);

    const anyInstalling = fresh.some((r) => statusOf(r) === 'installing');
    followInstalls(fresh);
    if (anyInstalling && !_installPollInterval) {
      _installPollInterval = setInterval(installPollTick, 2000);
    } else if (!anyInstalling && _installPollInterval) {
      clearInterval(_installPollInterval);
      _installPollInterval = null;
      _followedInstalls.clear();
    }
  } catch (e) {
    console.error('loadDashboard:', e);
  }
}

function findCard(name) {
  const list = document.getElementById('dashboard-server-list');
  if (!list) return null;
  return serverCards(list).find((card) => card.dataset.serverName === name) || null;
}

async function installPollTick() {
  let records;
  try {
    records = serverRecords(await invoke('list_servers'));
  } catch (e) {
    // A failed listing tells nothing about the installs: try again at the next tick.
    return;
  }
  const installing = records.filter((r) => statusOf(r) === 'installing');
  followInstalls(installing);

  for (const rec of installing) {
    try {
      const progress = await invoke('get_install_progress', { name: rec.name });
      if (isPlainObject(progress) && typeof progress.step === 'number') {
        const msg = progress.msg === undefined || progress.msg === null ? '' : String(progress.msg);
        _progressCache.set(rec.name, { step: progress.step, msg });
        const fill = document.getElementById('progress-fill-' + rec.name);
        if (fill) fill.style.width = clampPercent(progress.step) + '%';
        const msgEl = document.getElementById('progress-msg-' + rec.name);
        if (msgEl) msgEl.textContent = msg;
        const pctEl = document.getElementById('progress-pct-' + rec.name);
        if (pctEl) pctEl.textContent = progress.step + '%';
      }
    } catch (e) {
      // the card keeps its last progress
    }
    const card = findCard(rec.name);
    if (card) updateServerCardBadge(card, rec);
  }

  if (installing.length > 0 || !_installPollInterval) return;

  clearInterval(_installPollInterval);
  _installPollInterval = null;
  for (const rec of records) _progressCache.delete(rec.name);
  const failed = records.filter((r) => _followedInstalls.has(r.name) && statusOf(r) === 'error');
  _followedInstalls.clear();
  if (failed.length > 0) {
    const last = failed[failed.length - 1];
    showToast('Erreur : ' + (last.error_msg ? String(last.error_msg) : 'Erreur inconnue'), 'error');
  } else {
    showToast('✓ Installation terminée !', 'success');
  }
  const page = document.getElementById('page-dashboard');
  if (page && page.classList.contains('active')) loadDashboard();
}

export function filterDashboard(query) {
  const list = document.getElementById('dashboard-server-list');
  if (!list) return;
  for (const card of serverCards(list)) {
    const part = (cls) => {
      const node = card.querySelector(cls);
      return node ? node.textContent : '';
    };
    const visible = matchesQuery([part('.server-name'), part('.server-meta'), part('.server-addr')], query);
    card.style.display = visible ? '' : 'none';
  }
}

// ---------------------------------------------------------------------------------------
// Game library and game choice

export function difficultyColor(name) {
  if (name === 'green') return '#4ade80';
  if (name === 'amber') return '#fbbf24';
  if (name === 'red') return '#f87171';
  return '#7c5ff6';
}

// A library card's icon: the game's own when it is available, else the plain capsule.
export function getLibIconContent(game) {
  const c = esc(game.color);
  const open = '<svg width="26" height="26" viewBox="0 0 24 24" ';
  return open + (game.available && game.icon ? game.icon.library(c) : capsuleIcon(c));
}

const INFO_ICON = '<svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round"><circle cx="12" cy="12" r="9"/><path d="M12 11v5M12 8h.01"/></svg>';
const PLUS_ICON = '<svg class="btn-svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.5" stroke-linecap="round"><path d="M12 5v14M5 12h14"/></svg>';

function checkIcon(color) {
  return `<svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="${esc(color)}" stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round"><path d="M20 6L9 17l-5-5"/></svg>`;
}

export function buildLibraryCard(game) {
  const card = document.createElement('div');
  card.className = 'library-card' + (game.available ? '' : ' library-card-soon');
  const badge = game.available
    ? '<span class="lib-badge lib-badge-available">Disponible</span>'
    : '<span class="lib-badge lib-badge-soon">Bientôt</span>';
  const icon = getLibIconContent(game);
  const tile = (label, value, color) =>
    `<div class="lib-spec"><div class="lib-spec-label">${esc(label)}</div><div class="lib-spec-value"${color ? ` style="color:${esc(color)}"` : ''}>${esc(value)}</div></div>`;
  const button = game.available
    ? `<button class="btn-primary lib-btn" type="button">${PLUS_ICON}Créer un serveur ${esc(game.name)}</button>`
    : '<button class="btn-secondary lib-btn" type="button" disabled>Bientôt disponible</button>';
  card.innerHTML = `
    <div class="lib-top">
      <div class="lib-icon">${icon}</div>
      <div class="lib-titles"><div class="lib-name">${esc(game.name)}</div><div class="lib-category">${esc(game.category)}</div></div>
      ${badge}
    </div>
    <div class="lib-description">${esc(game.description)}</div>
    <div class="lib-specs">
      ${tile('Joueurs', game.players)}
      ${tile('RAM minimum', game.ram_min + ' Go')}
      ${tile('RAM recommandée', game.ram_rec + ' Go', '#4ade80')}
      ${tile('Complexité', game.difficulty, difficultyColor(game.difficulty_color))}
    </div>
    <div class="lib-perf-note">${INFO_ICON}<span>${esc(game.perf_note)}</span></div>
    <div class="lib-features">${game.features.map((f) => `<div class="lib-feature">${checkIcon(game.color)}<span>${esc(f)}</span></div>`).join('')}</div>
    ${button}`;
  if (game.available) card.querySelector('.lib-btn').addEventListener('click', () => navTo('new'));
  return card;
}

export function loadLibrary() {
  const grid = document.getElementById('library-grid');
  if (!grid) return;
  grid.replaceChildren(...libraryGames().map(buildLibraryCard));
}

export function gameSearchText(keywords, name) {
  return (keywords || '') + (name || '').toLowerCase();
}

export function filterGames(query) {
  const q = (query || '').toLowerCase();
  document.querySelectorAll('#games-grid .game-card').forEach((card) => {
    const nameEl = card.querySelector('.game-name');
    const text = gameSearchText(card.dataset.search, nameEl ? nameEl.textContent : '');
    card.style.display = q === '' || text.includes(q) ? '' : 'none';
  });
}

// ---------------------------------------------------------------------------------------
// Creation form: the configuration object

const FORBIDDEN_NAME_CHARS = /[\s/\\:*?"<>|]/u;

// The trimmed name, or the French error to show.
export function checkServerName(raw) {
  const name = String(raw === undefined || raw === null ? '' : raw).trim();
  if (name === '') return { error: 'Donne un nom à ton serveur !', empty: true };
  if (FORBIDDEN_NAME_CHARS.test(name)) return { error: "Nom invalide — pas d'espaces ni de caractères spéciaux" };
  return { name };
}

export function toInteger(text) {
  const n = parseInt(String(text), 10);
  return Number.isNaN(n) ? 0 : n;
}

export function toNumber(text) {
  const n = parseFloat(String(text));
  return Number.isNaN(n) ? 0 : n;
}

// The configuration's keys in order, these first and then the game's `create.fields`:
// [key, control id, conversion, fixed value or fallback].
// Conversions: text, int, num, bool, fixed; text with a fallback replaces an empty value.
const COMMON_FIELDS = [
  ['game', 'config-current-game', 'text'],
  ['name', 'config-server-name', 'name'],
  ['network', 'net-playit', 'network'],
  ['ram', 'ram-slider', 'int'],
  ['max_players', 'players-slider', 'int'],
  ['motd', 'config-motd', 'text'],
];

// The configuration's keys of the game: the common ones, then the game's own.
function configFields(game) {
  const info = hostedGame(game);
  return info ? [...COMMON_FIELDS, ...info.create.fields] : COMMON_FIELDS;
}

// Every control id the configuration of a game reads.
export function configControlIds(game) {
  return configFields(game).map((f) => f[1]).filter((id) => id);
}

// Builds the ServerConfig from the controls' values: `values` maps a control id to its
// value text (inputs, selects) or to a boolean (toggles, and `net-playit`: selected).
export function buildServerConfig(game, values) {
  const config = {};
  for (const [key, id, kind, extra] of configFields(game)) {
    const v = id ? values[id] : undefined;
    switch (kind) {
      case 'fixed': config[key] = extra; break;
      case 'name': config[key] = String(v === undefined ? '' : v).trim(); break;
      case 'network': config[key] = v ? 'playit' : 'port'; break;
      case 'int': config[key] = toInteger(v); break;
      case 'num': config[key] = toNumber(v); break;
      case 'bool': config[key] = v === true; break;
      default: {
        const text = v === undefined || v === null ? '' : String(v);
        config[key] = text === '' && extra !== undefined ? extra : text;
      }
    }
  }
  return config;
}

// The version list of a Minecraft server type: [command, list shown when it fails].
export function versionSource(type) {
  const versions = GAMES.minecraft.create.versions;
  return Object.hasOwn(versions, type) ? versions[type] : versions.other;
}

// ---------------------------------------------------------------------------------------
// Creation form: the page side

const CREATE_BUTTON_HTML = '<svg class="btn-svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round"><path d="M20 6L9 17l-5-5"/></svg>Créer le serveur';

// Cleared on every opening of the form, whatever the game.
const COMMON_RESET = { 'config-server-name': '', 'config-motd': '' };

// Only the answer to the latest version request fills the select.
let versionRequest = 0;

function byId(id) {
  return document.getElementById(id);
}

function setValue(id, value) {
  const node = byId(id);
  if (node) node.value = value;
}

function setChecked(id, on) {
  const node = byId(id);
  if (node) node.checked = on;
}

// Control id → text value, or checked state for a boolean.
function applyReset(reset) {
  for (const [id, value] of Object.entries(reset)) {
    if (typeof value === 'boolean') setChecked(id, value);
    else setValue(id, value);
  }
}

function setSlider(slider, valueId, range) {
  const node = byId(slider);
  if (!node) return;
  node.min = String(range[0]);
  node.max = String(range[1]);
  node.value = String(range[2]);
  setText(valueId, String(range[2]));
}

// Shows the blocks marked for `game` and hides those marked for the other games.
function showMarked(game, markerOf) {
  for (const [g, info] of Object.entries(GAMES)) {
    const marker = markerOf(info);
    if (!marker) continue;
    document.querySelectorAll('[' + marker + ']').forEach((node) => {
      node.style.display = g === game ? '' : 'none';
    });
  }
}

export function showConfig(game) {
  const info = hostedGame(game);
  const create = info ? info.create : null;
  setText('config-game-title', create ? create.title : game);
  setValue('config-current-game', game);

  applyReset(COMMON_RESET);
  if (create) applyReset(create.reset);
  showMarked(game, (g) => g.create && g.create.marker);

  const ranges = (create || GAMES.minecraft.create).ranges;
  setSlider('ram-slider', 'ram-val', ranges.ram);
  setText('ram-min-label', ranges.ram[0] + ' Go');
  setText('ram-max-label', ranges.ram[1] + ' Go');
  setSlider('players-slider', 'players-val', ranges.players);
  setText('players-max-label', String(ranges.players[1]));

  document.querySelectorAll('.page').forEach((node) => node.classList.remove('active'));
  const page = byId('page-config');
  if (page) page.classList.add('active');
  document.querySelectorAll('.nav-item').forEach((node) => node.classList.remove('active'));

  const button = byId('btn-create-server');
  if (button) {
    button.innerHTML = CREATE_BUTTON_HTML;
    button.disabled = false;
  }

  if (create && create.versions) {
    const typeSelect = byId('server-type');
    const type = typeSelect ? typeSelect.value : 'Vanilla';
    if (type === 'Vanilla') loadMinecraftVersions();
    else onServerTypeChange(type);
  }
}

export function setOptions(select, versions, markFirst) {
  if (!select) return;
  select.replaceChildren();
  versions.forEach((v, i) => {
    const text = String(v);
    select.add(new Option(i === 0 && markFirst ? text + ' (dernière)' : text, text));
  });
}

function showLoading(select) {
  const loading = new Option('Chargement...', '');
  loading.disabled = true;
  select.replaceChildren(loading);
}

async function fillVersions([cmd, fallback]) {
  const select = byId('config-version');
  if (!select) return;
  const request = ++versionRequest;
  showLoading(select);
  let versions;
  try {
    const answer = await invoke(cmd);
    if (!Array.isArray(answer)) throw new Error('liste attendue');
    versions = answer;
  } catch (e) {
    versions = fallback;
  }
  if (request !== versionRequest) return;
  setOptions(select, versions, true);
}

export function loadMinecraftVersions() {
  return fillVersions(GAMES.minecraft.create.versions.vanilla);
}

export function onServerTypeChange(type) {
  return fillVersions(versionSource(type));
}

export function selectNet(type) {
  const playit = byId('net-playit');
  const port = byId('net-port');
  if (playit) playit.classList.toggle('selected', type === 'playit');
  if (port) port.classList.toggle('selected', type === 'port');
  const infoPlayit = byId('info-playit');
  const infoPort = byId('info-port');
  if (infoPlayit) infoPlayit.style.display = type === 'playit' ? '' : 'none';
  if (infoPort) infoPort.style.display = type === 'port' ? '' : 'none';
}

function readControls(game) {
  const values = {};
  for (const id of configControlIds(game)) {
    const node = byId(id);
    if (!node) continue;
    if (id === 'net-playit') values[id] = node.classList.contains('selected');
    else if (node.type === 'checkbox') values[id] = node.checked;
    else values[id] = node.value;
  }
  return values;
}

function setCreateEnabled(on) {
  const button = byId('btn-create-server');
  if (button) button.disabled = !on;
}

export async function createServer() {
  const nameField = byId('config-server-name');
  const checked = checkServerName(nameField ? nameField.value : '');
  if (checked.error) {
    if (checked.empty && nameField) nameField.focus();
    showToast(checked.error, 'error');
    return;
  }
  const name = checked.name;
  const gameField = byId('config-current-game');
  const game = gameField ? gameField.value : 'minecraft';
  const info = hostedGame(game);
  const create = info ? info.create : null;
  setCreateEnabled(false);

  const values = readControls(game);
  const refused = create && create.refuse ? create.refuse(values) : '';
  if (refused) {
    setCreateEnabled(true);
    showToast(refused, 'error');
    return;
  }

  const config = buildServerConfig(game, values);

  if (create && create.modal) {
    const { title, steps } = create.modal;
    showModal(title, steps[0][0]);
    for (const [text, progress] of steps) updateModal(text, progress);
    try {
      await invoke('create_server', { config });
    } catch (e) {
      hideModal();
      setCreateEnabled(true);
      showToast('Erreur : ' + errorText(e), 'error');
      return;
    }
    updateModal('Serveur créé !', 100);
    setTimeout(() => {
      hideModal();
      showToast(`Serveur "${name}" créé !`, 'success');
      if (nameField) nameField.value = '';
      setCreateEnabled(true);
      navTo('dashboard');
    }, 700);
    return;
  }

  const texts = create ? create.background : null;
  if (!texts) {
    // The native side answers an unknown game with its own text.
    try {
      await invoke('create_server', { config });
    } catch (e) {
      showToast('Erreur : ' + errorText(e), 'error');
    }
    setCreateEnabled(true);
    return;
  }
  navTo('dashboard');
  showToast(texts.start, '');
  const pending = invoke('create_server', { config });
  setCreateEnabled(true);
  pending.then(
    () => {
      showToast(texts.success(name), 'success');
      loadDashboard();
      if (nameField) nameField.value = '';
      setCreateEnabled(true);
    },
    (e) => {
      setCreateEnabled(true);
      const message = errorText(e);
      if (message.includes('existe déjà')) {
        showToast('Installation déjà en cours.', '');
        return;
      }
      showToast(texts.error + message, 'error');
      loadDashboard();
    },
  );
}

// ---------------------------------------------------------------------------------------
// Server detail and console

const MAX_PAGE_CONSOLE_LINES = 500;
const CONSOLE_POLL_MS = 2500;
const RESTART_PAUSE_MS = 3000;
const ADDRESS_POLL_MS = 3000;
const COPIED_MS = 2000;

const PLAY_ICON = '<svg class="btn-svg" viewBox="0 0 24 24" fill="currentColor"><path d="M7 4l13 8-13 8z"/></svg>';
const COPY_ICON = '<svg class="btn-svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><rect x="9" y="9" width="12" height="12" rx="2"/><path d="M5 15H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1h10a1 1 0 0 1 1 1v1"/></svg>';
const MASK = '••••••••';
const DETAIL_SVG_OPEN = '<svg width="26" height="26" viewBox="0 0 24 24" ';

// Every game's ready markers count for every server: a line tells nothing of its game.
const READY_MARKERS = [...COMMON_READY_MARKERS, ...Object.values(GAMES).flatMap((g) => g.readyMarkers || [])];

export function pad(n) {
  return String(n).padStart(2, '0');
}

export function getTime(date = new Date()) {
  return `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`;
}

export function classifyLog(line) {
  const l = String(line).toLowerCase();
  if (l.includes('error') || l.includes('exception') || l.includes('fatal') || l.includes('crash')) return 'error';
  if (l.includes('warn')) return 'warn';
  return 'info';
}

export function isReadyLine(line) {
  const l = String(line).toLowerCase();
  return READY_MARKERS.some((parts) => parts.every((p) => (typeof p === 'string' ? l.includes(p) : p.test(l))));
}

// A console tick reports a crash only for a record it trusts: the server the page believes
// running went offline while no stop or restart asked here was under way, and nothing about
// the poll changed while the listing was asked for.
export function crashDetected(rec, { running, busy, stale }) {
  return Boolean(rec) && running && !busy && !stale && statusOf(rec) === 'offline';
}

export function detailMetaLine(rec) {
  return `${typeLabel(rec)} • v${shown(rec.version)}`;
}

export function detailRamPill(rec) {
  return rec.ram ? `${rec.ram} Go` : '—';
}

export function detailPlayersPill(rec) {
  const max = rec.max_players;
  return `0 / ${max === undefined || max === null || max === '' ? '—' : max}`;
}

// The game whose server page a record gets: its own when the page hosts it, else Minecraft's.
function detailGame(rec) {
  return hostedGame(gameOf(rec)) || GAMES.minecraft;
}

// The third line the console opens with.
export function detailSummaryLine(rec) {
  const info = detailGame(rec);
  if (info.detail.summary) return info.detail.summary(rec, info);
  return `RAM : ${shown(rec.ram)} Go | Max joueurs : ${shown(rec.max_players)}`;
}

function orDefault(v, fallback) {
  return v === undefined || v === null || v === '' ? fallback : v;
}

// The memory range of the server's game: the creation form's, or 1 to 32 for a game the
// form doesn't create.
export function ramRange(game) {
  const info = hostedGame(game);
  return info ? [info.create.ranges.ram[0], info.create.ranges.ram[1]] : [1, 32];
}

function isShown(name) {
  return currentServer !== null && currentServer.name === name;
}

// Stops and restarts asked on this page, per server: the crash check waits for them.
const _controlBusy = new Map();
let _controlEpoch = 0;
let _consolePollId = 0;
let _consoleTickRunning = false;

function beginControl(name) {
  _controlBusy.set(name, (_controlBusy.get(name) || 0) + 1);
  _controlEpoch++;
}

function endControl(name) {
  const left = (_controlBusy.get(name) || 1) - 1;
  if (left > 0) _controlBusy.set(name, left);
  else _controlBusy.delete(name);
  _controlEpoch++;
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function show(id, visible) {
  const node = byId(id);
  if (node) node.style.display = visible ? '' : 'none';
}

export function showServerDetail(server) {
  if (!isPlainObject(server)) return;
  const status = statusOf(server);
  if (status === 'installing') {
    showToast("Installation en cours — attends la fin avant d'accéder au serveur.", '');
    return;
  }
  if (status === 'error') {
    const text = "Ce serveur a rencontré une erreur lors de l'installation :\n\n"
      + (server.error_msg ? String(server.error_msg) : 'Erreur inconnue')
      + "\n\nVoulez-vous l'ouvrir quand même pour le supprimer ?";
    if (!window.confirm(text)) return;
  }

  stopConsolePoll();
  _currentServerName = server.name;
  _lastKnownPlayitAddr = '';
  _settingsLoaded = null;
  currentServer = server;
  serverRunning = status === 'online';

  const game = gameOf(server);
  const info = detailGame(server);
  const meta = detailMetaLine(server);
  setText('server-page-title', server.name);
  setText('server-page-title2', server.name);
  setText('server-page-meta', meta);
  setText('server-page-meta2', meta);
  setText('server-page-ram', detailRamPill(server));
  setText('server-page-players', detailPlayersPill(server));

  const icon = byId('server-page-icon');
  if (icon) {
    icon.innerHTML = DETAIL_SVG_OPEN + info.icon.card(info.color);
    icon.style.color = info.color;
  }

  setText('playit-port-label', metaOfGame(gameInfo(game) ? game : 'minecraft').portLabel);

  show('mods-section', info.detail.mods);
  for (const other of Object.values(GAMES)) {
    for (const id of other.detail ? other.detail.sections : []) show(id, other === info);
  }
  if (info.detail.info) {
    for (const [id, text] of Object.entries(info.detail.info(server, info))) setText(id, text);
  }

  updateServerStatus(serverRunning);

  clearConsole();
  appendConsole(`Serveur : ${server.name}`, 'system');
  appendConsole(meta, 'system');
  appendConsole(detailSummaryLine(server), 'system');

  fillSystemBlock(server);

  refreshDisplayedAddress();
  startPlayitAddrPoll();

  if (serverRunning) {
    if (info.detail.readyWhenOnline) showReady();
    startConsolePoll();
  }

  switchTab('console');

  document.querySelectorAll('.nav-item').forEach((node) => node.classList.remove('active'));
  document.querySelectorAll('.page').forEach((node) => node.classList.remove('active'));
  const page = byId('page-server-detail');
  if (page) page.classList.add('active');
}

function fillSystemBlock(rec) {
  setValue('sys-name', rec.name);
  const [min, max] = ramRange(gameOf(rec));
  const slider = byId('sys-ram');
  const stored = rec.ram;
  const hasRam = stored !== undefined && stored !== null && stored !== '';
  if (slider) {
    slider.min = String(min);
    slider.max = String(max);
    slider.value = String(hasRam ? stored : detailGame(rec).detail.unsetRam);
  }
  setText('sys-ram-min', min + ' Go');
  setText('sys-ram-max', max + ' Go');
  setText('sys-ram-val', String(hasRam ? stored : slider ? slider.value : 4));
  setValue('sys-playit-address', rec.playit_address ? String(rec.playit_address) : '');
}

export function updateServerStatus(online) {
  serverRunning = online;
  const badge = byId('server-page-badge');
  if (badge) {
    badge.textContent = online ? 'En ligne' : 'Hors ligne';
    badge.className = online ? 'badge-on' : 'badge-off';
  }
  setText('server-page-status2', online ? 'En ligne' : 'Hors ligne');
  const start = byId('btn-start-server');
  if (start) {
    start.disabled = online;
    start.innerHTML = PLAY_ICON + (online ? ' En cours...' : ' Lancer le serveur');
  }
  const stop = byId('btn-stop-server');
  if (stop) stop.disabled = !online;
  const restart = byId('btn-restart-server');
  if (restart) restart.disabled = !online;
  show('console-live-badge', online);
}

function showReady() {
  const badge = byId('server-page-badge');
  if (badge) {
    badge.textContent = 'Prêt ✓';
    badge.className = 'badge-on';
  }
  setText('server-page-status2', 'Prêt ✓');
}

export function switchTab(tab) {
  currentTab = tab;
  document.querySelectorAll('#page-server-detail .tab-btn').forEach((node) => {
    node.classList.toggle('active', node.dataset.tab === tab);
  });
  document.querySelectorAll('#page-server-detail .tab-panel').forEach((node) => {
    node.classList.toggle('active', node.id === 'tab-' + tab);
  });
  const area = document.querySelector('#page-server-detail .server-tab-content');
  if (area) area.scrollTop = 0;
  if (tab === 'network') {
    refreshPlayitStatus();
    refreshDisplayedAddress();
    if (serverRunning && currentServer) startPlayitAddrPoll();
  } else if (tab === 'options') {
    loadServerSettings();
  }
}

function setButton(id, disabled, html) {
  const node = byId(id);
  if (!node) return;
  node.disabled = disabled;
  if (html !== undefined) node.innerHTML = html;
}

export async function startServer() {
  const rec = currentServer;
  if (!rec) return;
  const name = rec.name;
  const game = gameOf(rec);
  const info = detailGame(rec);
  // Lines and display changes belong to this server's detail only.
  const say = (msg, type) => { if (isShown(name)) appendConsole(msg, type); };

  const startButton = byId('btn-start-server');
  if (startButton) {
    startButton.disabled = true;
    startButton.textContent = '⏳ Démarrage...';
  }
  say(`Démarrage du serveur "${name}"...`, 'system');
  if (info.detail.startLine) say(info.detail.startLine, 'system');

  if ((rec.network || 'playit') === 'playit') {
    try {
      const status = await invoke('get_playit_status');
      if (isPlainObject(status) && status.exe_present && status.configured) {
        const debug = showCmdEnabled();
        if (!status.running || debug) {
          say(debug ? "Démarrage de l'agent playit (mode debug, fenêtre visible)..." : "Démarrage de l'agent playit en arrière-plan...", 'system');
          invoke('setup_playit', { showCmd: debug }).then(
            () => say('✓ Agent playit actif', 'info'),
            (e) => say('⚠ playit : ' + errorText(e), 'warn'),
          );
        } else {
          say('✓ Agent playit déjà actif', 'info');
        }
      } else {
        say('⚠ playit non configuré — onglet "Réseau & Playit" pour le configurer', 'warn');
      }
    } catch (e) {
      say('⚠ Impossible de vérifier le statut playit', 'warn');
    }
  } else {
    say(`Mode : ouverture de port manuelle (port ${metaOfGame(game).port}).`, 'system');
  }

  say('Lancement du processus serveur...', 'system');
  say(`  → ${name} (C:\\Zelvin\\servers\\${name}\\start.bat)`, 'system');

  try {
    await invoke('start_server', { name, showCmd: showCmdEnabled() });
  } catch (e) {
    const message = errorText(e);
    if (isShown(name)) {
      setButton('btn-start-server', false, PLAY_ICON + ' Lancer le serveur');
      updateServerStatus(false);
      appendConsole('✗ Erreur : ' + message, 'error');
    }
    showToast('Erreur : ' + message, 'error');
    return;
  }
  if (!isShown(name)) {
    showToast('Serveur démarré !', 'success');
    return;
  }
  updateServerStatus(true);
  appendConsole('✓ Serveur démarré ! Attente des connexions...', 'info');
  const lines = info.detail.startedLines ? info.detail.startedLines(info) : ['  La console ci-dessous affichera les logs en temps réel.'];
  for (const line of lines) appendConsole(line, 'info');
  showToast('Serveur démarré !', 'success');
  startConsolePoll();
}

export async function stopServer() {
  const rec = currentServer;
  if (!rec) return;
  const name = rec.name;
  setButton('btn-stop-server', true);
  appendConsole('Arrêt du serveur...', 'system');
  beginControl(name);
  try {
    await invoke('stop_server', { name });
    if (isShown(name)) {
      updateServerStatus(false);
      stopConsolePoll();
      appendConsole('Serveur arrêté.', 'warn');
    }
    showToast('Serveur arrêté.', '');
  } catch (e) {
    if (isShown(name)) {
      setButton('btn-stop-server', false);
      appendConsole('Erreur arrêt : ' + errorText(e), 'error');
    }
  } finally {
    endControl(name);
  }
}

export async function restartServer() {
  const rec = currentServer;
  if (!rec) return;
  const name = rec.name;
  const say = (msg, type) => { if (isShown(name)) appendConsole(msg, type); };
  say('Redémarrage...', 'system');
  setButton('btn-restart-server', true);
  setButton('btn-stop-server', true);
  beginControl(name);
  let stopped = false;
  try {
    await invoke('stop_server', { name });
    stopped = true;
    say('Arrêté — redémarrage dans 3s...', 'warn');
    await sleep(RESTART_PAUSE_MS);
    await invoke('start_server', { name, showCmd: showCmdEnabled() });
    if (isShown(name)) {
      updateServerStatus(true);
      appendConsole('✓ Serveur redémarré !', 'info');
      startConsolePoll();
    }
    showToast('Serveur redémarré !', 'success');
  } catch (e) {
    say('Erreur redémarrage : ' + errorText(e), 'error');
    if (isShown(name)) {
      if (stopped) {
        // The stop went through: the server is down, whatever the start said.
        updateServerStatus(false);
        stopConsolePoll();
      } else {
        setButton('btn-restart-server', false);
        setButton('btn-stop-server', false);
      }
    }
  } finally {
    endControl(name);
  }
}

export function deleteServer() {
  if (!currentServer) return;
  setText('confirm-delete-name', currentServer.name);
  const overlay = byId('modal-confirm-delete');
  if (overlay) overlay.style.display = 'flex';
}

export function cancelDeleteServer() {
  const overlay = byId('modal-confirm-delete');
  if (overlay) overlay.style.display = 'none';
}

export async function confirmDeleteServer() {
  cancelDeleteServer();
  const rec = currentServer;
  if (!rec) return;
  try {
    await invoke('delete_server', { name: rec.name });
  } catch (e) {
    showToast('Erreur : ' + errorText(e), 'error');
    return;
  }
  showToast('Serveur supprimé.', '');
  if (currentServer === rec) {
    currentServer = null;
    stopConsolePoll();
    navTo('dashboard');
  }
}

export function startConsolePoll() {
  stopConsolePoll();
  const name = currentServer ? currentServer.name : null;
  const id = ++_consolePollId;
  consoleInterval = setInterval(() => consoleTick(name, id), CONSOLE_POLL_MS);
  _lastKnownPlayitAddr = '';
  startPlayitAddrPoll();
}

// Ticks don't overlap, so lines show in the order the native side handed them out.
async function consoleTick(name, id) {
  if (!currentServer || currentServer.name !== name) {
    if (id === _consolePollId) stopConsolePoll();
    return;
  }
  if (!serverRunning || _consoleTickRunning) return;
  _consoleTickRunning = true;
  try {
    try {
      const lines = await invoke('get_server_logs', { name });
      if (Array.isArray(lines) && isShown(name)) {
        for (const line of lines) {
          if (typeof line !== 'string' || line.trim() === '') continue;
          appendConsole(line, classifyLog(line));
          if (isReadyLine(line)) showReady();
        }
      }
    } catch (e) {
      // the next tick asks again
    }
    const epoch = _controlEpoch;
    try {
      const records = serverRecords(await invoke('list_servers'));
      const rec = records.find((r) => r.name === name);
      const stale = epoch !== _controlEpoch || id !== _consolePollId || consoleInterval === null || !isShown(name);
      if (crashDetected(rec, { running: serverRunning, busy: _controlBusy.has(name), stale })) {
        updateServerStatus(false);
        stopConsolePoll();
        appendConsole("⚠ Le serveur s'est arrêté (crash ou arrêt externe).", 'error');
        showToast('Serveur arrêté de façon inattendue !', 'error');
      }
    } catch (e) {
      // the next tick asks again
    }
  } finally {
    _consoleTickRunning = false;
  }
}

export function appendConsole(msg, type) {
  const box = byId('console-output');
  if (!box) return;
  const placeholder = box.querySelector('.console-placeholder');
  if (placeholder) placeholder.remove();
  // Text, never markup: server output carries what remote players type.
  const line = el('div', 'console-line-' + (type || 'info'), `[${getTime()}] ${msg}`);
  box.append(line);
  box.scrollTop = box.scrollHeight;
  consoleLines.push(line);
  while (consoleLines.length > MAX_PAGE_CONSOLE_LINES) consoleLines.shift().remove();
}

export function clearConsole() {
  const box = byId('console-output');
  if (box) box.replaceChildren(el('div', 'console-placeholder', 'En attente du démarrage...'));
  consoleLines = [];
}

export async function sendConsoleCommand() {
  const input = byId('console-input');
  if (!input) return;
  const command = input.value.trim();
  if (command === '' || !currentServer || !serverRunning) return;
  const name = currentServer.name;
  appendConsole('> ' + command, 'system');
  input.value = '';
  try {
    await invoke('send_console_command', { name, command });
  } catch (e) {
    if (isShown(name)) appendConsole('Erreur envoi commande : ' + errorText(e), 'error');
  }
}

export async function openModsFolder() {
  if (!currentServer) return;
  try {
    const path = await invoke('open_mods_folder', { name: currentServer.name });
    showToast('Dossier ouvert : ' + (path === undefined || path === null ? '' : String(path)), 'success');
  } catch (e) {
    showToast('Erreur : ' + errorText(e), 'error');
  }
}

// ---------------------------------------------------------------------------------------
// Network tab and network page

const PLAYIT_DASHBOARD_URL = 'https://playit.gg/account';
const PLAYIT_TUNNELS_URL = 'https://playit.gg/account/tunnels';
const DRIVE_LOCAL_URL = `http://localhost:${GAMES.nextcloud.port}`;

let _lastKnownPlayitAddr = '';

export function playitDisplay(status) {
  const s = isPlainObject(status) ? status : {};
  if (!s.exe_present) {
    return { state: 'stopped', title: 'playit non téléchargé', sub: 'Il sera téléchargé automatiquement au premier démarrage.', guide: true };
  }
  if (!s.configured) {
    return { state: 'stopped', title: 'Compte non configuré', sub: 'Suis le guide ci-dessous pour configurer playit une seule fois.', guide: true };
  }
  if (s.running) {
    const addr = typeof s.tunnel_address === 'string' ? s.tunnel_address.trim() : '';
    return { state: 'running', title: 'Agent actif', sub: 'playit tourne en arrière-plan — tunnels actifs.' + (addr ? ' — ' + addr : ''), guide: false };
  }
  return { state: 'stopped', title: 'Agent arrêté', sub: "L'agent démarrera automatiquement au prochain lancement.", guide: false };
}

function showPlayitDisplay(display) {
  document.querySelectorAll('.playit-agent-dot').forEach((node) => { node.dataset.state = display.state; });
  document.querySelectorAll('.playit-agent-title').forEach((node) => { node.textContent = display.title; });
  document.querySelectorAll('.playit-agent-sub').forEach((node) => { node.textContent = display.sub; });
  if (display.guide !== null) show('playit-tuto-section', display.guide);
}

function takeAddress(name, addr) {
  if (!isShown(name)) return false;
  currentServer.playit_address = addr;
  refreshDisplayedAddress();
  setValue('sys-playit-address', addr);
  return true;
}

export async function refreshPlayitStatus() {
  let status;
  try {
    status = await invoke('get_playit_status');
  } catch (e) {
    showPlayitDisplay({ state: 'unknown', title: 'Statut inconnu', sub: errorText(e), guide: null });
    return;
  }
  const addr = isPlainObject(status) && typeof status.tunnel_address === 'string' ? status.tunnel_address.trim() : '';
  if (addr && currentServer) {
    const name = currentServer.name;
    try {
      await invoke('update_server_meta', { name, updates: { playit_address: addr } });
      takeAddress(name, addr);
    } catch (e) {
      // the record and the display stay as they were
    }
  }
  showPlayitDisplay(playitDisplay(status));
}

// The toast a set-up answer gives, and whether the status is read again.
export function setupAnswerToast(answer) {
  const text = typeof answer === 'string' ? answer : '';
  if (text.startsWith('claim:')) return { msg: 'playit ouvert — clique sur "Claim" dans ton navigateur pour créer ton compte', type: '', refresh: false };
  if (text === 'first_time') return { msg: 'playit ouvert — suis les étapes du guide', type: '', refresh: false };
  if (text === 'started') return { msg: 'Agent playit démarré !', type: 'success', refresh: true };
  return null;
}

export async function launchPlayitSetup() {
  let answer;
  try {
    answer = await invoke('setup_playit', { showCmd: showCmdEnabled() });
  } catch (e) {
    showToast('Erreur playit : ' + errorText(e), 'error');
    return;
  }
  const toast = setupAnswerToast(answer);
  if (!toast) return;
  showToast(toast.msg, toast.type);
  if (toast.refresh) refreshPlayitStatus();
}

export function startPlayitAddrPoll() {
  if (_playitPollInterval) {
    clearInterval(_playitPollInterval);
    _playitPollInterval = null;
  }
  if (!currentServer) return;
  const name = currentServer.name;
  const timer = setInterval(() => playitAddrStep(name, timer), ADDRESS_POLL_MS);
  _playitPollInterval = timer;
  playitAddrStep(name, timer);
}

async function playitAddrStep(name, timer) {
  if (!currentServer || currentServer.name !== name || _currentServerName !== name) {
    clearInterval(timer);
    if (_playitPollInterval === timer) _playitPollInterval = null;
    return;
  }
  try {
    const answer = await invoke('get_playit_tunnel_address');
    const addr = typeof answer === 'string' ? answer.trim() : '';
    if (addr === '' || addr === _lastKnownPlayitAddr) return;
    _lastKnownPlayitAddr = addr;
    await invoke('update_server_meta', { name, updates: { playit_address: addr } });
    if (!takeAddress(name, addr)) return;
    showToast('✓ Adresse playit : ' + addr, 'success');
    if (serverRunning) appendConsole('✓ Adresse playit détectée : ' + addr, 'info');
  } catch (e) {
    // the next step tries again
  }
}

// The hint shown in the network tab when the server has no address.
export function addressHint(rec) {
  if ((rec.network || 'playit') === 'playit') {
    return `Crée ton tunnel sur playit (port ${metaOfGame(gameOf(rec)).port}) et colle l'adresse dans Options → Configuration système.`;
  }
  return 'Tu as choisi l\'ouverture de port manuelle — ton IP publique + le port de ton jeu doit être donnée à tes amis.';
}

export function refreshDisplayedAddress() {
  const rec = currentServer;
  if (!rec) return;
  const addr = typeof rec.playit_address === 'string' ? rec.playit_address : '';
  if (addr.trim() !== '') {
    setText('server-address-display', addr);
    show('address-row-real', true);
    show('address-missing-alert', false);
  } else {
    show('address-row-real', false);
    show('address-missing-alert', true);
    setText('address-missing-desc', addressHint(rec));
  }
}

let _copiedTimer = null;

export async function copyAddress() {
  const box = byId('server-address-display');
  const text = box ? box.textContent : '';
  if (!text || !globalThis.navigator || !navigator.clipboard) return;
  try {
    await navigator.clipboard.writeText(text);
  } catch (e) {
    return;
  }
  const button = byId('btn-copy-address');
  if (button) {
    button.textContent = 'Copié !';
    button.classList.add('copied');
  }
  showToast('Adresse copiée !', 'success');
  if (_copiedTimer) clearTimeout(_copiedTimer);
  _copiedTimer = setTimeout(() => {
    _copiedTimer = null;
    if (!button) return;
    button.innerHTML = COPY_ICON + 'Copier';
    button.classList.remove('copied');
  }, COPIED_MS);
}

export async function applyGlobalAddressToServers(game, addr) {
  try {
    const records = serverRecords(await invoke('list_servers'));
    const targets = records.filter((r) => gameOf(r) === game);
    for (const rec of targets) {
      await invoke('update_server_meta', { name: rec.name, updates: { playit_address: addr } });
    }
    return targets.length;
  } catch (e) {
    return 0;
  }
}

export async function saveNetworkAddress(game) {
  const input = byId('net-addr-' + game);
  if (!input) return;
  const addr = input.value.trim();
  if (addr === '') {
    showToast('Entre une adresse valide.', 'error');
    return;
  }
  const addresses = getGlobalAddresses();
  addresses[game] = addr;
  saveGlobalAddresses(addresses);
  const count = await applyGlobalAddressToServers(game, addr);
  if (currentServer && gameOf(currentServer) === game) {
    currentServer.playit_address = addr;
    refreshDisplayedAddress();
  }
  showToast(`✓ Adresse enregistrée — ${count} serveur(s) mis à jour`, 'success');
  loadNetworkPage();
  loadDashboard();
}

// One group per game, in the order of each game's first server.
export function networkGroups(records, addresses) {
  const groups = new Map();
  for (const rec of records) {
    const game = gameOf(rec);
    if (!groups.has(game)) {
      const stored = addresses[game];
      groups.set(game, { game, meta: metaOfGame(game), address: typeof stored === 'string' ? stored : '', count: 0 });
    }
    groups.get(game).count++;
  }
  return [...groups.values()];
}

function plural(n, word) {
  return n > 1 ? word + 's' : word;
}

function copyText(text) {
  if (!globalThis.navigator || !navigator.clipboard) return;
  navigator.clipboard.writeText(text).then(() => showToast('Adresse copiée !', 'success'), () => {});
}

function outsideLink(href, text) {
  const link = el('a', '', text);
  link.href = href;
  link.target = '_blank';
  link.rel = 'noopener noreferrer';
  return link;
}

function buildNetworkBlock(group) {
  const { game, meta, address, count } = group;
  const block = el('div', 'config-section net-game-block');
  const head = el('div', 'config-section-head section-head-row');
  const title = el('span', 'net-game-title');
  const dot = el('span', 'net-game-dot');
  dot.style.background = meta.color;
  title.append(dot, el('span', '', meta.name));
  head.append(title, el('span', 'net-game-count', `${count} ${plural(count, 'serveur')} · port ${meta.port}`));

  const body = el('div', 'config-section-body');
  if (address) {
    const box = el('div', 'address-box', address);
    box.style.color = meta.color;
    const copy = el('button', 'btn-copy', 'Copier');
    copy.type = 'button';
    copy.addEventListener('click', () => copyText(address));
    const row = el('div', 'address-row');
    row.append(box, copy);
    body.append(el('div', 'net-addr-label', 'Adresse active'), row);
  } else {
    const alert = el('div', 'alert-box');
    const text = el('div');
    text.append(el('div', 'alert-title', 'Aucune adresse enregistrée'), el('div', 'alert-desc', "Copie l'adresse depuis ton dashboard playit et colle-la ci-dessous."));
    alert.append(el('div', 'alert-icon', '!'), text);
    body.append(alert);
  }

  const input = el('input', 'field-input mono-input');
  input.type = 'text';
  input.id = 'net-addr-' + game;
  input.value = address;
  input.autocomplete = 'off';
  input.spellcheck = false;
  input.placeholder = `ex: monserveur.gl.joinmc.link ou 147.x.x.x:${meta.port}`;
  const apply = el('button', 'btn-primary', 'Appliquer à tous');
  apply.type = 'button';
  apply.addEventListener('click', () => saveNetworkAddress(game));
  const edit = el('div', 'net-addr-edit');
  edit.append(input, apply);
  body.append(el('div', 'net-edit-label', address ? "Modifier l'adresse :" : 'Nouvelle adresse :'), edit);

  const footer = el('div', 'net-footer');
  footer.append('Copie depuis ', outsideLink(PLAYIT_TUNNELS_URL, 'playit → Tunnels'), ` · sera appliquée aux ${count} ${plural(count, 'serveur')} ${meta.name}`);
  body.append(footer);

  block.append(head, body);
  return block;
}

export async function loadNetworkPage() {
  refreshPlayitStatus();
  const section = byId('network-addresses-section');
  if (!section) return;
  let records;
  try {
    records = serverRecords(await invoke('list_servers'));
  } catch (e) {
    records = [];
  }
  const groups = networkGroups(records, getGlobalAddresses());
  if (groups.length === 0) {
    const empty = el('div', 'net-empty', 'Aucun serveur créé — ');
    const create = el('button', 'btn-ghost btn-small', 'créer un serveur');
    create.type = 'button';
    create.addEventListener('click', () => navTo('new'));
    empty.append(create);
    section.replaceChildren(empty);
    return;
  }
  section.replaceChildren(...groups.map(buildNetworkBlock));
}

export function openNextcloudLocal() {
  invoke('plugin:opener|open_url', { url: DRIVE_LOCAL_URL }).catch(() => {});
}

// ---------------------------------------------------------------------------------------
// Server options tab

const SETTINGS_NOT_LOADED = "les paramètres de ce serveur n'ont pas été chargés — clique sur ↻ Recharger.";

const PW_RECORD_RATES = ['player_stamina_rate', 'build_damage_rate', 'build_decay_rate', 'collection_drop_rate'];

// Control id → what it shows for a server.properties object (missing keys: the defaults).
export function minecraftFormValues(props) {
  const values = {};
  for (const [id, keys, def, toggle] of GAMES.minecraft.options.fields) {
    const raw = isPlainObject(props) && Object.hasOwn(props, keys[0]) ? props[keys[0]] : def;
    const text = raw === undefined || raw === null ? '' : String(raw);
    values[id] = toggle ? text === 'true' : text;
  }
  return values;
}

export function minecraftSettings(values) {
  const settings = {};
  for (const [id, keys, def, toggle] of GAMES.minecraft.options.fields) {
    const v = values[id];
    let text;
    if (toggle) text = v === true ? 'true' : 'false';
    else text = v === undefined || v === null ? def : String(v);
    for (const key of keys) settings[key] = text;
  }
  return settings;
}

// Control id → what it shows for a Palworld or ARK record (missing keys: the defaults).
export function gameFormValues(fields, record) {
  const values = {};
  for (const [id, key, def, save] of fields) {
    const v = isPlainObject(record) && Object.hasOwn(record, key) ? record[key] : def;
    values[id] = save === 'flag' ? v === true : v;
  }
  return values;
}

function leadingNumber(v, parse, def) {
  if (v === undefined || v === null) return def;
  const n = parse(String(v));
  return Number.isFinite(n) ? n : def;
}

export function gameSettingsConfig(fields, values) {
  const config = {};
  for (const [id, key, def, save] of fields) {
    const v = values[id];
    if (save === 'decimal') config[key] = leadingNumber(v, parseFloat, def);
    else if (save === 'whole') config[key] = leadingNumber(v, (t) => parseInt(t, 10), def);
    else if (save === 'flag') config[key] = v === true;
    else config[key] = v === undefined || v === null ? def : String(v);
  }
  return config;
}

export function palworldConfig(values, rec) {
  const config = { name: rec.name, game: 'palworld', ...gameSettingsConfig(GAMES.palworld.options.fields, values) };
  for (const key of PW_RECORD_RATES) {
    const v = rec[key];
    config[key] = typeof v === 'number' && v !== 0 ? v : 1.0;
  }
  config.non_login_penalty = rec.non_login_penalty !== false;
  config.fast_travel = true;
  config.start_location_map = true;
  config.backup_save = true;
  return config;
}

export function arkConfig(values, rec) {
  return { name: rec.name, game: 'ark', ...gameSettingsConfig(GAMES.ark.options.fields, values) };
}

// The index of the option a stored value selects: same text, or the same number ("2.0" for 2).
export function matchOption(options, value) {
  if (value === undefined || value === null || typeof value === 'boolean') return -1;
  const text = String(value);
  const same = options.indexOf(text);
  if (same >= 0 || text.trim() === '') return same;
  const n = Number(text);
  if (!Number.isFinite(n)) return -1;
  return options.findIndex((o) => o.trim() !== '' && Number(o) === n);
}

// Memory is sent when it changed; a stored value outside the slider's range that the slider
// still shows clamped counts as unchanged, so memory is never lowered behind the user's back.
export function systemUpdates(rec, ram, address, range) {
  const updates = {};
  const stored = rec.ram;
  const clampedOnly = typeof stored === 'number' && (stored < range[0] || stored > range[1])
    && ram === Math.min(range[1], Math.max(range[0], stored));
  if (ram !== stored && !clampedOnly) updates.ram = ram;
  const storedAddress = rec.playit_address === undefined || rec.playit_address === null ? '' : rec.playit_address;
  if (address !== storedAddress) updates.playit_address = address;
  return updates;
}

// Whose settings the game controls hold: set by a load that succeeded, cleared before each load.
let _settingsLoaded = null;
let _settingsLoadSeq = 0;

function fillControls(values) {
  for (const [id, value] of Object.entries(values)) {
    const node = byId(id);
    if (!node) continue;
    if (node.type === 'checkbox') node.checked = value === true;
    else if (node.tagName === 'SELECT') node.selectedIndex = matchOption(Array.from(node.options, (o) => o.value), value);
    else node.value = value === undefined || value === null ? '' : String(value);
  }
}

function readControlValues(ids) {
  const values = {};
  for (const id of ids) {
    const node = byId(id);
    if (!node) continue;
    values[id] = node.type === 'checkbox' ? node.checked : node.value;
  }
  return values;
}

// Where a game's settings are kept: how the Options tab resets its controls before a load,
// loads them and saves them. Each gets the game's `options` entry.
const SETTINGS_STORES = {
  // server.properties, read and written by the native side as texts.
  properties: {
    reset: () => fillControls(minecraftFormValues({})),
    async load(options, rec, name, ask) {
      try {
        const props = await invoke(options.load, { name });
        if (!ask.still()) return;
        if (!isPlainObject(props)) throw 'réponse inattendue';
        fillControls(minecraftFormValues(props));
        ask.loaded();
      } catch (e) {
        if (ask.still()) showToast(options.loadError + errorText(e), 'error');
      }
    },
    async save(options, rec, name) {
      const settings = minecraftSettings(readControlValues(options.fields.map((f) => f[0])));
      await invoke(options.save, { name, settings });
      showToast('Paramètres sauvegardés !', 'success');
    },
  },
  // The server's record, from which the native side writes the game's settings files.
  record: {
    reset: (options) => fillControls(gameFormValues(options.fields, {})),
    async load(options, rec, name, ask) {
      try {
        const record = await invoke(options.load, { name });
        if (!ask.still() || !isPlainObject(record)) return;
        fillControls(gameFormValues(options.fields, record));
        ask.loaded();
      } catch (e) {
        if (!ask.still()) return;
        showToast(options.loadError + errorText(e), 'error');
      }
    },
    async save(options, rec, name) {
      const values = readControlValues(options.fields.map((f) => f[0]));
      const config = options.config(values, rec);
      await invoke(options.save, { name, config });
      Object.assign(rec, config);
      if (isShown(name)) setText(options.passwordShown, MASK);
      showToast('Paramètres sauvegardés — redémarre le serveur pour appliquer.', 'success');
    },
  },
  // The administrator's name in the record; the password is never shown.
  account: {
    reset(options) {
      setValue(options.userField, 'admin');
      setValue(options.passwordField, '');
    },
    load(options, rec, name, ask) {
      setValue(options.userField, rec.admin_user ? String(rec.admin_user) : 'admin');
      setValue(options.passwordField, '');
      ask.loaded();
    },
    async save(options, rec, name) {
      const field = byId(options.userField);
      const user = field ? field.value.trim() : '';
      if (user === '') {
        showToast("L'identifiant ne peut pas être vide.", 'error');
        return;
      }
      await invoke('update_server_meta', { name, updates: { admin_user: user } });
      rec.admin_user = user;
      if (isShown(name)) {
        setText(options.userShown, user);
        setValue(options.passwordField, '');
      }
      showToast('Identifiant admin sauvegardé.', 'success');
    },
  },
};

// The Options tab entry of the game, or null for a game without one.
function optionsOf(game) {
  const info = hostedGame(game);
  return info && info.options ? info.options : null;
}

function settingsLoadedFor(rec) {
  return _settingsLoaded !== null && _settingsLoaded.name === rec.name && _settingsLoaded.game === gameOf(rec);
}

export async function loadServerSettings() {
  const rec = currentServer;
  if (!rec) return;
  const name = rec.name;
  const game = gameOf(rec);
  const options = optionsOf(game);
  showMarked(game, (g) => g.options && g.options.marker);
  const seq = ++_settingsLoadSeq;
  _settingsLoaded = null;
  if (!options) return;
  const store = SETTINGS_STORES[options.settings];
  store.reset(options);
  const ask = {
    still: () => seq === _settingsLoadSeq && isShown(name),
    loaded: () => { _settingsLoaded = { name, game }; },
  };
  await store.load(options, rec, name, ask);
}

export async function saveServerSettings() {
  const rec = currentServer;
  if (!rec) return;
  const name = rec.name;
  const options = optionsOf(gameOf(rec));
  if (!options) return;
  if (!settingsLoadedFor(rec)) {
    showToast('Erreur : ' + SETTINGS_NOT_LOADED, 'error');
    return;
  }
  try {
    await SETTINGS_STORES[options.settings].save(options, rec, name);
  } catch (e) {
    showToast('Erreur : ' + errorText(e), 'error');
  }
}

export async function saveSystemConfig() {
  const rec = currentServer;
  if (!rec) return;
  const nameField = byId('sys-name');
  const newName = nameField ? nameField.value.trim() : '';
  const slider = byId('sys-ram');
  const ram = parseInt(slider ? slider.value : '', 10);
  const addressField = byId('sys-playit-address');
  const address = addressField ? addressField.value.trim() : '';
  try {
    if (newName !== '' && newName !== rec.name) {
      const oldName = rec.name;
      await invoke('rename_server', { oldName, newName });
      rec.name = newName;
      if (_settingsLoaded && _settingsLoaded.name === oldName) _settingsLoaded.name = newName;
      if (currentServer === rec) {
        setText('server-page-title', newName);
        setText('server-page-title2', newName);
      }
    }
    const updates = systemUpdates(rec, ram, address, ramRange(gameOf(rec)));
    if (Object.keys(updates).length > 0) {
      await invoke('update_server_meta', { name: rec.name, updates });
      Object.assign(rec, updates);
    }
  } catch (e) {
    showToast('Erreur : ' + errorText(e), 'error');
    return;
  }
  try {
    const fresh = serverRecords(await invoke('list_servers')).find((r) => r.name === rec.name);
    if (fresh && currentServer === rec) currentServer = fresh;
  } catch (e) {
    // the merged record stands
  }
  showToast('Configuration sauvegardée !', 'success');
  refreshDisplayedAddress();
  loadDashboard();
}

// ---------------------------------------------------------------------------------------
// Help, settings

export function filterHelp(query) {
  const q = (query || '').toLowerCase();
  let any = false;
  document.querySelectorAll('#help-list .help-item').forEach((item) => {
    const match = matchesQuery([item.textContent], q);
    item.style.display = match ? '' : 'none';
    item.open = match && q !== '';
    if (match) any = true;
  });
  show('help-empty', q !== '' && !any);
}

export function loadSettings() {
  setValue('settings-username', storedUsername());
  setChecked('toggle-show-cmd', showCmdEnabled());
}

export function saveSettings() {
  const field = byId('settings-username');
  const name = field ? field.value.trim() : '';
  if (name === '') {
    showToast('Saisis un pseudo.', 'error');
    return;
  }
  storageSet(STORAGE_USERNAME, name);
  setText('user-display-name', name);
  setText('user-avatar-letter', Array.from(name)[0].toUpperCase());
  showToast('Sauvegardé !', 'success');
}

// ---------------------------------------------------------------------------------------
// Start-up

function bindClick(id, handler) {
  const node = byId(id);
  if (node) node.addEventListener('click', handler);
}

function bindSliderLabel(sliderId, valueId) {
  const node = byId(sliderId);
  if (node) node.addEventListener('input', () => setText(valueId, node.value));
}

function init() {
  const username = storedUsername();
  if (username) {
    setText('user-display-name', username);
    setText('user-avatar-letter', Array.from(username)[0].toUpperCase());
  }
  loadDashboard();
}

// The page's buttons name their action in data-action, or the section they lead to in data-nav.
const CLICK_ACTIONS = {
  'refresh-playit': refreshPlayitStatus,
  'setup-playit': launchPlayitSetup,
  'open-mods': openModsFolder,
  'clear-console': clearConsole,
  'send-command': sendConsoleCommand,
  'copy-address': copyAddress,
  'save-system': saveSystemConfig,
  'reload-settings': loadServerSettings,
  'save-settings': saveServerSettings,
  'open-drive': openNextcloudLocal,
  'save-preferences': saveSettings,
  'cancel-delete': cancelDeleteServer,
  'confirm-delete': confirmDeleteServer,
};

function bindInput(id, event, handler) {
  const node = byId(id);
  if (node) node.addEventListener(event, () => handler(node));
}

function start() {
  document.querySelectorAll('.nav-item').forEach((item) => {
    item.addEventListener('click', () => navTo(item.dataset.page));
  });
  document.querySelectorAll('[data-nav]').forEach((node) => {
    node.addEventListener('click', () => navTo(node.dataset.nav));
  });
  document.querySelectorAll('[data-action]').forEach((node) => {
    const action = CLICK_ACTIONS[node.dataset.action];
    if (action) node.addEventListener('click', () => action());
  });
  document.querySelectorAll('#page-server-detail .tab-btn').forEach((tab) => {
    tab.addEventListener('click', () => switchTab(tab.dataset.tab));
  });
  bindClick('btn-create-server', () => createServer());
  bindClick('btn-back-detail', () => navTo('dashboard'));
  bindClick('btn-start-server', () => startServer());
  bindClick('btn-stop-server', () => stopServer());
  bindClick('btn-restart-server', () => restartServer());
  bindClick('btn-delete-server', () => deleteServer());
  bindClick('net-playit', () => selectNet('playit'));
  bindClick('net-port', () => selectNet('port'));

  bindInput('dashboard-search', 'input', (node) => filterDashboard(node.value));
  bindInput('game-search', 'input', (node) => filterGames(node.value));
  bindInput('help-search', 'input', (node) => filterHelp(node.value));
  bindInput('server-type', 'change', (node) => onServerTypeChange(node.value));
  bindInput('toggle-show-cmd', 'change', (node) => toggleShowCmd(node.checked));

  const consoleInput = byId('console-input');
  if (consoleInput) {
    consoleInput.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') sendConsoleCommand();
    });
  }

  document.querySelectorAll('#page-new .game-card').forEach((card) => {
    if (card.classList.contains('coming')) return;
    card.addEventListener('click', () => showConfig(card.dataset.game));
  });

  bindSliderLabel('ram-slider', 'ram-val');
  bindSliderLabel('players-slider', 'players-val');
  bindSliderLabel('view-slider', 'view-val');
  bindSliderLabel('sys-ram', 'sys-ram-val');

  const arkMode = byId('ark-mode');
  if (arkMode) arkMode.addEventListener('change', () => setChecked('ark-toggle-pvp', arkMode.value === 'pvp'));

  // Each form starts as it opens: the markup never holds the password settings.
  for (const info of Object.values(GAMES)) {
    if (info.create) applyReset(info.create.reset);
  }

  init();
}

if (typeof document !== 'undefined') start();
