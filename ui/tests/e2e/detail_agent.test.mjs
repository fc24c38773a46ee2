// The detail with the tunnel agent and with servers that already run: the test answers the
// agent's commands, the listing and the start itself, the host keeps the records.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startZelvin, answerCommands, gate, DEAD_SERVICES, shownToastClass, count } from './harness.mjs';
import { consoleLines, textOf, waitText, waitToast, waitLine, openDetail, backToDashboard, isDisabled } from './detail_support.mjs';

const RECORDS = {
  Mine: { name: 'Mine', game: 'minecraft', status: 'offline', network: 'playit', server_type: 'Paper', version: '1.21.4', ram: 4, max_players: 20 },
  Nuage: { name: 'Nuage', game: 'nextcloud', status: 'offline', network: 'port', server_type: 'Nextcloud Docker', version: 'latest', compose_project: 'zelvin_nextcloud_nuage' },
};
const STARTED = '✓ Serveur démarré ! Attente des connexions...';

let z;
let page;
// The statuses the listing answers, by name; the records are the host's otherwise.
const statuses = {};
const answers = {
  list_servers: () => Object.values(RECORDS).map((r) => ({ ...(z.record(r.name) || r), status: statuses[r.name] || 'offline' })),
  get_playit_tunnel_address: () => '',
  start_server: () => 4242,
  get_server_logs: () => [],
};

before(async () => {
  z = await startZelvin({
    hostArgs: ['--services-base', DEAD_SERVICES],
    servers: Object.fromEntries(Object.entries(RECORDS).map(([name, record]) => [name, { record }])),
  });
  page = await z.open({ clock: true });
  await answerCommands(page, answers);
});

after(() => z?.close());

// The dashboard loaded again, once the card of each server shows its badge.
async function showDashboard(badges) {
  await page.click('.nav-item[data-page="dashboard"]');
  for (const [name, badge] of Object.entries(badges)) {
    await waitText(page, `.server-card[data-server-name="${name}"] .server-card-actions`, badge);
  }
}

const texts = async () => (await consoleLines(page)).map((l) => `${l.type}: ${l.text}`);
const setDebug = (on) => page.evaluate((v) => localStorage.setItem('zelvin_show_cmd', v), String(on));

test('a start with a configured agent: its set-up goes beside the start, unless it runs already', async () => {
  const background = "system: Démarrage de l'agent playit en arrière-plan...";
  const debugStart = "system: Démarrage de l'agent playit (mode debug, fenêtre visible)...";
  const configured = (running) => () => ({ configured: true, exe_present: true, running, port: 5432, tunnel_address: '' });
  const cases = [
    { what: 'agent stopped', status: configured(false), debug: false, first: background, setup: false, last: 'info: ✓ Agent playit actif' },
    { what: 'agent running', status: configured(true), debug: false, first: 'info: ✓ Agent playit déjà actif' },
    { what: 'agent running, debug on', status: configured(true), debug: true, first: debugStart, setup: true, last: 'info: ✓ Agent playit actif' },
    { what: 'set-up failing', status: configured(false), debug: false, first: background, setup: false, fails: 'playit.exe introuvable', last: 'warn: ⚠ playit : playit.exe introuvable' },
    { what: 'status failing', status: () => { throw 'Agent injoignable'; }, debug: false, first: 'warn: ⚠ Impossible de vérifier le statut playit' },
  ];
  for (const c of cases) {
    await setDebug(c.debug);
    const held = gate();
    answers.get_playit_status = c.status;
    answers.setup_playit = async () => { await held.opened; if (c.fails) throw c.fails; return 'started'; };
    await openDetail(page, 'Mine');
    const setups = count(await z.answered(), 'setup_playit');
    await page.click('#btn-start-server');
    // The start goes on while the set-up has not answered.
    await waitLine(page, STARTED, 'info');
    await waitToast(page, 'Serveur démarré !');
    const lines = await texts();
    assert.ok(lines.includes(c.first), `${c.what}:\n${lines.join('\n')}`);
    assert.ok(lines.indexOf(c.first) < lines.indexOf('system: Lancement du processus serveur...'), c.what);
    const calls = await z.answered({ held: c.setup === undefined ? 0 : 1 });
    assert.equal(calls.filter((x) => x.cmd === 'start_server').at(-1).args.showCmd, c.debug, c.what);
    const setup = calls.filter((x) => x.cmd === 'setup_playit').slice(setups);
    assert.deepEqual(setup.map((x) => x.args), c.setup === undefined ? [] : [{ showCmd: c.setup }], c.what);
    held.open();
    if (c.last) {
      await waitLine(page, c.last.replace(/^\w+: /, ''), c.last.split(':')[0]);
      const after = await texts();
      assert.ok(after.indexOf(c.last) > after.indexOf(`info: ${STARTED}`), c.what);
    }
    await backToDashboard(page);
  }
  await setDebug(false);
});

test('opening a server that runs: the console poll starts without a start, a running Drive is "Prêt ✓" at once', async () => {
  statuses.Mine = 'online';
  statuses.Nuage = 'online';
  answers.get_server_logs = ({ name }) => [`Bonjour de ${name}`];
  await showDashboard({ Mine: 'En ligne', Nuage: 'En ligne' });
  const starts = count(await z.answered(), 'start_server');
  for (const [name, badge] of [['Mine', 'En ligne'], ['Nuage', 'Prêt ✓']]) {
    await openDetail(page, name);
    assert.equal(await textOf(page, '#server-page-badge'), badge, name);
    assert.equal(await textOf(page, '#server-page-status2'), badge, name);
    assert.equal(await isDisabled(page, '#btn-start-server'), true, name);
    assert.equal(await isDisabled(page, '#btn-stop-server'), false, name);
    assert.equal(await page.$eval('#console-live-badge', (n) => n.style.display !== 'none'), true, name);
    const reads = async () => (await z.answered()).filter((c) => c.cmd === 'get_server_logs' && c.args.name === name).length;
    const asked = await reads();
    await page.clock.runFor(2500);
    assert.equal(await reads(), asked + 1, name);
    await waitLine(page, `Bonjour de ${name}`, 'info');
    await backToDashboard(page);
  }
  assert.equal(count(await z.answered(), 'start_server'), starts);
  answers.get_server_logs = () => [];
  statuses.Nuage = 'offline';
});

test('the agent\'s address on a running server; a status that fails reads "Statut inconnu", a set-up that fails toasts', async () => {
  const address = 'amis.example.test:25565';
  statuses.Mine = 'online';
  answers.get_playit_tunnel_address = () => address;
  await showDashboard({ Mine: 'En ligne' });
  await openDetail(page, 'Mine');
  await waitToast(page, `✓ Adresse playit : ${address}`);
  await waitLine(page, `✓ Adresse playit détectée : ${address}`, 'info');
  assert.equal(z.record('Mine').playit_address, address);
  assert.equal(await page.$eval('#sys-playit-address', (n) => n.value), address);
  // Later steps with the same address write nothing.
  const before = await z.answered();
  await page.clock.runFor(3000);
  const after = await z.answered();
  assert.equal(count(after, 'get_playit_tunnel_address'), count(before, 'get_playit_tunnel_address') + 1, 'the second address step');
  assert.equal(count(after, 'update_server_meta'), count(before, 'update_server_meta'));

  const guideShown = () => page.$eval('#playit-tuto-section', (n) => n.style.display !== 'none');
  answers.get_playit_status = () => ({ configured: false, exe_present: false, running: false, port: 5432, tunnel_address: '' });
  await page.click('.tab-btn[data-tab="network"]');
  await waitText(page, '#tab-network .playit-agent-title', 'playit non téléchargé');
  assert.equal(await guideShown(), true);
  answers.get_playit_status = () => { throw 'Agent injoignable'; };
  await page.click('#tab-network [data-action="refresh-playit"]');
  await waitText(page, '#tab-network .playit-agent-title', 'Statut inconnu');
  assert.equal(await textOf(page, '#tab-network .playit-agent-sub'), 'Agent injoignable');
  assert.equal(await page.$eval('#tab-network .playit-agent-dot', (n) => n.dataset.state), 'unknown');
  assert.equal(await guideShown(), true);

  answers.setup_playit = () => { throw 'Téléchargement de playit impossible'; };
  await page.click('#playit-tuto-section [data-action="setup-playit"]');
  await waitToast(page, 'Erreur playit : Téléchargement de playit impossible');
  assert.equal(await shownToastClass(page), 'toast show toast-error');
  assert.deepEqual(z.pageErrors, []);
  statuses.Mine = 'offline';
  answers.get_playit_tunnel_address = () => '';
});
