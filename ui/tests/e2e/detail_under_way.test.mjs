// What the server page shows while a start, a restart or a deletion asked on it is under
// way: the page opened again meanwhile shows it under way and gets its buttons back at its
// end, a refused start shows the server as the listing has it, and a server stopped by a
// deletion is never reported as crashed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startZelvin, answerCommands, gate, waitFor, count, TO_HOST } from './harness.mjs';
import {
  FAKE_CMD, ECHO_SERVER, palworldSeed, consoleLines, textOf, waitToast, waitLine, openDetail, backToDashboard, isDisabled,
} from './detail_support.mjs';

const TICK = 2500;
const CRASH_LINE = "⚠ Le serveur s'est arrêté (crash ou arrêt externe).";
const CRASH_TOAST = 'Serveur arrêté de façon inattendue !';
const server = (name) => palworldSeed(name, ECHO_SERVER, { network: 'port' });
const NAMES = ['Relance', 'Double', 'Adieu', 'Tenace', 'Refus'];

let z;
let page;

before(async () => {
  z = await startZelvin({ servers: Object.fromEntries(NAMES.map((name) => [name, server(name)])), stubs: { cmd: FAKE_CMD } });
  page = await z.open({ clock: true });
});

after(async () => {
  if (z) {
    for (const name of NAMES) await z.invoke('stop_server', { name }).catch(() => {});
    await z.close();
  }
});

const buttons = async () => ({
  badge: await textOf(page, '#server-page-badge'),
  start: await isDisabled(page, '#btn-start-server'),
  stop: await isDisabled(page, '#btn-stop-server'),
  restart: await isDisabled(page, '#btn-restart-server'),
});
const RUNNING = { badge: 'En ligne', start: true, stop: false, restart: false };
const logReads = async (held = 0) => count(await z.answered({ held }), 'get_server_logs');
const crashes = async () => (await consoleLines(page)).filter((l) => l.text === CRASH_LINE).length;

async function startFromPage(name) {
  await openDetail(page, name);
  await page.click('#btn-start-server');
  await waitToast(page, 'Serveur démarré !');
}

test('a restart under way, seen again from the dashboard, shows under way and then running', async () => {
  await startFromPage('Relance');
  await page.click('#btn-restart-server');
  // The restart's pause runs on the page's clock, which the test holds.
  await waitLine(page, 'Arrêté — redémarrage dans 3s...', 'warn');
  await backToDashboard(page);
  await openDetail(page, 'Relance');
  await z.answered();
  assert.deepEqual(await buttons(), { badge: 'Hors ligne', start: true, stop: true, restart: true });

  await page.clock.runFor(3000);
  await waitToast(page, 'Serveur redémarré !');
  await z.answered();
  assert.deepEqual(await buttons(), RUNNING);
  const reads = await logReads();
  await page.clock.runFor(TICK);
  assert.equal(await logReads(), reads + 1, 'the console poll runs');
  assert.equal((await z.invoke('list_servers')).value.find((s) => s.name === 'Relance').status, 'online');
});

// [server, its button, the command refused, what the page shows of the refusal]
const REFUSED = [
  ['Tenace', '#btn-stop-server', 'stop_server', () => waitLine(page, 'Erreur arrêt : refusé', 'error')],
  ['Refus', '#btn-delete-server', 'delete_server', () => waitToast(page, 'Erreur : refusé')],
];
for (const [name, button, cmd, refusal] of REFUSED) {
  test(`a ${cmd} of a running server refused while its detail was opened again: stop and restart come back`, async (t) => {
    await startFromPage(name);
    const held = gate();
    t.after(await answerCommands(page, { [cmd]: async () => { await held.opened; throw 'refusé'; } }));
    const asked = count(await z.sent(), cmd);
    await page.click(button);
    if (cmd === 'delete_server') await page.click('#modal-confirm-delete .btn-danger');
    await waitFor(async () => count(await z.sent(), cmd) === asked + 1, { what: `the ${cmd} asked` });
    await backToDashboard(page);
    // The dashboard's cards are those of its new listing, the server running, before the click.
    await z.answered({ held: 1 });
    await openDetail(page, name);
    await z.answered({ held: 1 });
    assert.deepEqual(await buttons(), { badge: 'En ligne', start: true, stop: true, restart: true });
    held.open();
    await refusal();
    await z.answered();
    assert.deepEqual(await buttons(), RUNNING);
    assert.equal((await z.invoke('list_servers')).value.find((s) => s.name === name).status, 'online');
  });
}

test('a start refused because the server already runs shows it running', async () => {
  // The dashboard listed the server stopped; it was started elsewhere since.
  await backToDashboard(page);
  await z.answered();
  assert.equal((await z.invoke('start_server', { name: 'Double', showCmd: false })).ok, true);
  await openDetail(page, 'Double');
  assert.equal(await textOf(page, '#server-page-badge'), 'Hors ligne');
  await page.click('#btn-start-server');
  await waitToast(page, 'Erreur : Le serveur "Double" est déjà démarré.');
  await waitFor(async () => (await textOf(page, '#server-page-badge')) === 'En ligne', { what: 'the listed status' });
  await z.answered();
  assert.deepEqual(await buttons(), RUNNING);
  const reads = await logReads();
  await page.clock.runFor(TICK);
  assert.equal(await logReads(), reads + 1, 'the console poll runs');
});

test('a tick that lands inside a deletion, after its stop, reports no crash', async () => {
  await startFromPage('Adieu');
  // The deletion stops the server, then pauses before it goes on: the test does the stop and
  // holds the deletion at the pause.
  const pause = gate();
  const stopAnswering = await answerCommands(page, { delete_server: async () => { await pause.opened; return TO_HOST; } });
  const deletions = count(await z.sent(), 'delete_server');
  await page.click('#btn-delete-server');
  await page.click('#modal-confirm-delete .btn-danger');
  await waitFor(async () => count(await z.sent(), 'delete_server') === deletions + 1, { what: 'the deletion asked' });
  assert.equal((await z.invoke('stop_server', { name: 'Adieu' })).ok, true);
  const reads = await logReads(1);
  await page.clock.runFor(TICK);
  assert.equal(await logReads(1), reads + 1, 'a tick ran during the deletion');
  pause.open();
  await waitToast(page, 'Serveur supprimé.');
  await page.waitForSelector('#page-dashboard.active');
  await stopAnswering();
  await z.answered();
  assert.equal(await crashes(), 0);
  const toasts = await page.evaluate(() => window.__toasts.map((t) => t.text));
  assert.equal(toasts.includes(CRASH_TOAST), false, toasts.join('\n'));
  assert.equal(z.pageErrors.length, 0, z.pageErrors.join('\n'));
});
