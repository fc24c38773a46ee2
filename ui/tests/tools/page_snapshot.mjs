// Walks the page through the states its end-to-end tests reach and writes, for each, the
// body's markup and every control's value, so that two builds of the page can be compared:
//   ZELVIN_TESTHOST=<test host> node ui/tests/tools/page_snapshot.mjs OUT.json
//   diff <(jq . a.json) <(jq . b.json)
// The console's clock times and the toast's class are blanked; everything else is as the page
// shows it.
import { writeFileSync } from 'node:fs';
import { startZelvin, DEAD_SERVICES, waitFor } from '../e2e/harness.mjs';
import { FAKE_CMD, ECHO_SERVER } from '../e2e/detail_support.mjs';

const out = process.argv[2];
if (!out) throw new Error('usage: page_snapshot.mjs OUT.json');

const servers = {
  Alpha: {
    record: { name: 'Alpha', game: 'minecraft', version: '1.20.4', server_type: 'Paper', ram: 6, max_players: 12,
      status: 'offline', network: 'playit', playit_address: 'alpha.example.gg:25565', created_at: '2024-01-01' },
    files: { 'server.properties': 'motd=Salut\ngamemode=creative\ndifficulty=hard\nmax-players=12\npvp=false\nwhite-list=true\n' },
  },
  Bravo: { record: { name: 'Bravo', game: 'palworld', version: 'latest', server_type: 'Palworld Dédié', ram: 16, max_players: 8,
    status: 'offline', network: 'port', difficulty: 'Hard', exp_rate: 2, server_password: 'x' } },
  Charlie: { record: { name: 'Charlie', game: 'ark', version: 'latest', server_type: 'ARK Dédié', ram: 20, max_players: 10,
    status: 'offline', network: 'playit', map: 'TheIsland', xp_multiplier: 1.5 } },
  Delta: { record: { name: 'Delta', game: 'nextcloud', version: 'latest', server_type: 'Nextcloud Docker', ram: 4,
    max_players: 10, status: 'offline', network: 'playit', admin_user: 'maman' } },
  Echo: { record: { name: 'Echo', game: 'minecraft', version: '1.21.4', server_type: 'Vanilla', ram: 4, max_players: 20,
    status: 'error', network: 'playit', error_msg: 'Téléchargement impossible: HTTP 404 pour https://example.invalid/x' } },
  Fox: { record: { name: 'Fox', game: 'palworld', version: 'latest', ram: 8, max_players: 4, status: 'installing', network: 'playit' },
    files: { 'install_progress.json': '{"msg":"Téléchargement SteamCMD...","step":35,"ts":1700000000}' } },
  Golf: { record: { name: 'Golf', game: 'palworld', version: 'latest', ram: 8, max_players: 4, status: 'offline', network: 'port' },
    files: { 'start.bat': ECHO_SERVER } },
};

function dump() {
  // Whether the toast still shows depends on timing; its text doesn't.
  const clock = (t) => t.replace(/\[\d\d:\d\d:\d\d\]/g, '[--:--:--]').replace(/class="toast[^"]*" id="toast"/, 'class="toast" id="toast"');
  const controls = [...document.querySelectorAll('input, select, textarea, button')].map((n, i) => ({
    key: n.id || n.dataset.action || `${n.tagName}#${i}`,
    value: n.value, checked: n.checked, disabled: n.disabled,
    selected: n.tagName === 'SELECT' ? n.selectedIndex : undefined,
    options: n.tagName === 'SELECT' ? [...n.options].map((o) => `${o.value}|${o.text}|${o.disabled}`) : undefined,
  }));
  const open = [...document.querySelectorAll('details')].map((d) => d.open);
  return { body: clock(document.body.outerHTML), controls, open, storage: { ...localStorage } };
}

const z = await startZelvin({ servers, stubs: { cmd: FAKE_CMD }, hostArgs: ['--services-base', DEAD_SERVICES] });
const states = [];
try {
  const page = await z.open();
  page.on('dialog', (d) => d.accept());
  // Each state once every call under way has been answered and taken in by the page.
  const snap = async (name) => {
    console.log(name);
    await z.answered();
    states.push({ name, ...(await page.evaluate(dump)) });
  };
  const nav = (to) => page.locator(`.nav-item[data-page="${to}"]`).click();
  const card = (name) => page.locator(`.server-card[data-server-name="${name}"]`).click();
  const tab = (t) => page.locator(`#page-server-detail .tab-btn[data-tab="${t}"]`).click();

  await page.waitForSelector('.server-card');
  await snap('dashboard');
  await page.fill('#dashboard-search', 'paper');
  await snap('dashboard search');
  await page.fill('#dashboard-search', '');
  for (const to of ['library', 'new', 'network', 'friends', 'help', 'settings']) {
    await nav(to);
    await snap(`section ${to}`);
  }
  await nav('help');
  await page.fill('#help-search', 'port');
  await snap('help search');
  await page.fill('#help-search', 'zzzz');
  await snap('help search without a match');
  await nav('settings');
  await page.fill('#settings-username', 'Camille');
  await page.locator('[data-action="save-preferences"]').click();
  await page.locator('#toggle-show-cmd').dispatchEvent('click');
  await snap('settings saved');
  // Back to the hidden consoles, which the running server below needs.
  await page.locator('#toggle-show-cmd').dispatchEvent('click');
  for (const game of ['minecraft', 'palworld', 'ark', 'nextcloud']) {
    await nav('new');
    await page.locator(`.game-card[data-game="${game}"]`).click();
    await snap(`form ${game}`);
    if (game === 'minecraft') {
      await page.selectOption('#server-type', 'Fabric');
      await page.locator('#net-port').click();
      await snap('form minecraft, Fabric and port opening chosen');
    }
  }
  for (const name of ['Alpha', 'Bravo', 'Charlie', 'Delta', 'Echo']) {
    await nav('dashboard');
    await page.waitForSelector(`.server-card[data-server-name="${name}"]`);
    await card(name);
    await snap(`detail ${name} console`);
    await tab('network');
    await snap(`detail ${name} network`);
    await tab('options');
    await snap(`detail ${name} options`);
  }
  await page.locator('#btn-delete-server').click();
  await snap('delete confirmation');
  await page.locator('[data-action="cancel-delete"]').click();
  await nav('network');
  await page.fill('#net-addr-palworld', 'pal.example.gg:8211');
  await page.locator('#net-addr-palworld + button').click();
  await snap('network address applied');
  await nav('dashboard');
  await snap('dashboard after the network page');
  // A running server: its console, a command, the network tab while it runs, and its stop.
  await card('Golf');
  await page.locator('#btn-start-server').click();
  await waitFor(() => page.evaluate(() => document.getElementById('server-page-badge').textContent === 'Prêt ✓'), { what: 'ready' })
    .catch(async (e) => { console.log(await page.evaluate(() => document.getElementById('console-output').textContent)); throw e; });
  await snap('detail Golf running');
  await page.fill('#console-input', 'bonjour');
  await page.press('#console-input', 'Enter');
  await waitFor(() => page.evaluate(() => document.getElementById('console-output').textContent.includes('recu: bonjour')), { what: 'echo' });
  await snap('detail Golf command answered');
  await tab('network');
  await snap('detail Golf running, network');
  await tab('console');
  await page.locator('#btn-stop-server').click();
  await waitFor(() => page.evaluate(() => document.getElementById('server-page-badge').textContent === 'Hors ligne'), { what: 'stopped' });
  await snap('detail Golf stopped');
  await nav('dashboard');
  await snap('dashboard at the end');
} finally {
  await z.invoke('stop_server', { name: 'Golf' }).catch(() => {});
  await z.close();
}
writeFileSync(out, JSON.stringify(states, null, 1));
console.log(`${states.length} states written to ${out}`);
