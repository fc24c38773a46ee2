// The detail's "Réseau & Playit" tab and the network page. The tunnel agent's commands
// aren't built yet: they answer "Commande pas encore disponible.", and the page shows that.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startZelvin, waitFor } from './harness.mjs';
import { openPaused, textOf, waitText, waitToast, openDetail, backToDashboard, count } from './detail_support.mjs';

const PENDING = 'Commande pas encore disponible.';
const MC_ADDRESS = 'mc.example.test:25565';

let z;
let page;
let calls;

before(async () => {
  z = await startZelvin({
    servers: {
      'A-Pal': { record: { name: 'A-Pal', game: 'palworld', status: 'offline', network: 'playit' } },
      'B-Mine': { record: { name: 'B-Mine', game: 'minecraft', status: 'offline', playit_address: MC_ADDRESS } },
      'C-Pal': { record: { name: 'C-Pal', game: 'palworld', status: 'offline', network: 'port' } },
      'D-Fact': { record: { name: 'D-Fact', game: 'factorio', status: 'offline' } },
    },
  });
  ({ page, calls } = await openPaused(z));
  await z.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: z.url });
});

after(async () => {
  if (z) await z.close();
});

const shown = (selector) => page.$eval(selector, (n) => n.style.display !== 'none');
const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
const stored = () => page.evaluate(() => localStorage.getItem('zelvin_global_addresses'));

test('the tab shows the agent status as it comes, the port and the missing-address hint', async () => {
  const cases = [
    ['A-Pal', '8211 (UDP — Palworld)', "Crée ton tunnel sur playit (port 8211) et colle l'adresse dans Options → Configuration système."],
    ['C-Pal', '8211 (UDP — Palworld)', "Tu as choisi l'ouverture de port manuelle — ton IP publique + le port de ton jeu doit être donnée à tes amis."],
    ['D-Fact', '25565 (TCP — Minecraft)', "Crée ton tunnel sur playit (port ?) et colle l'adresse dans Options → Configuration système."],
  ];
  for (const [name, port, hint] of cases) {
    await openDetail(page, name);
    await page.click('.tab-btn[data-tab="network"]');
    await waitText(page, '#tab-network .playit-agent-title', 'Statut inconnu');
    assert.equal(await textOf(page, '#tab-network .playit-agent-sub'), PENDING);
    assert.equal(await page.$eval('#tab-network .playit-agent-dot', (n) => n.dataset.state), 'unknown');
    assert.equal(await shown('#playit-tuto-section'), false);
    assert.equal(await textOf(page, '#playit-port-label'), port, name);
    assert.equal(await shown('#address-missing-alert'), true, name);
    assert.equal(await shown('#address-row-real'), false, name);
    assert.equal(await textOf(page, '#address-missing-desc'), hint, name);
    await backToDashboard(page);
  }
});

test('the address poll asks once at opening, then every 3,000 ms, until the detail is left', async () => {
  const asked = () => count(calls, 'get_playit_tunnel_address');
  const before = asked();
  await openDetail(page, 'A-Pal');
  await waitFor(() => asked() === before + 1, { what: 'first address step' });
  await page.clock.runFor(2999);
  assert.equal(asked(), before + 1);
  await page.clock.runFor(1);
  await waitFor(() => asked() === before + 2, { what: 'second address step' });
  await page.clock.runFor(3000);
  await waitFor(() => asked() === before + 3, { what: 'third address step' });
  // The answer is a failure: nothing is written, nothing is announced.
  assert.equal(z.record('A-Pal').playit_address, undefined);
  assert.equal(count(calls, 'update_server_meta'), 0);
  await backToDashboard(page);
  await page.clock.runFor(9000);
  assert.equal(asked(), before + 3);
});

test('"Copier" copies the server\'s address and comes back after 2,000 ms', async () => {
  await openDetail(page, 'B-Mine');
  await page.click('.tab-btn[data-tab="network"]');
  assert.equal(await textOf(page, '#server-address-display'), MC_ADDRESS);
  assert.equal(await shown('#address-row-real'), true);
  assert.equal(await shown('#address-missing-alert'), false);
  await page.click('#btn-copy-address');
  await waitText(page, '#btn-copy-address', 'Copié !');
  assert.equal(await page.$eval('#btn-copy-address', (n) => n.classList.contains('copied')), true);
  await waitToast(page, 'Adresse copiée !');
  assert.equal(await clipboard(), MC_ADDRESS);
  await page.clock.runFor(1999);
  assert.equal(await textOf(page, '#btn-copy-address'), 'Copié !');
  await page.clock.runFor(1);
  await waitText(page, '#btn-copy-address', 'Copier');
  assert.equal(await page.$eval('#btn-copy-address', (n) => n.classList.contains('copied')), false);
  await backToDashboard(page);
});

// The blocks of the network page as {title, count, address, input}.
function blocks() {
  return page.$$eval('#network-addresses-section .net-game-block', (nodes) => nodes.map((n) => ({
    title: n.querySelector('.net-game-title').textContent,
    count: n.querySelector('.net-game-count').textContent,
    address: n.querySelector('.address-box') ? n.querySelector('.address-box').textContent : null,
    missing: n.querySelector('.alert-title') ? n.querySelector('.alert-title').textContent : null,
    input: n.querySelector('input').value,
    footer: n.querySelector('.net-footer').textContent,
  })));
}

async function showNetworkPage() {
  await page.click('.nav-item[data-page="network"]');
  await page.waitForSelector('#page-network.active');
}

test('the network page groups the servers by game, in the order they are listed', async () => {
  const palAddress = 'pal<b>x</b>.example.test';
  await page.evaluate((a) => localStorage.setItem('zelvin_global_addresses', JSON.stringify({ palworld: a })), palAddress);
  await showNetworkPage();
  await waitText(page, '#page-network .playit-agent-title', 'Statut inconnu');
  assert.equal(await textOf(page, '#page-network .playit-agent-sub'), PENDING);

  const listed = (await z.invoke('list_servers')).value.map((s) => s.game);
  const order = [...new Set(listed)];
  const names = { palworld: 'Palworld', minecraft: 'Minecraft Java Edition', factorio: 'factorio' };
  const expected = {
    palworld: { count: '2 serveurs · port 8211', address: palAddress, missing: null, input: palAddress, footer: 'Copie depuis playit → Tunnels · sera appliquée aux 2 serveurs Palworld' },
    minecraft: { count: '1 serveur · port 25565', address: null, missing: 'Aucune adresse enregistrée', input: '', footer: 'Copie depuis playit → Tunnels · sera appliquée aux 1 serveur Minecraft Java Edition' },
    factorio: { count: '1 serveur · port ?', address: null, missing: 'Aucune adresse enregistrée', input: '', footer: 'Copie depuis playit → Tunnels · sera appliquée aux 1 serveur factorio' },
  };
  await waitFor(async () => (await blocks()).length === 3, { what: 'three blocks' });
  assert.deepEqual(await blocks(), order.map((g) => ({ title: names[g], ...expected[g] })));
  assert.equal(await page.$('#network-addresses-section b'), null);

  await page.click('#network-addresses-section .net-game-block .btn-copy');
  await waitToast(page, 'Adresse copiée !');
  assert.equal(await clipboard(), palAddress);
});

test('"Appliquer à tous" stores the address and writes it into every server of the game', async () => {
  await page.click('#net-addr-minecraft ~ .btn-primary');
  await waitToast(page, 'Entre une adresse valide.');
  assert.deepEqual(JSON.parse(await stored()), { palworld: 'pal<b>x</b>.example.test' });

  await page.fill('#net-addr-palworld', '  pal.example.test ');
  await page.click('#net-addr-palworld ~ .btn-primary');
  await waitToast(page, '✓ Adresse enregistrée — 2 serveur(s) mis à jour');
  assert.equal(z.record('A-Pal').playit_address, 'pal.example.test');
  assert.equal(z.record('C-Pal').playit_address, 'pal.example.test');
  assert.equal(z.record('B-Mine').playit_address, MC_ADDRESS);
  await waitFor(async () => (await blocks()).some((b) => b.address === 'pal.example.test'), { what: 'page reloaded' });

  // Unreadable stored addresses read as none and are replaced by a valid object.
  await page.evaluate(() => localStorage.setItem('zelvin_global_addresses', '{oops'));
  await page.click('.nav-item[data-page="dashboard"]');
  await showNetworkPage();
  await waitFor(async () => (await blocks()).every((b) => b.missing === 'Aucune adresse enregistrée'), { what: 'no stored address' });
  await page.fill('#net-addr-minecraft', 'mc2.example.test');
  await page.click('#net-addr-minecraft ~ .btn-primary');
  await waitToast(page, '✓ Adresse enregistrée — 1 serveur(s) mis à jour');
  assert.deepEqual(JSON.parse(await stored()), { minecraft: 'mc2.example.test' });
  assert.equal(z.record('B-Mine').playit_address, 'mc2.example.test');
});

test('"Ouvrir playit" shows the agent\'s answer', async () => {
  await page.click('#page-network .btn-row .btn-primary');
  await waitToast(page, `Erreur playit : ${PENDING}`);
  assert.equal(z.pageErrors.length, 0, z.pageErrors.join('\n'));
});
