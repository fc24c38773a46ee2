// The dashboard on a seeded root: stats, cards, stored addresses, search, markup as text.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startZelvin, expectText, waitFor } from './harness.mjs';

let z;

const LONG_ERROR = 'Échec SteamCMD : le téléchargement du serveur a été interrompu.'; // 61 characters
const EXACT_ERROR = LONG_ERROR.slice(0, 60);
const MARKUP_NAME = '<img src=x onerror="window.__pwned=1">';

before(async () => {
  z = await startZelvin({ hostArgs: ['--services-base', 'https://127.0.0.1:9'] });
  // Docker reports a running container for every drive folder that holds the file `running`.
  z.stub('where', `[ "$1" = docker ] && echo '${z.bin}/docker.exe'; exit 0`);
  z.stub('docker.exe', '[ -f running ] && echo zelvin-nextcloud-app; exit 0');
});
after(() => z?.close());

const cardNames = (page) => page.$$eval('#dashboard-server-list .server-card', (cards) => cards.map((c) => c.dataset.serverName));
const visibleNames = (page) => page.$$eval('#dashboard-server-list .server-card',
  (cards) => cards.filter((c) => c.style.display !== 'none').map((c) => c.dataset.serverName));

test('no server: the empty state and zero stats', async () => {
  const page = await z.open();
  await expectText(page.locator('#dashboard-server-list .empty-title'), 'Aucun serveur');
  assert.equal(await page.locator('#dashboard-server-list .empty-sub').textContent(), 'Crée ton premier serveur pour commencer à jouer.');
  assert.equal(await page.locator('#stat-active').textContent(), '0 / 0');
  assert.equal(await page.locator('#stat-ram').textContent(), '0 Go');
  assert.equal(await page.locator('#stat-players').textContent(), '—');
  await page.locator('.empty-state button').click();
  assert.equal(await page.locator('#page-new').getAttribute('class'), 'page active');
});

test('a seeded set: stats over the running servers, one card per record in listing order', async () => {
  const seeds = {
    'Drive-A': { record: { name: 'Drive-A', game: 'nextcloud', status: 'online', ram: 4, max_players: 10, version: 'latest', server_type: 'Nextcloud Docker' }, files: { running: '' } },
    'Drive-B': { record: { name: 'Drive-B', game: 'nextcloud', status: 'offline', ram: 8, max_players: 10, version: 'latest', server_type: 'Nextcloud Docker' }, files: { running: '' } },
    Craft: { record: { name: 'Craft', game: 'minecraft', status: 'offline', ram: 6, max_players: 20, version: '1.21.4', server_type: 'Paper', playit_address: 'craft.joke.gl:25565' } },
    Vieux: { record: { name: 'Vieux', status: 'online', ram: 16, version: '1.20.4' } },
    Pal: { record: { name: 'Pal', game: 'palworld', status: 'error', error_msg: LONG_ERROR, ram: 16, max_players: 16, version: 'latest', server_type: 'Palworld Dédié' } },
    Pal60: { record: { name: 'Pal60', game: 'palworld', status: 'error', error_msg: EXACT_ERROR, ram: 16, max_players: 16, version: 'latest' } },
    [MARKUP_NAME]: { record: { name: MARKUP_NAME, game: 'minecraft', version: '<b>1.21</b>', server_type: '<i>Forge</i>', error_msg: 'x', playit_address: '<u>addr</u>' } },
    Tableau: { raw: '[1, 2]' },
    Nul: { raw: 'null' },
    Casse: { raw: '{"name": "Casse",' },
  };
  for (const [name, seed] of Object.entries(seeds)) z.seed(name, seed);

  const page = await z.open();
  await expectText(page.locator('#stat-active'), '2 / 7');
  assert.equal(await page.locator('#stat-ram').textContent(), '12 Go');
  assert.equal(await page.locator('#stat-players').textContent(), '—');

  // The cards follow the listing (the array, the null and the broken record are left out).
  const listed = (await z.invoke('list_servers')).value.filter((r) => r && typeof r === 'object' && !Array.isArray(r));
  await waitFor(async () => (await cardNames(page)).length === 7, { what: 'seven cards' });
  assert.deepEqual(await cardNames(page), listed.map((r) => r.name));
  // A game server recorded "online" that runs nowhere was set back to "offline" on disk.
  assert.equal(z.record('Vieux').status, 'offline');
  assert.equal(z.record('Drive-B').status, 'online');

  const card = (name) => page.locator('#dashboard-server-list .server-card').filter({ has: page.getByText(name, { exact: true }) }).first();
  const expected = [
    // name, meta line, badge, address pill, error line
    ['Drive-A', 'Nextcloud Docker • latest • 4 Go RAM • max 10 joueurs', 'En ligne', null, null],
    ['Drive-B', 'Nextcloud Docker • latest • 8 Go RAM • max 10 joueurs', 'En ligne', null, null],
    ['Craft', 'Paper • 1.21.4 • 6 Go RAM • max 20 joueurs', 'Hors ligne', 'craft.joke.gl:25565', null],
    ['Vieux', 'Vanilla • 1.20.4 • 16 Go RAM • max ? joueurs', 'Hors ligne', null, null],
    ['Pal', 'Palworld Dédié • latest • 16 Go RAM • max 16 joueurs', '⚠ Erreur', null, EXACT_ERROR + '…'],
    ['Pal60', 'Palworld Dédié • latest • 16 Go RAM • max 16 joueurs', '⚠ Erreur', null, EXACT_ERROR],
    [MARKUP_NAME, '<i>Forge</i> • <b>1.21</b> • ? Go RAM • max ? joueurs', 'Hors ligne', '<u>addr</u>', null],
  ];
  for (const [name, meta, badge, address, error] of expected) {
    const c = card(name);
    assert.equal(await c.locator('.server-name').textContent(), name);
    assert.equal(await c.locator('.server-meta').textContent(), meta, name);
    assert.equal((await c.locator('.server-card-actions').textContent()).trim(), badge, name);
    assert.equal(await c.locator('.server-addr').count(), address ? 1 : 0, name);
    if (address) assert.equal(await c.locator('.server-addr').textContent(), address);
    assert.equal(await c.locator('.server-error').count(), error ? 1 : 0, name);
    if (error) {
      assert.equal(await c.locator('.server-error').textContent(), error, name);
      assert.equal(await c.locator('.server-error').getAttribute('title'), z.record(name).error_msg);
    }
  }
  // Markup from records stays text: no element was made from it and nothing ran.
  const list = page.locator('#dashboard-server-list');
  assert.equal(await list.locator('img, b, i, u').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(z.pageErrors, []);
  assert.deepEqual(z.consoleErrors, []);

  // A card opens its server's detail.
  await card('Craft').click();
  assert.equal(await page.locator('#page-server-detail').getAttribute('class'), 'page active');
  assert.equal(await page.locator('#server-page-title').textContent(), 'Craft');
});

test('a stored per-game address is written into the servers of that game that have none', async () => {
  const page = await z.open();
  await page.evaluate(() => localStorage.setItem('zelvin_global_addresses',
    JSON.stringify({ palworld: 'pal.joke.gl:8211', ark: '', minecraft: 'mc.joke.gl:25565' })));
  z.seed('Vide', { record: { name: 'Vide', game: 'minecraft', status: 'offline', playit_address: '' } });
  await page.reload();
  await waitFor(() => z.record('Pal').playit_address === 'pal.joke.gl:8211', { what: 'the Palworld address' });
  await waitFor(() => z.record('Vide').playit_address === 'mc.joke.gl:25565', { what: 'the emptied address' });
  await waitFor(() => z.record('Vieux').playit_address === 'mc.joke.gl:25565', { what: 'a record without game' });
  assert.equal(z.record('Pal60').playit_address, 'pal.joke.gl:8211');
  assert.equal(z.record('Craft').playit_address, 'craft.joke.gl:25565'); // never over an existing one
  assert.equal(z.record(MARKUP_NAME).playit_address, '<u>addr</u>');
  assert.equal(z.record('Drive-A').playit_address, undefined);
  const pill = page.locator('.server-card').filter({ has: page.getByText('Pal', { exact: true }) }).locator('.server-addr');
  await expectText(pill, 'pal.joke.gl:8211');
  const updates = (await z.answered()).filter((c) => c.cmd === 'update_server_meta').map((c) => c.args.name).sort();
  assert.deepEqual(updates, ['Pal', 'Pal60', 'Vide', 'Vieux']);
});

test('the search matches the name, the meta line and the address, in any case', async () => {
  const page = await z.open();
  await waitFor(async () => (await cardNames(page)).length === 8, { what: 'eight cards' });
  const all = await cardNames(page);
  const cases = [
    ['paper', ['Craft']],
    ['PAPER', ['Craft']],
    ['nextcloud', ['Drive-A', 'Drive-B']],
    ['joke.gl:8211', ['Pal', 'Pal60']],
    ['pal6', ['Pal60']],
    ['<img', [MARKUP_NAME]],
    ['rien du tout', []],
    ['', all],
  ];
  for (const [query, names] of cases) {
    await page.locator('#dashboard-search').fill(query);
    assert.deepEqual((await visibleNames(page)).sort(), [...names].sort(), `query ${JSON.stringify(query)}`);
  }
});
