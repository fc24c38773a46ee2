// The creation form's configuration object: the name check, and the ServerConfig built from
// the values of the form's controls.

import { GAMES, hostedGame } from '../../games/index.js';

// White space, what Windows can't call a folder, control characters and invisible format
// characters (the native side refuses these last three too).
const FORBIDDEN_NAME_CHARS = /\s|[<>:"/\\|?*\u0000-\u001f\u007f]|\p{Cf}/u;
// Device names, any case, alone or before an extension (blanks before the dot included).
const DEVICE_NAME = /^(con|prn|aux|nul|com[0-9¹²³]|lpt[0-9¹²³]) *(\.|$)/iu;

// The trimmed name, or the French error to show.
export function checkServerName(raw) {
  const name = String(raw === undefined || raw === null ? '' : raw).trim();
  if (name === '') return { error: 'Donne un nom à ton serveur !', empty: true };
  if (FORBIDDEN_NAME_CHARS.test(name) || /[. ]$/.test(name) || name.includes('..') || DEVICE_NAME.test(name)) {
    return { error: 'Nom invalide — pas d\'espaces ni de caractères spéciaux' };
  }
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
