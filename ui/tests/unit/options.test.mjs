import { test } from 'node:test';
import assert from 'node:assert/strict';
import { gameSettingsConfig } from '../../src/game_settings.js';
import { arkConfig } from '../../src/games/ark.js';
import { GAMES } from '../../src/games/index.js';
import { palworldConfig } from '../../src/games/palworld.js';
import { DEFAULT_ADMIN_PASSWORD, DEFAULT_ARK_RCON_PASSWORD } from '../../src/page_settings.js';
import { gameFormValues, matchOption, minecraftFormValues, minecraftSettings, systemUpdates } from '../../src/screens/options.js';
import { SYSTEM_RAM_RANGE } from '../../src/server_page.js';
import { readMarkup } from './load-page.mjs';

const markup = readMarkup();

function controlTag(id) {
  const input = markup.match(new RegExp(`<input\\b[^>]*\\sid="${id}"[^>]*>`));
  if (input) return { tag: 'input', html: input[0] };
  const select = markup.match(new RegExp(`<select\\b[^>]*\\sid="${id}"[^>]*>([\\s\\S]*?)</select>`));
  if (select) return { tag: 'select', options: [...select[1].matchAll(/<option value="([^"]*)"/g)].map((m) => m[1]) };
  return null;
}

test('every options control is in the markup once, of the kind its table says', () => {
  const tables = [['pw', GAMES.palworld.options.fields], ['ark', GAMES.ark.options.fields]];
  for (const [, fields] of tables) {
    for (const [id, key, def, save] of fields) {
      assert.equal(markup.split(`id="${id}"`).length - 1, 1, id);
      const control = controlTag(id);
      if (save === 'flag') {
        assert.match(control.html, /type="checkbox"/, id);
        // The markup's initial state is the table's default.
        assert.equal(/\schecked/.test(control.html), def, id);
      } else if (control.tag === 'select') {
        assert.ok(matchOption(control.options, def) >= 0, `${id}: default ${def} among ${control.options}`);
      }
      assert.ok(!key.includes(' '), key);
    }
  }
  for (const [id, , def, toggle] of GAMES.minecraft.options.fields) {
    const control = controlTag(id);
    assert.ok(control, id);
    if (toggle) assert.match(control.html, /type="checkbox"/, id);
    else if (control.tag === 'select') assert.ok(control.options.includes(def), id);
  }
});

test('Minecraft: load reads the first key, save writes the 15 keys as texts', () => {
  const loaded = minecraftFormValues({ 'spawn-monsters': 'false', 'spawn-animals': 'true', 'white-list': 'TRUE', pvp: 'true', motd: 'Salut' });
  assert.equal(loaded['opt-mobs'], false);
  assert.equal(loaded['opt-whitelist'], false);
  assert.equal(loaded['opt-pvp'], true);
  assert.equal(loaded['opt-motd'], 'Salut');
  assert.equal(loaded['opt-difficulty'], 'normal');

  const settings = minecraftSettings({ ...minecraftFormValues({}), 'opt-mobs': false, 'opt-whitelist': true, 'opt-max-players': '12' });
  assert.deepEqual(settings, {
    motd: '', gamemode: 'survival', difficulty: 'normal', 'max-players': '12', 'view-distance': '10',
    pvp: 'true', 'allow-nether': 'true', 'allow-end': 'true', 'spawn-monsters': 'false', 'spawn-animals': 'false',
    hardcore: 'false', 'allow-flight': 'false', 'online-mode': 'true', 'white-list': 'true', 'enforce-whitelist': 'true',
  });
});

test('Palworld and ARK values are sent by their conversion', () => {
  const fields = [
    ['a', 'dec', 1.0, 'decimal'], ['b', 'dec0', 72.0, 'decimal'], ['c', 'decbad', 1.0, 'decimal'],
    ['d', 'whole', 20, 'whole'], ['e', 'wholeempty', 20, 'whole'], ['f', 'flag', true, 'flag'],
    ['g', 'text', 'None', 'text'], ['h', 'missing', 3600, 'decimal'], ['i', 'textmissing', 'dflt', 'text'],
  ];
  const values = { a: '2.0', b: '0', c: 'x1', d: '12.7', e: '', f: false, g: ' Item ' };
  assert.deepEqual(gameSettingsConfig(fields, values), {
    dec: 2, dec0: 0, decbad: 1, whole: 12, wholeempty: 20, flag: false, text: ' Item ', missing: 3600, textmissing: 'dflt',
  });
});

test('Palworld config: 33 keys, record rates and fixed flags', () => {
  const rec = { name: 'Pals', game: 'palworld', capture_rate: 2, build_damage_rate: 0, build_decay_rate: 1.5, non_login_penalty: false };
  const values = gameFormValues(GAMES.palworld.options.fields, rec);
  assert.equal(values['opt-pw-capture-rate'], 2);
  assert.equal(values['opt-pw-admin-password'], DEFAULT_ADMIN_PASSWORD);
  // A select shows a stored 2 as its option "2.0"; the control then reads "2.0".
  assert.equal(matchOption(['0.5', '1.0', '1.5', '2.0', '3.0'], values['opt-pw-capture-rate']), 3);
  const config = palworldConfig({ ...values, 'opt-pw-capture-rate': '2.0', 'opt-pw-egg-hatch': '0', 'opt-pw-guild-max': '' }, rec);
  assert.equal(Object.keys(config).length, 33);
  assert.equal(config.capture_rate, 2);
  assert.equal(config.egg_hatch_time, 0);
  assert.equal(config.guild_max_players, 20);
  assert.deepEqual([config.build_damage_rate, config.build_decay_rate, config.player_stamina_rate], [1, 1.5, 1]);
  assert.equal(config.non_login_penalty, false);
  assert.equal(palworldConfig(values, { name: 'P' }).non_login_penalty, true);
  assert.deepEqual([config.name, config.game, config.fast_travel, config.start_location_map, config.backup_save], ['Pals', 'palworld', true, true, true]);
});

test('ARK config: 59 keys from the defaults', () => {
  const config = arkConfig(gameFormValues(GAMES.ark.options.fields, {}), { name: 'Dinos' });
  assert.equal(Object.keys(config).length, 59);
  assert.equal(config.name, 'Dinos');
  assert.equal(config.game, 'ark');
  assert.equal(config.rcon_password, DEFAULT_ARK_RCON_PASSWORD);
  assert.equal(config.kick_idle_period, 3600);
  assert.equal(config.override_official_difficulty, 5);
  assert.ok(!('structure_resistance_multiplier' in config));
});

test('select matching: same text, else same number', () => {
  const cases = [
    [['0.5', '1.0', '2.0'], '2.0', 2], [['0.5', '1.0', '2.0'], 2, 2], [['0', '1.0', '72.0'], 0, 0],
    [['0', '1800', '3600'], '3600', 2], [['None', 'Item'], 'Item', 1], [['None', 'Item'], 'item', -1],
    [['1.0'], null, -1], [['1.0'], true, -1], [['1.0'], '', -1], [['1.0'], 'x', -1],
  ];
  for (const [options, value, index] of cases) assert.equal(matchOption(options, value), index, JSON.stringify(value));
});

test('system block: only what changed is sent, and memory is never lowered unasked', () => {
  // [record, slider value, address, slider moved, updates]
  const cases = [
    [{ ram: 4, playit_address: 'a.b' }, 4, 'a.b', false, {}],
    [{ ram: 4 }, 6, '', true, { ram: 6 }],
    [{}, 4, '', false, { ram: 4 }],
    [{ ram: 4, playit_address: 'a.b' }, 4, '', false, { playit_address: '' }],
    [{ ram: 4, playit_address: null }, 4, 'x.y', false, { playit_address: 'x.y' }],
    [{ ram: 20 }, 20, '', false, {}],
    // Above the slider's 32: left at the top, the record's value stays; moved there, it goes.
    [{ ram: 40 }, 32, '', false, {}],
    [{ ram: 40 }, 32, '', true, { ram: 32 }],
    [{ ram: 40 }, 12, '', true, { ram: 12 }],
    [{ ram: '8' }, 8, '', false, { ram: 8 }],
  ];
  for (const [rec, ram, address, moved, expected] of cases) {
    assert.deepEqual(systemUpdates(rec, ram, address, SYSTEM_RAM_RANGE, moved), expected, JSON.stringify([rec, ram, address, moved]));
  }
});
