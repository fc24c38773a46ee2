// The games: everything the screens do differently per game, one file each under games/,
// put here in the library's order. A new game is one new file and its line in GAMES.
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
//                     are kept (see the options tab's SETTINGS_STORES), with that store's commands and texts

import { minecraft } from './minecraft.js';
import { palworld } from './palworld.js';
import { ark } from './ark.js';
import { nextcloud } from './nextcloud.js';
import { rust } from './rust.js';
import { valheim } from './valheim.js';
import { terraria } from './terraria.js';

export const GAMES = { minecraft, palworld, ark, nextcloud, rust, valheim, terraria };

// Ready texts that are no one game's own; like the games' markers, they count for every server.
export const COMMON_READY_MARKERS = [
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

// Shows the blocks marked for `game` and hides those marked for the other games.
export function showMarked(game, markerOf) {
  for (const [g, info] of Object.entries(GAMES)) {
    const marker = markerOf(info);
    if (!marker) continue;
    document.querySelectorAll('[' + marker + ']').forEach((node) => {
      node.style.display = g === game ? '' : 'none';
    });
  }
}
