// Palworld: a SteamCMD dedicated server, its settings kept in its record.

import { DEFAULT_ADMIN_PASSWORD } from '../page_settings.js';
import { gameSettingsConfig } from '../game_settings.js';
import { lineIcon } from '../icons.js';
import { MASK, orDefault, shown } from '../text.js';

export const palworld = {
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
    // PalWorldSettings.ini takes 1 to 32 players.
    refusal: (config) => (Number.isInteger(config.max_players) && config.max_players >= 1 && config.max_players <= 32
      ? null : 'Le nombre de joueurs maximum doit être un nombre entier de 1 à 32.'),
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
};

// The rates the record keeps that the Options tab doesn't show.
const PW_RECORD_RATES = ['player_stamina_rate', 'build_damage_rate', 'build_decay_rate', 'collection_drop_rate'];

// The record the Options tab saves: its fields, the kept rates and the fixed settings.
export function palworldConfig(values, rec) {
  const config = { name: rec.name, game: 'palworld', ...gameSettingsConfig(palworld.options.fields, values) };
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
