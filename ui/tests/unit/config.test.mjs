import { test } from 'node:test';
import assert from 'node:assert/strict';
import { GAMES, hostedGame } from '../../src/games/index.js';
import { DEFAULT_ADMIN_PASSWORD, DEFAULT_ARK_RCON_PASSWORD } from '../../src/page_settings.js';
import { buildServerConfig, checkServerName, configControlIds } from '../../src/screens/creation/config.js';
import { readMarkup, markupControlValues } from './load-page.mjs';

const markup = readMarkup();
const atLoad = markupControlValues(markup);

test('server names: trimmed, refused when empty, with white space or as the native side refuses them', () => {
  const invalid = 'Nom invalide — pas d\'espaces ni de caractères spéciaux';
  const cases = [
    ['  Alpha  ', { name: 'Alpha' }],
    ['Serveur_1-b.2', { name: 'Serveur_1-b.2' }],
    ['Été✓', { name: 'Été✓' }],
    ['Mon serveur', invalid], ['Mon\u00a0serveur', invalid], ['a\u2003b', invalid], ['a\u3000b', invalid],
    ['console', { name: 'console' }],
    ['COM10', { name: 'COM10' }],
    ['', 'Donne un nom à ton serveur !'],
    [' \t\u00a0 ', 'Donne un nom à ton serveur !'],
    ['..', invalid], ['a..b', invalid], ['Alpha.', invalid], ['a\tb', invalid],
    ['CON', invalid], ['nul.txt', invalid], ['Com1', invalid], ['lpt9 .log', invalid], ['aux', invalid],
    ['Al\ufeffpha', invalid], ['abc\u202edef', invalid], ['a\u200bb', invalid],
    ...'/\\:*?"<>|'.split('').map((c) => [`a${c}b`, invalid]),
  ];
  for (const [input, expected] of cases) {
    const got = checkServerName(input);
    if (typeof expected === 'string') assert.equal(got.error, expected, JSON.stringify(input));
    else assert.equal(got.name, expected.name, JSON.stringify(input));
  }
});

test('every control a configuration reads is in the markup, once', () => {
  for (const game of ['minecraft', 'palworld', 'ark', 'nextcloud']) {
    for (const id of configControlIds(game)) {
      const count = markup.split(`id="${id}"`).length - 1;
      assert.equal(count, 1, `${game}: ${id}`);
    }
  }
});

test('password settings appear nowhere in the markup', () => {
  assert.ok(!markup.includes(DEFAULT_ADMIN_PASSWORD));
  assert.ok(!markup.includes(DEFAULT_ARK_RCON_PASSWORD));
  for (const m of markup.matchAll(/<input\b[^>]*type="password"[^>]*>/g)) assert.ok(!/\svalue=/.test(m[0]), m[0]);
});

test('the configuration of each game at page load, key order included', () => {
  const values = { ...atLoad, 'config-server-name': '  Alpha  ', 'config-current-game': 'x' };
  const mc = buildServerConfig('minecraft', { ...values, 'config-current-game': 'minecraft' });
  assert.deepEqual(Object.keys(mc).slice(0, 6), ['game', 'name', 'network', 'ram', 'max_players', 'motd']);
  assert.deepEqual(mc, {
    game: 'minecraft', name: 'Alpha', network: 'playit', ram: 4, max_players: 20, motd: '',
    version: '1.21.4', server_type: 'Vanilla', difficulty: 'Normal', gamemode: 'Survie', seed: '',
    view_distance: 10, rcon_password: '', pvp: true, nether: true, end: true, spawn_mobs: true,
    hardcore: false, allow_flight: false, online_mode: true, whitelist: false,
  });

  const pw = buildServerConfig('palworld', { ...values, 'config-current-game': 'palworld' });
  assert.equal(pw.version, 'latest');
  assert.equal(pw.server_type, 'Palworld Dédié');
  assert.equal(pw.admin_password, DEFAULT_ADMIN_PASSWORD);
  assert.equal(pw.death_penalty, 'None');
  assert.equal(pw.pvp, false);
  assert.equal(pw.invader_enemy, true);
  assert.ok(JSON.stringify(pw).includes('"capture_rate":1,'));
  assert.equal(pw.exp_rate, 1);
  assert.equal(pw.egg_hatch_time, 72);
  assert.equal(pw.player_hunger_rate, 1);
  assert.deepEqual(
    [pw.player_damage_defense, pw.guild_max_players, pw.rcon_enabled, pw.rcon_password, pw.backup_save],
    [1, 20, false, '', true],
  );
  assert.equal(Object.keys(pw).length, 6 + 31);

  const ark = buildServerConfig('ark', { ...values, 'config-current-game': 'ark' });
  for (const key of ['xp_multiplier', 'harvest_multiplier', 'tame_speed_multiplier', 'dino_damage_multiplier',
    'player_damage_multiplier', 'player_food_drain', 'player_water_drain']) assert.equal(ark[key], 1, key);
  assert.equal(ark.override_official_difficulty, 5);
  assert.equal(ark.kick_idle_period, 3600);
  assert.equal(ark.map, 'TheIsland');
  assert.equal(ark.active_event, 'None');
  assert.equal(ark.max_tribe_size, 0);
  assert.equal(ark.admin_password, DEFAULT_ADMIN_PASSWORD);
  assert.equal(ark.rcon_password, DEFAULT_ARK_RCON_PASSWORD);
  assert.deepEqual([ark.rcon_enabled, ark.pvp, ark.allow_flyers_in_caves, ark.use_corpse_locator, ark.server_hardcore],
    [true, true, false, true, false]);
  assert.deepEqual([ark.difficulty_offset, ark.dino_harvesting_damage_mult, ark.max_tribe_logs], [0.2, 3.2, 100]);
  assert.equal(Object.keys(ark).at(-1), 'dino_food_drain');

  const nc = buildServerConfig('nextcloud', { ...values, 'config-current-game': 'nextcloud', 'nc-admin-password': 'motdepasse' });
  assert.deepEqual(nc, {
    game: 'nextcloud', name: 'Alpha', network: 'playit', ram: 4, max_players: 20, motd: '',
    version: 'latest', server_type: 'Nextcloud Docker', admin_user: 'admin', admin_password: 'motdepasse',
  });
});

test('conversions of the values the page sends', () => {
  const base = { ...atLoad, 'config-server-name': 'A' };
  const cases = [
    ['ark', 'ark-max-tribe', '', 'max_tribe_size', 0],
    ['ark', 'ark-max-tribe', '12.7', 'max_tribe_size', 12],
    ['ark', 'ark-max-tribe', '2000', 'max_tribe_size', 2000],
    ['palworld', 'pw-egg-hatch', '0', 'egg_hatch_time', 0],
    ['palworld', 'pw-capture-rate', '0.5', 'capture_rate', 0.5],
    ['palworld', 'pw-admin-password', '', 'admin_password', DEFAULT_ADMIN_PASSWORD],
    ['palworld', 'pw-admin-password', ' mien ', 'admin_password', ' mien '],
    ['ark', 'ark-rcon-password', '', 'rcon_password', DEFAULT_ARK_RCON_PASSWORD],
    ['nextcloud', 'nc-admin-user', '', 'admin_user', 'admin'],
    ['minecraft', 'config-version', '', 'version', '1.21.4'],
    ['minecraft', 'config-motd', '  Salut <b>  ', 'motd', '  Salut <b>  '],
    ['minecraft', 'ram-slider', '12', 'ram', 12],
    ['minecraft', 'net-playit', false, 'network', 'port'],
    ['minecraft', 'toggle-hardcore', true, 'hardcore', true],
  ];
  for (const [game, id, value, key, expected] of cases) {
    const config = buildServerConfig(game, { ...base, [id]: value });
    assert.deepEqual(config[key], expected, `${game} ${id}=${JSON.stringify(value)}`);
  }
});

test('every control and block a hosted game names is in the markup, once', () => {
  const once = (id) => markup.split(`id="${id}"`).length - 1 === 1;
  for (const [game, g] of Object.entries(GAMES)) {
    if (!hostedGame(game)) continue;
    const ids = [...Object.keys(g.create.reset), ...g.detail.sections, ...Object.keys(g.detail.info ? g.detail.info({}, g) : {})];
    for (const key of ['passwordShown', 'userField', 'passwordField', 'userShown']) if (g.options[key]) ids.push(g.options[key]);
    for (const id of ids) assert.ok(once(id), `${game}: ${id}`);
    for (const marker of [g.create.marker, g.options.marker]) assert.ok(markup.includes(` ${marker}`), `${game}: ${marker}`);
  }
});
