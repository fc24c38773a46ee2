import { test } from 'node:test';
import assert from 'node:assert/strict';
import { errorText, invoke } from '../../src/channel.js';
import { metaOfGame } from '../../src/games/index.js';
import { getGlobalAddresses, saveGlobalAddresses, showCmdEnabled, storedUsername } from '../../src/storage.js';
import { esc } from '../../src/text.js';
import { installStorage } from './load-page.mjs';

test('esc turns values into markup-safe text', () => {
  const cases = [
    [null, ''], [undefined, ''], ['', ''], [0, ''], [false, ''],
    ['<b class="x">Tom & Jerry</b>', '&lt;b class=&quot;x&quot;&gt;Tom &amp; Jerry&lt;/b&gt;'],
    ["l'île", "l'île"],
    ['&lt;', '&amp;lt;'],
    [42, '42'],
    ['</script><img src=x onerror="alert(1)">', '&lt;/script&gt;&lt;img src=x onerror=&quot;alert(1)&quot;&gt;'],
  ];
  for (const [input, expected] of cases) assert.equal(esc(input), expected, String(input));
});

test('errorText shows the native text as it came', () => {
  assert.equal(errorText('Serveur "x" introuvable.'), 'Serveur "x" introuvable.');
  assert.equal(errorText(new Error('boom')), 'boom');
  assert.equal(errorText(12), '12');
});

test('invoke hands the call to the injected interface and passes its answer through', async () => {
  const calls = [];
  globalThis.__ZELVIN__ = {
    core: {
      invoke: (cmd, args) => {
        calls.push([cmd, args]);
        return cmd === 'bad' ? Promise.reject('Command bad not found') : Promise.resolve([1, 'a']);
      },
    },
  };
  try {
    assert.deepEqual(await invoke('list_servers'), [1, 'a']);
    assert.deepEqual(await invoke('get_install_progress', { name: 'A' }), [1, 'a']);
    await assert.rejects(invoke('bad', {}), (e) => e === 'Command bad not found');
    assert.deepEqual(calls, [['list_servers', {}], ['get_install_progress', { name: 'A' }], ['bad', {}]]);
  } finally {
    delete globalThis.__ZELVIN__;
  }
  await assert.rejects(invoke('list_servers'), (e) => typeof e === 'string');
});

test('stored per-game addresses read as an object whatever the stored text', () => {
  const cases = [
    [undefined, {}],
    ['{"palworld":"pal.example:8211"}', { palworld: 'pal.example:8211' }],
    ['{pas du json', {}],
    ['[1,2]', {}],
    ['null', {}],
    ['"texte"', {}],
  ];
  for (const [stored, expected] of cases) {
    installStorage(stored === undefined ? {} : { zelvin_global_addresses: stored });
    assert.deepEqual(getGlobalAddresses(), expected, String(stored));
  }
  const map = installStorage({ zelvin_global_addresses: 'cassé' });
  saveGlobalAddresses({ ark: 'a.example:7777' });
  assert.equal(map.get('zelvin_global_addresses'), '{"ark":"a.example:7777"}');
  assert.deepEqual(getGlobalAddresses(), { ark: 'a.example:7777' });
});

test('the debug flag is on only for the exact text "true"', () => {
  for (const [stored, expected] of [[undefined, false], ['true', true], ['TRUE', false], ['1', false], ['false', false], [' true', false]]) {
    installStorage(stored === undefined ? {} : { zelvin_show_cmd: stored });
    assert.equal(showCmdEnabled(), expected, String(stored));
  }
});

test('the stored nickname is trimmed and blanks count as none', () => {
  for (const [stored, expected] of [[undefined, ''], ['', ''], ['   ', ''], ['  éloïse ', 'éloïse']]) {
    installStorage(stored === undefined ? {} : { zelvin_username: stored });
    assert.equal(storedUsername(), expected, String(stored));
  }
});

test('storage that throws reads as empty', () => {
  globalThis.localStorage = { getItem() { throw new Error('denied'); }, setItem() { throw new Error('denied'); } };
  assert.deepEqual(getGlobalAddresses(), {});
  assert.equal(showCmdEnabled(), false);
  assert.equal(storedUsername(), '');
});

test('ARK and Terraria share port 7777 with their own labels', () => {
  assert.equal(metaOfGame('ark').port, '7777');
  assert.equal(metaOfGame('terraria').port, '7777');
  assert.equal(metaOfGame('ark').portLabel, '7777 (UDP — ARK)');
  assert.equal(metaOfGame('terraria').portLabel, '7777 (TCP — Terraria)');
});
