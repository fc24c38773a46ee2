// The detail's Options tab: each game's settings load and save, the reset before each load,
// and the system block (rename, memory, address), read back from the server folders.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startZelvin, waitFor, count, answerCommands, gate, TO_HOST } from './harness.mjs';
import { FAKE_CMD, ECHO_SERVER, textOf, waitText, waitToast, openDetail, backToDashboard, isDisabled } from './detail_support.mjs';

const NOT_LOADED = "Erreur : les paramètres de ce serveur n'ont pas été chargés — clique sur ↻ Recharger.";

const ALPHA_PROPERTIES = [
  '#Minecraft server properties', 'level-seed=42', 'motd=Salut Alpha', 'gamemode=creative', 'difficulty=hard',
  'max-players=12', 'view-distance=8', 'pvp=false', 'allow-nether=true', 'allow-end=false', 'spawn-monsters=false',
  'spawn-animals=true', 'hardcore=true', 'allow-flight=true', 'online-mode=false', 'white-list=true', 'enforce-whitelist=true',
].join('\r\n');

// What Alpha's form shows, and the defaults a form shows before (or without) a load.
const ALPHA_FORM = {
  'opt-motd': 'Salut Alpha', 'opt-gamemode': 'creative', 'opt-difficulty': 'hard', 'opt-max-players': '12',
  'opt-view-distance': '8', 'opt-pvp': false, 'opt-nether': true, 'opt-end': false, 'opt-mobs': false,
  'opt-hardcore': true, 'opt-flight': true, 'opt-online': false, 'opt-whitelist': true,
};
const DEFAULT_FORM = {
  'opt-motd': '', 'opt-gamemode': 'survival', 'opt-difficulty': 'normal', 'opt-max-players': '20',
  'opt-view-distance': '10', 'opt-pvp': true, 'opt-nether': true, 'opt-end': true, 'opt-mobs': true,
  'opt-hardcore': false, 'opt-flight': false, 'opt-online': true, 'opt-whitelist': false,
};

let z;
let page;

before(async () => {
  z = await startZelvin({
    servers: {
      Alpha: { record: { name: 'Alpha', game: 'minecraft', status: 'offline', ram: 4 }, files: { 'server.properties': ALPHA_PROPERTIES } },
      Beta: { record: { name: 'Beta', game: 'minecraft', status: 'offline', ram: 4 } },
      Pal: {
        record: { name: 'Pal', game: 'palworld', status: 'offline', ram: 16, capture_rate: 2, admin_password: 'Secret123' },
        files: { 'start.bat': ECHO_SERVER },
      },
      // Its settings save rewrites start.bat for the real Palworld server: kept apart from Pal.
      Palette: { record: { name: 'Palette', game: 'palworld', status: 'offline', capture_rate: 2, admin_password: 'Secret123' } },
      Arche: { record: { name: 'Arche', game: 'ark', status: 'offline', ram: 40, map: 'Ragnarok', pvp: false } },
      Geant: { record: { name: 'Geant', game: 'palworld', status: 'offline', ram: 40 } },
      // Outside what each game's creation form offers, inside the slider's 1 to 32.
      Gros: { record: { name: 'Gros', game: 'minecraft', status: 'offline', ram: 20 } },
      Mini: { record: { name: 'Mini', game: 'palworld', status: 'offline', ram: 2 } },
      Drive: { record: { name: 'Drive', game: 'nextcloud', status: 'offline' } },
      Double: { record: { name: 'Double', game: 'minecraft', status: 'offline', ram: 4 } },
      Palier: { record: { name: 'Palier', game: 'palworld', status: 'offline', ram: 16 } },
      Arcade: { record: { name: 'Arcade', game: 'ark', status: 'offline', ram: 16 } },
      'Ren-A': { record: { name: 'Ren-A', game: 'palworld', status: 'offline', ram: 8, network: 'port' }, files: { 'start.bat': ECHO_SERVER } },
    },
    stubs: { cmd: FAKE_CMD },
  });
  page = await z.open({ clock: true });
});

after(async () => {
  if (z) {
    for (const name of ['Pal', 'Ren-A2']) await z.invoke('stop_server', { name }).catch(() => {});
    await z.close();
  }
});

function form() {
  return page.evaluate((ids) => Object.fromEntries(ids.map((id) => {
    const n = document.getElementById(id);
    return [id, n.type === 'checkbox' ? n.checked : n.value];
  })), Object.keys(DEFAULT_FORM));
}

const toggle = (id) => page.click(`label.toggle:has(#${id})`);
const properties = (name) => {
  const file = join(z.dir(name), 'server.properties');
  return existsSync(file) ? readFileSync(file, 'utf8') : null;
};

async function openOptions(name) {
  await openDetail(page, name);
  await page.click('.tab-btn[data-tab="options"]');
  await page.waitForSelector('#tab-options.active');
}

test('Minecraft: the form shows server.properties and its save writes the 15 keys back', async () => {
  await openOptions('Alpha');
  await waitFor(async () => JSON.stringify(await form()) === JSON.stringify(ALPHA_FORM), { what: 'Alpha loaded' });
  for (const block of ['mc', 'pw', 'ark', 'nc']) {
    const visible = await page.$$eval(`[data-options-${block}]`, (ns) => ns.every((n) => n.style.display !== 'none'));
    assert.equal(visible, block === 'mc', block);
  }

  await page.fill('#opt-motd', 'Nouveau <b>motd</b>');
  await page.selectOption('#opt-difficulty', 'peaceful');
  await toggle('opt-mobs');
  await toggle('opt-whitelist');
  await page.click('[data-options-mc] .btn-row .btn-primary');
  await waitToast(page, 'Paramètres sauvegardés !');
  assert.equal(properties('Alpha'), [
    '#Minecraft server properties', 'level-seed=42', 'motd=Nouveau <b>motd</b>', 'gamemode=creative', 'difficulty=peaceful',
    'max-players=12', 'view-distance=8', 'pvp=false', 'allow-nether=true', 'allow-end=false', 'spawn-monsters=true',
    'spawn-animals=true', 'hardcore=true', 'allow-flight=true', 'online-mode=false', 'white-list=false', 'enforce-whitelist=false',
  ].join('\r\n'));
  await backToDashboard(page);
});

test('a server whose load fails shows the defaults, not the last server\'s values, and refuses to save', async () => {
  await openOptions('Alpha');
  await waitFor(async () => (await form())['opt-motd'] === 'Nouveau <b>motd</b>', { what: 'Alpha loaded' });
  await backToDashboard(page);

  await openOptions('Beta');
  await waitToast(page, /^Erreur chargement paramètres : Erreur lecture server\.properties: /);
  assert.deepEqual(await form(), DEFAULT_FORM);
  await page.click('[data-options-mc] .btn-row .btn-primary');
  await waitToast(page, NOT_LOADED);
  assert.equal(count(await z.answered(), 'update_server_settings'), 1);
  assert.equal(properties('Beta'), null);
  await backToDashboard(page);

  // Alpha's answer coming late, once Beta is shown, doesn't fill Beta's form either.
  let release;
  const held = new Promise((r) => { release = r; });
  await page.route('**/invoke', async (route) => {
    const call = JSON.parse(route.request().postData() || '{}');
    if (call.cmd === 'get_server_settings' && call.args.name === 'Alpha') await held;
    await route.continue();
  });
  try {
    await openOptions('Alpha');
    await backToDashboard(page);
    await openOptions('Beta');
    await waitToast(page, /^Erreur chargement paramètres : /);
    release();
    await z.answered();
    await page.click('[data-options-mc] .btn-row .btn-primary');
    await waitToast(page, NOT_LOADED);
    assert.deepEqual(await form(), DEFAULT_FORM);
    assert.equal(properties('Beta'), null);
  } finally {
    release();
    await page.unroute('**/invoke');
  }
  await backToDashboard(page);
});

// Palworld and ARK settings live in zelvin.json: the form shows the record and a save
// stores the choice there and rebuilds the game's files.
const STEAM_GAMES = [
  { name: 'Palette', get: 'get_palworld_settings', control: 'opt-pw-capture-rate', stored: '2.0', block: 'pw',
    key: 'capture_rate', chosen: ['3.0', 3], file: 'Pal/Saved/Config/WindowsServer/PalWorldSettings.ini',
    written: ',PalCaptureRate=3.000000,' },
  { name: 'Arche', get: 'get_ark_settings', control: 'opt-ark-map', stored: 'Ragnarok', block: 'ark', key: 'map',
    chosen: ['TheCenter', 'TheCenter'], file: 'start.bat', written: '"TheCenter?listen?' },
];

for (const g of STEAM_GAMES) {
  test(`${g.name}: the settings load and save`, async () => {
    const native = await z.invoke(g.get, { name: g.name });
    assert.equal(native.ok, true);
    assert.deepEqual(native.value, z.record(g.name));
    await openOptions(g.name);
    const save = `[data-options-${g.block}] .btn-row .btn-primary`;
    await waitFor(async () => (await page.inputValue(`#${g.control}`)) === g.stored, { what: 'loaded value' });
    await page.selectOption(`#${g.control}`, g.chosen[0]);
    await page.click(save);
    await waitToast(page, 'Paramètres sauvegardés — redémarre le serveur pour appliquer.');
    assert.equal(z.record(g.name)[g.key], g.chosen[1]);
    assert.equal(z.record(g.name).name, g.name);
    assert.ok(readFileSync(join(z.dir(g.name), g.file), 'utf8').includes(g.written));
    await backToDashboard(page);
  });
}

test('"Appliquer" renames and sets the memory; a running server is not renamed', async () => {
  await openOptions('Pal');
  assert.equal(await page.inputValue('#sys-name'), 'Pal');
  assert.equal(await page.inputValue('#sys-ram'), '16');
  await page.fill('#sys-name', '  Pal-Neuf ');
  await page.fill('#sys-ram', '24');
  await waitText(page, '#sys-ram-val', '24');
  assert.equal(await textOf(page, '#server-page-ram'), '16 Go');
  await page.click('#tab-options .btn-row .btn-primary');
  await waitToast(page, 'Configuration sauvegardée !');
  assert.equal(existsSync(z.dir('Pal')), false);
  assert.deepEqual([z.record('Pal-Neuf').name, z.record('Pal-Neuf').ram], ['Pal-Neuf', 24]);
  assert.equal(await textOf(page, '#server-page-title'), 'Pal-Neuf');
  assert.equal(await textOf(page, '#server-page-ram'), '24 Go');
  await backToDashboard(page);

  // Started outside the page: the detail opens it running.
  assert.equal((await z.invoke('start_server', { name: 'Pal-Neuf' })).ok, true);
  await page.click('.nav-item[data-page="dashboard"]');
  await waitFor(async () => (await page.$('.server-card[data-server-name="Pal-Neuf"] .badge-on')) !== null, { what: 'online card' });
  await openOptions('Pal-Neuf');
  await page.fill('#sys-name', 'Pal-Encore');
  await page.fill('#sys-ram', '8');
  await page.click('#tab-options .btn-row .btn-primary');
  await waitToast(page, "Erreur : Arrête d'abord le serveur avant de le renommer.");
  assert.equal(z.record('Pal-Neuf').ram, 24);
  assert.equal(existsSync(z.dir('Pal-Encore')), false);
  assert.equal((await z.invoke('stop_server', { name: 'Pal-Neuf' })).ok, true);
  await backToDashboard(page);
});

test('the memory slider runs 1 to 32 Go for every game; a 40 GB ARK server keeps its memory when only its address changes', async () => {
  const slider = () => page.$eval('#sys-ram', (n) => [n.min, n.max, n.value]);
  const ends = async () => [await textOf(page, '#sys-ram-min'), await textOf(page, '#sys-ram-max')];
  // [server, slider's min, max and position, its label]
  for (const [name, shown, label] of [['Gros', ['1', '32', '20'], '20'], ['Mini', ['1', '32', '2'], '2']]) {
    await openOptions(name);
    assert.deepEqual([await slider(), await textOf(page, '#sys-ram-val'), await ends()], [shown, label, ['1 Go', '32 Go']], name);
    await backToDashboard(page);
  }
  await openOptions('Arche');
  assert.deepEqual([await slider(), await textOf(page, '#sys-ram-val'), await ends()], [['1', '32', '32'], '40', ['1 Go', '32 Go']]);
  await page.fill('#sys-playit-address', ' arche.example.test ');
  await page.click('#tab-options .btn-row .btn-primary');
  await waitToast(page, 'Configuration sauvegardée !');
  assert.deepEqual([z.record('Arche').ram, z.record('Arche').playit_address], [40, 'arche.example.test']);
  assert.equal((await z.answered()).filter((c) => c.cmd === 'update_server_meta').at(-1).args.updates.ram, undefined);
  await backToDashboard(page);
});

test('Palworld: a number of players the game\'s file doesn\'t take is refused; a saved one shows at once', async () => {
  await openOptions('Palette');
  const save = '[data-options-pw] .btn-row .btn-primary';
  await waitFor(async () => (await page.inputValue('#opt-pw-max-players')) === '16', { what: 'loaded value' });
  const ini = join(z.dir('Palette'), 'Pal/Saved/Config/WindowsServer/PalWorldSettings.ini');
  const kept = [z.record('Palette').max_players, readFileSync(ini, 'utf8')];
  for (const players of ['-3', '0', '33', '999']) {
    const saves = count(await z.answered(), 'update_palworld_settings');
    await page.fill('#opt-pw-max-players', players);
    await page.click(save);
    await waitToast(page, 'Erreur : Le nombre de joueurs maximum doit être un nombre entier de 1 à 32.');
    assert.equal(count(await z.answered(), 'update_palworld_settings'), saves, players);
    assert.deepEqual([z.record('Palette').max_players, readFileSync(ini, 'utf8')], kept, players);
  }
  assert.deepEqual([await textOf(page, '#pw-info-players'), await textOf(page, '#server-page-players')], ['16', '0 / 16']);
  await page.fill('#opt-pw-max-players', '24');
  await page.click(save);
  await waitToast(page, 'Paramètres sauvegardés — redémarre le serveur pour appliquer.');
  assert.equal(z.record('Palette').max_players, 24);
  assert.ok(readFileSync(ini, 'utf8').includes(',ServerPlayerMaxNum=24,'));
  assert.equal(await textOf(page, '#pw-info-players'), '24');
  assert.equal(await textOf(page, '#server-page-players'), '0 / 24');
  await backToDashboard(page);
});

test('memory above the slider\'s range: left at the top it stays, moved to the top it is saved', async () => {
  await openOptions('Geant');
  assert.deepEqual([await page.inputValue('#sys-ram'), await textOf(page, '#sys-ram-max')], ['32', '32 Go']);
  await page.click('#tab-options .btn-row .btn-primary');
  await waitToast(page, 'Configuration sauvegardée !');
  assert.equal(z.record('Geant').ram, 40);
  await page.fill('#sys-ram', '12');
  await page.fill('#sys-ram', '32');
  await page.click('#tab-options .btn-row .btn-primary');
  await waitToast(page, 'Configuration sauvegardée !');
  assert.equal(z.record('Geant').ram, 32);
  await backToDashboard(page);
});

// [server, another server of its game, its save button, the command the save sends, what
// answers it, the save's toast]
const SAVES = [
  ['Double', 'Gros', '#tab-options [data-action="save-system"]', 'rename_server', () => TO_HOST, 'Configuration sauvegardée !'],
  ['Palier', 'Mini', '[data-options-pw] [data-action="save-settings"]', 'update_palworld_settings', () => { throw 'disque plein'; },
    'Erreur : disque plein'],
  ['Arcade', 'Arche', '[data-options-ark] [data-action="save-settings"]', 'update_ark_settings', () => TO_HOST,
    'Paramètres sauvegardés — redémarre le serveur pour appliquer.'],
];
for (const [name, other, button, cmd, answer, toast] of SAVES) {
  test(`${name}: a double click sends one save; the button waits for its answer, on ${name}'s options only`, async (t) => {
    await openOptions(name);
    await z.answered();
    if (cmd === 'rename_server') await page.fill('#sys-name', name + '-Neuf');
    const held = gate();
    t.after(await answerCommands(page, { [cmd]: async () => { await held.opened; return answer(); } }));
    const before = count(await z.sent(), cmd);
    await page.dblclick(button);
    assert.equal(count(await z.sent(), cmd), before + 1);
    assert.equal(await isDisabled(page, button), true);
    // Another server's options while the save waits, then its own again.
    await backToDashboard(page);
    await openOptions(other);
    assert.equal(await isDisabled(page, button), false, other);
    await backToDashboard(page);
    await openOptions(name);
    assert.equal(await isDisabled(page, button), true, name);
    held.open();
    await waitToast(page, toast);
    assert.equal(await isDisabled(page, button), false);
    await backToDashboard(page);
  });
}

test('a rename that ends once the detail was opened again on the server: the detail follows it', async (t) => {
  await openOptions('Ren-A');
  await page.fill('#sys-name', 'Ren-A2');
  await page.fill('#sys-ram', '12');
  const held = gate();
  t.after(await answerCommands(page, { rename_server: async () => { await held.opened; return TO_HOST; } }));
  const renames = count(await z.sent(), 'rename_server');
  await page.click('#tab-options .btn-row .btn-primary');
  await waitFor(async () => count(await z.sent(), 'rename_server') === renames + 1, { what: 'the rename asked' });
  await backToDashboard(page);
  await openOptions('Ren-A');
  assert.deepEqual([await page.inputValue('#sys-name'), await page.inputValue('#sys-ram')], ['Ren-A', '8']);
  held.open();
  await waitToast(page, 'Configuration sauvegardée !');
  await z.answered();
  const shown = async () => [
    await textOf(page, '#server-page-title'), await textOf(page, '#server-page-title2'), await page.inputValue('#sys-name'),
    await page.inputValue('#sys-ram'), await textOf(page, '#server-page-ram'),
  ];
  assert.deepEqual(await shown(), ['Ren-A2', 'Ren-A2', 'Ren-A2', '12', '12 Go']);
  assert.deepEqual([z.record('Ren-A2').name, z.record('Ren-A2').ram], ['Ren-A2', 12]);
  await page.click('.tab-btn[data-tab="console"]');
  await page.click('#btn-start-server');
  await waitToast(page, 'Serveur démarré !');
  await backToDashboard(page);
});

test('Drive: the administrator name is stored trimmed, and a blank one is refused', async () => {
  await openOptions('Drive');
  assert.equal(await page.inputValue('#opt-nc-admin-user'), 'admin');
  const save = '[data-options-nc] .btn-row .btn-primary';
  await page.fill('#opt-nc-admin-user', '   ');
  await page.click(save);
  await waitToast(page, "L'identifiant ne peut pas être vide.");
  await page.fill('#opt-nc-admin-user', ' famille ');
  await page.fill('#opt-nc-admin-pass', 'pas-envoye');
  await page.click(save);
  await waitToast(page, 'Identifiant admin sauvegardé.');
  assert.equal(z.record('Drive').admin_user, 'famille');
  assert.equal(await page.inputValue('#opt-nc-admin-pass'), '');
  assert.equal(await textOf(page, '#nc-info-admin-user'), 'famille');
  assert.equal(JSON.stringify(z.record('Drive')).includes('pas-envoye'), false);
  assert.equal(z.pageErrors.length, 0, z.pageErrors.join('\n'));
});

test('Drive: a save that ends once the detail was opened again leaves the saved name in the record the detail shows', async (t) => {
  await openOptions('Drive');
  await page.fill('#opt-nc-admin-user', 'parents');
  const held = gate();
  t.after(await answerCommands(page, { update_server_meta: async () => { await held.opened; return TO_HOST; } }));
  const saves = count(await z.sent(), 'update_server_meta');
  await page.click('[data-options-nc] .btn-row .btn-primary');
  await waitFor(async () => count(await z.sent(), 'update_server_meta') === saves + 1, { what: 'the save asked' });
  await backToDashboard(page);
  await openOptions('Drive');
  held.open();
  await waitToast(page, 'Identifiant admin sauvegardé.');
  await z.answered();
  assert.equal(z.record('Drive').admin_user, 'parents');
  await page.click('.tab-btn[data-tab="console"]');
  await page.click('.tab-btn[data-tab="options"]');
  assert.deepEqual([await page.inputValue('#opt-nc-admin-user'), await textOf(page, '#nc-info-admin-user')], ['parents', 'parents']);
  await backToDashboard(page);
});
