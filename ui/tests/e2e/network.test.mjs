// The detail's "Réseau & Playit" tab and the network page, with the tunnel agent's commands
// behind stand-ins: the agent (a shell script at ROOT/playit/playit.exe), tasklist,
// taskkill, the browser opener, and the agent's local interface on a loopback port.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { writeFileSync, readFileSync, mkdirSync, chmodSync, existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { startZelvin, waitFor, DEAD_SERVICES, answerCommands, TO_HOST, shownToastClass, count } from './harness.mjs';
import { textOf, waitText, waitToast, openDetail, backToDashboard } from './detail_support.mjs';

const MC_ADDRESS = 'mc.example.test:25565';
const AGENT_ADDRESS = 'friends.gl.joinmc.link';
const CLAIM = 'https://playit.gg/claim/0a1b2c3d4e';

// The agent's local interface: /tunnel answers the address once the test sets it.
let localAddress = null;
const localInterface = createServer((req, res) => {
  if (req.url === '/tunnel' && localAddress) {
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ tunnel: { address: localAddress } }));
  } else {
    res.writeHead(404);
    res.end();
  }
});

let z;
let page;

const agentDir = () => join(z.root, 'playit');
const openedLog = () => join(z.base, 'opened.log');

// The agent keeps its process id in agent-<pid>.pid; without a secret it prints its claim
// line and keeps writing, with one it just runs.
function installAgent() {
  mkdirSync(agentDir(), { recursive: true });
  const agent = join(agentDir(), 'playit.exe');
  writeFileSync(agent, `#!/bin/sh
echo $$ > agent-$$.pid
if [ -f '${join(z.base, 'Local', 'playit_gg', 'playit.toml')}' ]; then exec sleep 120; fi
printf '\\033[0mVisit link to setup ${CLAIM}\\n'
while echo tick; do sleep 0.5; done
`);
  chmodSync(agent, 0o755);
}

const eachAgent = (action) => `for f in '${agentDir()}'/agent-*.pid; do [ -f "$f" ] && ${action}; done; exit 0`;

before(async () => {
  await new Promise((r) => localInterface.listen(0, '127.0.0.1', r));
  z = await startZelvin({
    hostArgs: ['--services-base', DEAD_SERVICES, '--playit-local-port', String(localInterface.address().port)],
    servers: {
      'A-Pal': { record: { name: 'A-Pal', game: 'palworld', status: 'offline', network: 'playit' } },
      'B-Mine': { record: { name: 'B-Mine', game: 'minecraft', status: 'offline', playit_address: MC_ADDRESS } },
      'C-Pal': { record: { name: 'C-Pal', game: 'palworld', status: 'offline', network: 'port' } },
      'D-Fact': { record: { name: 'D-Fact', game: 'factorio', status: 'offline' } },
    },
  });
  z.stub('tasklist', eachAgent(`kill -0 "$(cat "$f")" 2>/dev/null && echo 'playit.exe   4242 Console'`));
  z.stub('taskkill', eachAgent(`{ kill "$(cat "$f")" 2>/dev/null; rm -f "$f"; }`));
  z.stub('xdg-open', `printf '%s\\n' "$1" >> '${openedLog()}'`);
  page = await z.open({ clock: true });
  await z.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: z.url });
});

after(async () => {
  if (z) {
    if (existsSync(agentDir())) {
      for (const f of readdirSync(agentDir()).filter((n) => /^agent-\d+\.pid$/.test(n))) {
        try { process.kill(Number(readFileSync(join(agentDir(), f), 'utf8'))); } catch { /* already ended */ }
      }
    }
    await z.close();
  }
  localInterface.close();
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
    await waitText(page, '#tab-network .playit-agent-title', 'playit non téléchargé');
    assert.equal(await textOf(page, '#tab-network .playit-agent-sub'), 'Il sera téléchargé automatiquement au premier démarrage.');
    assert.equal(await page.$eval('#tab-network .playit-agent-dot', (n) => n.dataset.state), 'stopped');
    assert.equal(await shown('#playit-tuto-section'), true);
    assert.equal(await textOf(page, '#playit-port-label'), port, name);
    assert.equal(await shown('#address-missing-alert'), true, name);
    assert.equal(await shown('#address-row-real'), false, name);
    assert.equal(await textOf(page, '#address-missing-desc'), hint, name);
    await backToDashboard(page);
  }
});

test('the address poll asks once at opening, then every 3,000 ms, until the detail is left', async () => {
  // The address steps asked for, once every call under way has been answered.
  const asked = async (cmd = 'get_playit_tunnel_address') => count(await z.answered(), cmd);
  const before = await asked();
  await openDetail(page, 'A-Pal');
  await waitFor(async () => count(await z.sent(), 'get_playit_tunnel_address') > before, { what: 'first address step' });
  assert.equal(await asked(), before + 1);
  await page.clock.runFor(2999);
  assert.equal(await asked(), before + 1);
  await page.clock.runFor(1);
  assert.equal(await asked(), before + 2, 'second address step');
  await page.clock.runFor(3000);
  assert.equal(await asked(), before + 3, 'third address step');
  // No source knows an address: nothing is written, nothing is announced.
  assert.equal(z.record('A-Pal').playit_address, undefined);
  assert.equal(await asked('update_server_meta'), 0);
  await backToDashboard(page);
  await page.clock.runFor(9000);
  assert.equal(await asked(), before + 3);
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
  await waitText(page, '#page-network .playit-agent-title', 'playit non téléchargé');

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

test('"Appliquer à tous" that stops at a server counts the servers written and names the one it stopped at', async () => {
  const palworld = (await z.invoke('list_servers')).value.filter((s) => s.game === 'palworld').map((s) => s.name);
  assert.equal(palworld.length, 2);
  const answers = {};
  const stop = await answerCommands(page, answers);
  const cases = [
    { stopsAt: palworld[0], text: `Adresse enregistrée — 0 serveur(s) mis à jour, arrêt sur "${palworld[0]}" : Erreur écriture meta: disque plein` },
    { stopsAt: palworld[1], text: `Adresse enregistrée — 1 serveur(s) mis à jour, arrêt sur "${palworld[1]}" : Erreur écriture meta: disque plein` },
    { listing: 'Erreur lecture servers: accès refusé', text: 'Adresse enregistrée — aucun serveur mis à jour, liste des serveurs illisible : Erreur lecture servers: accès refusé' },
  ];
  for (const [i, c] of cases.entries()) {
    const address = `pal${i}.example.test`;
    // What the last case's dashboard refresh writes has landed before the records are read.
    await z.answered();
    const held = Object.fromEntries(palworld.map((n) => [n, z.record(n).playit_address]));
    answers.update_server_meta = ({ name }) => {
      if (name === c.stopsAt) throw 'Erreur écriture meta: disque plein';
      return TO_HOST;
    };
    delete answers.list_servers;
    await page.click('.nav-item[data-page="dashboard"]');
    // The dashboard fills the stored address into the servers that have none: those writes
    // are done before the new address is applied, so that none lands after it.
    await z.answered();
    await showNetworkPage();
    // The blocks shown are the last case's until this listing comes and builds them again,
    // each field filled with the stored address: the field to fill is the new one.
    await z.answered();
    await page.waitForSelector('#net-addr-palworld');
    await page.fill('#net-addr-palworld', address);
    answers.list_servers = () => { if (c.listing) throw c.listing; return TO_HOST; };
    await page.click('#net-addr-palworld ~ .btn-primary');
    await waitToast(page, c.text);
    assert.equal(await shownToastClass(page), 'toast show toast-error');
    assert.equal(JSON.parse(await stored()).palworld, address);
    const written = c.listing ? 0 : palworld.indexOf(c.stopsAt);
    palworld.forEach((n, k) => assert.equal(z.record(n).playit_address, k < written ? address : held[n], `${c.text}: ${n}`));
  }
  await stop();
  await showNetworkPage();
});

test('"Ouvrir playit" runs the first claim: the link opens in the browser and the agent runs on', async () => {
  installAgent();
  await page.click('#page-network .btn-row .btn-primary');
  await waitToast(page, 'playit ouvert — clique sur "Claim" dans ton navigateur pour créer ton compte');
  await waitFor(() => existsSync(openedLog()) && readFileSync(openedLog(), 'utf8') === `${CLAIM}\n`, { what: 'the claim link opened' });
  assert.equal(readFileSync(join(agentDir(), 'claim_url.txt'), 'utf8'), CLAIM);
  await page.click('#page-network .section-head-row .btn-small');
  await waitText(page, '#page-network .playit-agent-title', 'Compte non configuré');
  assert.equal(await shown('#playit-tuto-section'), true);
  assert.equal(z.pageErrors.length, 0, z.pageErrors.join('\n'));
});

test('once claimed, "Ouvrir playit" restarts the agent and the page shows its address', async () => {
  mkdirSync(join(z.base, 'Local', 'playit_gg'), { recursive: true });
  writeFileSync(join(z.base, 'Local', 'playit_gg', 'playit.toml'), 'secret_key = "00ff00ff"\n');
  localAddress = AGENT_ADDRESS;
  await page.click('#page-network .btn-row .btn-primary');
  await waitToast(page, 'Agent playit démarré !');
  await waitText(page, '#page-network .playit-agent-title', 'Agent actif');
  assert.equal(await textOf(page, '#page-network .playit-agent-sub'), `playit tourne en arrière-plan — tunnels actifs. — ${AGENT_ADDRESS}`);
  assert.equal(await page.$eval('#page-network .playit-agent-dot', (n) => n.dataset.state), 'running');
  assert.equal(await shown('#playit-tuto-section'), false);
  // The status leaves the address applied to the last opened server as it is.
  await z.answered();
  assert.equal(z.record('B-Mine').playit_address, 'mc2.example.test');

  // A detail picks it up through its address poll and shows it in its tab.
  await openDetail(page, 'A-Pal');
  await waitToast(page, `✓ Adresse playit : ${AGENT_ADDRESS}`);
  assert.equal(z.record('A-Pal').playit_address, AGENT_ADDRESS);
  await page.click('.tab-btn[data-tab="network"]');
  await waitText(page, '#tab-network .playit-agent-title', 'Agent actif');
  assert.equal(await textOf(page, '#server-address-display'), AGENT_ADDRESS);
  assert.equal(await shown('#address-row-real'), true);
  assert.equal(await shown('#address-missing-alert'), false);
  assert.equal(z.pageErrors.length, 0, z.pageErrors.join('\n'));
});

test('"Appliquer à tous" stands through the refreshes of a status that has an address', async () => {
  // A-Pal is the open server, and the agent's status carries its address.
  const applied = 'pal.applique.test';
  await showNetworkPage();
  // The page's blocks are built again once its listing comes: the field to fill is that one.
  await z.answered();
  await page.waitForSelector('#net-addr-palworld');
  await page.fill('#net-addr-palworld', applied);
  await page.click('#net-addr-palworld ~ .btn-primary');
  await waitToast(page, '✓ Adresse enregistrée — 2 serveur(s) mis à jour');
  for (let i = 0; i < 2; i++) {
    const statuses = count(await z.answered(), 'get_playit_status');
    await page.click('#page-network .section-head-row .btn-small');
    await waitFor(async () => count(await z.answered(), 'get_playit_status') > statuses, { what: 'a refresh' });
    await waitText(page, '#page-network .playit-agent-title', 'Agent actif');
  }
  await z.answered();
  assert.deepEqual(['A-Pal', 'C-Pal'].map((n) => z.record(n).playit_address), [applied, applied]);
  assert.equal((await blocks()).find((b) => b.title.includes('Palworld')).address, applied);
  // The open server's page holds it too.
  assert.equal(await textOf(page, '#server-address-display'), applied);
  assert.equal(await page.$eval('#sys-playit-address', (n) => n.value), applied);
  assert.equal(z.pageErrors.length, 0, z.pageErrors.join('\n'));
});
