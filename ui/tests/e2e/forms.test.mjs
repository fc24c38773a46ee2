// The creation form of each game, with the public services unreachable: the version lists'
// fallback, the configuration exactly as sent, the name checks and the "existe déjà" path.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { startZelvin, expectText, waitFor, waitToast, DEAD_SERVICES, shownToastClass, answerCommands, gate, count } from './harness.mjs';

const ADMIN = 'TrivonKalex590';
const RCON = 'MervaxQuil847';

let z;
before(async () => { z = await startZelvin({ hostArgs: ['--services-base', DEAD_SERVICES] }); });
after(() => z?.close());

async function openForm(page, game) {
  await page.locator('.nav-item[data-page="new"]').click();
  await page.locator(`.game-card[data-game="${game}"]`).click();
}
// Flips a switch through its visible label, as a user does.
const flip = (page, id) => page.locator(`label.toggle:has(#${id})`).click();
// The configurations the page has sent: `answeredCalls` first when `settled`.
const creations = async (settled = false) => (await (settled ? z.answered() : z.sent()))
  .filter((c) => c.cmd === 'create_server').map((c) => c.args.config);
// Presses the button; resolves with the configuration sent. `answered` then settles with the answer.
let answered;
async function create(page) {
  const made = (await creations()).length;
  answered = page.waitForResponse((r) => r.url().endsWith('/invoke') && JSON.parse(r.request().postData()).cmd === 'create_server');
  await page.locator('#btn-create-server').click();
  await waitFor(async () => (await creations()).length > made, { what: 'create_server' });
  return (await creations()).at(-1);
}
// The same object with its keys in the same order.
function sameConfig(sent, expected) {
  assert.deepEqual(Object.keys(sent), Object.keys(expected));
  assert.deepStrictEqual(sent, expected);
}
const settled = (name) => waitFor(() => { const r = z.record(name); return r && r.status === 'error' && r; }, { what: `${name} settled` });
const options = (page) => page.$$eval('#config-version option', (os) => os.map((o) => [o.textContent, o.value]));
async function versionList(page) {
  await waitFor(async () => { const o = await options(page); return o.length > 0 && o[0][0] !== 'Chargement...'; }, { what: 'the version list' });
  return options(page);
}
const listed = (versions) => versions.map((v, i) => [i === 0 ? `${v} (dernière)` : v, v]);

const PALWORLD_DEFAULTS = {
  game: 'palworld', name: '', network: 'playit', ram: 16, max_players: 16, motd: '',
  version: 'latest', server_type: 'Palworld Dédié', password: '', admin_password: ADMIN,
  pvp: false, invader_enemy: true, friendly_fire: false, capture_rate: 1, death_penalty: 'None', work_speed: 1,
  exp_rate: 1, drop_rate: 1, pal_spawn_rate: 1, pal_damage_attack: 1, pal_damage_defense: 1, player_damage_attack: 1,
  player_damage_defense: 1, player_hunger_rate: 1, player_stamina_rate: 1, pal_hunger_rate: 1, build_damage_rate: 1,
  build_decay_rate: 1, collection_drop_rate: 1, egg_hatch_time: 72, guild_max_players: 20, rcon_enabled: false,
  rcon_password: '', non_login_penalty: true, fast_travel: true, start_location_map: true, backup_save: true,
};

const ARK_DEFAULTS = {
  game: 'ark', name: '', network: 'playit', ram: 20, max_players: 20, motd: '',
  version: 'latest', server_type: 'ARK Dédié', map: 'TheIsland', password: '', admin_password: ADMIN,
  rcon_enabled: true, rcon_password: RCON, pvp: true, allow_third_person: true, show_map: true, cross_hair: true,
  hud: true, allow_flyers_in_caves: false, xp_multiplier: 1, harvest_multiplier: 1, tame_speed_multiplier: 1,
  baby_mature_speed: 1, egg_hatch_speed: 1, dino_damage_multiplier: 1, player_damage_multiplier: 1,
  player_food_drain: 1, player_water_drain: 1, dino_resistance_multiplier: 1, player_resistance_multiplier: 1,
  day_speed_scale: 1, night_speed_scale: 1, player_stamina_drain: 1, player_health_regen: 1, player_oxygen_drain: 1,
  player_item_weight_mult: 1, override_official_difficulty: 5, dino_count_multiplier: 1,
  resource_respawn_period_mult: 1, crop_growth_speed: 1, max_tribe_size: 0, kick_idle_period: 3600,
  baby_imprint_amount_mult: 1, baby_cuddle_interval_mult: 1, active_event: 'None', global_voice_chat: false,
  proximity_chat: false, pve_disable_friendly_fire: false, allow_flyer_carry_pve: false,
  allow_raid_dino_feeding: false, allow_anyone_baby_imprint: false, use_corpse_locator: true,
  show_floating_damage_text: true, server_hardcore: false, admin_logging: true,
  structure_damage: 1, structure_resistance: 1, structure_resistance_multiplier: 1, difficulty_offset: 0.2,
  dino_stamina_drain: 1, dino_health_regen: 1, structure_decay_multiplier: 1, pvp_gamma: false,
  disable_weather_fog: false, increase_pvp_respawn_interval: false, auto_destroy_old_structures: false,
  enable_extra_structure_prevention: false, max_difficulty: false, allow_custom_recipes: true,
  pve_allow_tribe_war: true, override_structure_platform_prevention: false, player_harvesting_damage_mult: 1,
  dino_harvesting_damage_mult: 3.2, player_turret_damage_mult: 1, platform_saddle_build_area_bounds: 1,
  baby_food_consume_speed: 1, baby_lost_imprint_quality_speed: 1, max_tribe_logs: 100, lay_egg_interval: 1,
  dino_food_drain: 1,
};

// What create_server keeps of a configuration in zelvin.json.
function storedPart(config) {
  const { name, game, version, server_type, ram, max_players, network } = config;
  return { name, game, version, server_type, ram, max_players, network };
}
function assertStored(name, config) {
  const record = z.record(name);
  for (const [key, value] of Object.entries(storedPart(config))) assert.deepEqual(record[key], value, `${name}: ${key}`);
  return record;
}

test('with the version services unreachable each server type falls back to its fixed list', async () => {
  const page = await z.open();
  await openForm(page, 'minecraft');
  assert.deepEqual(await versionList(page), listed(['1.21.4', '1.20.4', '1.19.4', '1.18.2', '1.16.5', '1.12.2']));
  const cases = [
    ['Paper', 'get_paper_versions', ['1.21.4', '1.21.1', '1.20.6', '1.20.4', '1.20.1', '1.19.4']],
    ['Fabric', 'get_fabric_versions', ['1.21.4', '1.21.1', '1.20.4', '1.20.1', '1.19.4', '1.18.2']],
    ['Vanilla', 'get_minecraft_versions', ['1.21.4', '1.21.1', '1.20.4', '1.19.4', '1.18.2', '1.16.5']],
    ['Forge', 'get_forge_versions', ['1.20.1', '1.19.4', '1.18.2', '1.16.5', '1.12.2', '1.7.10']],
  ];
  for (const [type, cmd, versions] of cases) {
    await page.locator('#server-type').selectOption(type);
    assert.equal((await z.sent()).at(-1).cmd, cmd);
    assert.deepEqual(await versionList(page), listed(versions), type);
  }
  // Reopening the form with Forge still chosen asks for the Forge list again.
  await page.locator('#page-config .btn-back').click();
  await page.locator('.game-card[data-game="minecraft"]').click();
  assert.equal((await z.sent()).at(-1).cmd, 'get_forge_versions');
  assert.deepEqual(await versionList(page), listed(cases[3][2]));
  assert.equal((await z.answered()).filter((c) => c.cmd.endsWith('_versions')).length, 6);
});

test('the name checks refuse blanks and special characters before anything is sent', async () => {
  const page = await z.open();
  await openForm(page, 'palworld');
  const invalid = 'Nom invalide — pas d\'espaces ni de caractères spéciaux';
  const cases = [
    ['', 'Donne un nom à ton serveur !'],
    ['   ', 'Donne un nom à ton serveur !'],
    ['Mon serveur', invalid], ['a\tb', invalid], ['CON', invalid], ['Alpha.', invalid], ['a..b', invalid], ['Al\ufeffpha', invalid],
    ...['/', '\\', ':', '*', '?', '"', '<', '>', '|'].map((c) => [`a${c}b`, invalid]),
  ];
  for (const [name, toast] of cases) {
    await page.evaluate(() => document.activeElement?.blur());
    await page.locator('#config-server-name').fill(name);
    await page.locator('#btn-create-server').click();
    await waitToast(page, toast);
    assert.equal(await shownToastClass(page), 'toast show toast-error');
    if (toast.startsWith('Donne')) assert.equal(await page.evaluate(() => document.activeElement.id), 'config-server-name');
    assert.equal(await page.locator('#btn-create-server').isDisabled(), false);
    assert.equal(await page.locator('#page-config').getAttribute('class'), 'page active');
    assert.equal(await page.locator('#config-server-name').inputValue(), name);
    await page.evaluate(() => import('/main.js').then((m) => m.showToast('', '')));
  }
  assert.deepEqual(await creations(true), []);
});

test('Palworld: the configuration as sent, its background flow and the native refusal', async () => {
  const page = await z.open();
  await openForm(page, 'palworld');
  await page.locator('#config-server-name').fill('  Alpha  ');
  await page.locator('#pw-admin-password').fill('');
  await page.locator('#pw-server-password').fill('mot de passe');
  await page.locator('#pw-egg-hatch').selectOption({ label: 'Instantané' });
  await page.locator('#pw-death-penalty').selectOption('Item');
  await page.locator('#pw-work-speed').selectOption('2.0');
  await page.locator('#pw-player-hunger').selectOption('0.3');
  await flip(page, 'pw-toggle-pvp');
  await flip(page, 'pw-toggle-invader');

  const sent = await create(page);
  sameConfig(sent, {
    ...PALWORLD_DEFAULTS, name: 'Alpha', password: 'mot de passe', pvp: true, invader_enemy: false,
    death_penalty: 'Item', work_speed: 2, player_hunger_rate: 0.3, egg_hatch_time: 0,
  });
  // The form has gone to the dashboard at once and the button is usable again.
  assert.equal(await page.locator('#page-dashboard').getAttribute('class'), 'page active');
  assert.equal(await page.locator('#btn-create-server').isDisabled(), false);
  const record = await settled('Alpha');
  assertStored('Alpha', sent);
  // The loopback services answer nothing: SteamCMD can't be fetched.
  assert.match(record.error_msg, /^Erreur téléchargement SteamCMD: /);
  await waitToast(page, 'Erreur Palworld : ' + record.error_msg);
  assert.equal(await shownToastClass(page), 'toast show toast-error');
  // The reload after the failure shows the server in its error state.
  const card = page.locator('.server-card').filter({ has: page.getByText('Alpha', { exact: true }) });
  await expectText(card.locator('.server-card-actions'), '⚠ Erreur');
});

test('Palworld, ARK and Drive creations that succeed: start toast, then the success toast, a load and an emptied name', async (t) => {
  const cases = [
    ['palworld', 'Pals', '⏳ Installation Palworld démarrée — suivi en bas de l\'écran', '✓ Serveur Palworld "Pals" prêt !'],
    ['ark', 'Dinos', '⏳ Installation ARK démarrée — ~15 Go, prévoir 30-60 min', '✓ Serveur ARK "Dinos" prêt !'],
    ['nextcloud', 'Photos', '⏳ Installation du Drive démarrée — Docker peut prendre plusieurs minutes...', '✓ Drive "Photos" prêt !'],
  ];
  const page = await z.open();
  let held;
  // The creation stands in for itself: it answers when let go, its server ready.
  const stop = await answerCommands(page, {
    create_server: async ({ config }) => {
      await held.opened;
      z.seed(config.name, { record: { name: config.name, game: config.game, status: 'offline' } });
      return 'success:' + z.dir(config.name);
    },
  });
  // The drive stood in for would stand in the way of the later drive creations.
  t.after(() => { for (const [, name] of cases) rmSync(z.dir(name), { recursive: true, force: true }); });
  const listings = async () => count(await z.sent(), 'list_servers');
  for (const [game, name, started, ready] of cases) {
    held = gate();
    await openForm(page, game);
    await page.locator('#config-server-name').fill(name);
    if (game === 'nextcloud') await page.locator('#nc-admin-password').fill('mot de passe sûr');
    await create(page);
    await waitToast(page, started);
    assert.equal(await shownToastClass(page), 'toast show', game);
    assert.equal(await page.locator('#btn-create-server').isDisabled(), false, game);
    assert.equal(await page.locator('#config-server-name').inputValue(), name, game);
    const before = await listings();
    held.open();
    await answered;
    await waitToast(page, ready);
    assert.equal(await shownToastClass(page), 'toast show toast-success', game);
    await waitFor(async () => (await listings()) >= before + 2, { what: `${game}: the dashboard load` });
    const card = page.locator(`.server-card[data-server-name="${name}"] .server-card-actions`);
    await expectText(card, 'Hors ligne');
    assert.equal(await page.locator('#config-server-name').inputValue(), '', game);
    assert.equal(await page.locator('#btn-create-server').isDisabled(), false, game);
  }
  await stop();
});

test('a creation whose name is taken: "existe déjà" for Minecraft, "Installation déjà en cours." for the others', async () => {
  z.seed('Pris', { record: { name: 'Pris', game: 'minecraft', status: 'offline' } });
  z.seed('Dossier', {});
  const page = await z.open();
  await openForm(page, 'minecraft');
  await page.locator('#config-server-name').fill('Pris');
  await create(page);
  await waitToast(page, 'Erreur : Un serveur nommé "Pris" existe déjà.');
  assert.equal(await page.locator('#modal-creating').isVisible(), false);
  assert.equal(await page.locator('#config-server-name').inputValue(), 'Pris');

  for (const [game, name] of [['ark', 'Pris'], ['palworld', 'Dossier']]) {
    await openForm(page, game);
    await page.locator('#config-server-name').fill(name);
    await create(page);
    await waitToast(page, 'Installation déjà en cours.');
    assert.equal(await shownToastClass(page), 'toast show');
  }
  assert.equal(z.record('Pris').status, 'offline');
  assert.equal(z.record('Dossier'), null);
});

test('a second drive is refused before anything is written, and the page shows why', async (t) => {
  z.seed('Famille', { record: { name: 'Famille', game: 'nextcloud', status: 'offline' } });
  t.after(() => rmSync(z.dir('Famille'), { recursive: true, force: true }));
  const page = await z.open();
  await openForm(page, 'nextcloud');
  await page.locator('#config-server-name').fill('Photos2');
  await page.locator('#nc-admin-password').fill('mot de passe sûr');
  await create(page);
  await waitToast(page,
    /^Erreur Drive : Zelvin ne fait tourner qu'un Drive à la fois : « Famille » utilise déjà le port \d+\. Supprime-le avant d'en créer un autre\.$/);
  assert.equal(await shownToastClass(page), 'toast show toast-error');
  assert.equal(z.record('Photos2'), null);
  assert.equal(await page.locator('.server-card[data-server-name="Photos2"]').count(), 0);
});

test('ARK: first-opening defaults, the tribe size field, the Mode select and the fallback passwords', async () => {
  const page = await z.open();
  // Held until the test has seen the start toast: the flow does not wait for the command.
  let release;
  const held = new Promise((r) => { release = r; });
  await page.route('**/invoke', async (route) => {
    if (JSON.parse(route.request().postData()).cmd === 'create_server') await held;
    await route.continue();
  });
  await openForm(page, 'ark');
  await page.locator('#config-server-name').fill('Arche');
  await page.locator('#ark-max-tribe').fill('');
  const first = await create(page);
  sameConfig(first, { ...ARK_DEFAULTS, name: 'Arche' });
  await waitToast(page, '⏳ Installation ARK démarrée — ~15 Go, prévoir 30-60 min');
  assert.equal(await shownToastClass(page), 'toast show');
  assert.equal(await page.locator('#page-dashboard').getAttribute('class'), 'page active');
  assert.equal(await page.locator('#btn-create-server').isDisabled(), false);
  release();
  const record = await settled('Arche');
  assertStored('Arche', first);
  await waitToast(page, 'Erreur ARK : ' + record.error_msg);
  await page.unroute('**/invoke');

  const cases = [
    // tribe size typed, Mode, flip PvP afterwards, expected pvp and max_tribe_size
    ['12.7', 'pve', false, false, 12],
    ['2000', 'pve', true, true, 2000],
  ];
  for (const [tribe, mode, flipAfter, pvp, size] of cases) {
    await openForm(page, 'ark');
    await page.locator('#config-server-name').fill('Arche');
    await page.locator('#config-motd').fill('Île <aux> dinos');
    await page.locator('#ark-max-tribe').fill(tribe);
    await page.locator('#ark-mode').selectOption(mode);
    if (flipAfter) await flip(page, 'ark-toggle-pvp');
    await page.locator('#ark-admin-password').fill('');
    await page.locator('#ark-rcon-password').fill('');
    await page.locator('#ark-map').selectOption('Ragnarok');
    const sent = await create(page);
    sameConfig(sent, { ...ARK_DEFAULTS, name: 'Arche', motd: 'Île <aux> dinos', map: 'Ragnarok', pvp, max_tribe_size: size });
    await answered;
  }
});

test('Drive: the admin password needs 8 characters, an emptied user is "admin"', async () => {
  const page = await z.open();
  await openForm(page, 'nextcloud');
  assert.equal(await page.locator('#nc-admin-user').inputValue(), 'admin');
  await page.locator('#config-server-name').fill('Nuage');
  await page.locator('#nc-admin-password').fill('abcdefg');
  await page.locator('#btn-create-server').click();
  await waitToast(page, "Choisis un mot de passe admin d'au moins 8 caractères.");
  assert.equal(await page.locator('#btn-create-server').isDisabled(), false);
  assert.deepEqual(await creations(true), []);

  await page.locator('#nc-admin-password').fill('        ');
  await page.locator('#nc-admin-user').fill('');
  await page.locator('#config-motd').fill('Photos de famille');
  await page.locator('#net-port').click();
  const sent = await create(page);
  sameConfig(sent, {
    game: 'nextcloud', name: 'Nuage', network: 'port', ram: 4, max_players: 10, motd: 'Photos de famille',
    version: 'latest', server_type: 'Nextcloud Docker', admin_user: 'admin', admin_password: '        ',
  });
  const record = await settled('Nuage');
  assertStored('Nuage', sent);
  await waitToast(page, 'Erreur Drive : ' + record.error_msg);
});

test('Minecraft: the configuration as sent behind the modal; a failed install leaves the form filled', async () => {
  const page = await z.open();
  await openForm(page, 'minecraft');
  await page.locator('#server-type').selectOption('Paper');
  await versionList(page);
  await page.locator('#config-version').selectOption('1.20.6');
  await page.locator('#config-server-name').fill('Bloc');
  await page.locator('#config-motd').fill('Salut <b>toi</b>');
  await page.locator('#config-gamemode').selectOption('Créatif');
  await page.locator('#config-difficulty').selectOption('Difficile');
  await page.locator('#config-seed').fill('-42');
  await page.locator('#config-rcon-password').fill('secret');
  await page.locator('#view-slider').fill('12');
  await page.locator('#ram-slider').fill('8');
  await page.locator('#players-slider').fill('30');
  for (const id of ['toggle-pvp', 'toggle-end', 'toggle-hardcore', 'toggle-whitelist', 'toggle-online']) await flip(page, id);
  await page.locator('#net-port').click();
  assert.equal(await page.locator('#info-port').isVisible(), true);
  assert.equal(await page.locator('#info-playit').isVisible(), false);

  const sent = await create(page);
  sameConfig(sent, {
    game: 'minecraft', name: 'Bloc', network: 'port', ram: 8, max_players: 30, motd: 'Salut <b>toi</b>',
    version: '1.20.6', server_type: 'Paper', difficulty: 'Difficile', gamemode: 'Créatif', seed: '-42',
    view_distance: 12, rcon_password: 'secret', pvp: false, nether: true, end: false, spawn_mobs: true,
    hardcore: true, allow_flight: false, online_mode: false, whitelist: true,
  });
  const record = await settled('Bloc');
  assertStored('Bloc', sent);
  await waitToast(page, 'Erreur : ' + record.error_msg);
  assert.equal(await page.locator('#modal-creating').isVisible(), false);
  assert.equal(await page.locator('#page-config').getAttribute('class'), 'page active');
  assert.equal(await page.locator('#config-server-name').inputValue(), 'Bloc');
  assert.equal(await page.locator('#config-seed').inputValue(), '-42');
  assert.deepEqual(z.pageErrors, []);
});
