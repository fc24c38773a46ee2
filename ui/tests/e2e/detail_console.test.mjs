// Server detail and console against the real process layer: a Palworld server whose
// start.bat is a shell script run through the stand-in cmd.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync, writeFileSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startZelvin, holdAnswers, count } from './harness.mjs';
import {
  CONSOLE_LINES, FAKE_CMD, ECHO_SERVER, MARKUP_LINE, advanceUntil, consoleLines, hasLine, textOf,
  waitToast, waitLine, waitConsole, openDetail, isDisabled,
} from './detail_support.mjs';

const NAME = 'Pal';
const CRASH_LINE = "⚠ Le serveur s'est arrêté (crash ou arrêt externe).";
const TICK = 2500;

let z;
let page;

before(async () => {
  z = await startZelvin({
    servers: {
      [NAME]: {
        record: { name: NAME, game: 'palworld', status: 'offline', ram: 16, max_players: 8, network: 'playit', version: 'latest' },
        files: { 'start.bat': ECHO_SERVER },
      },
    },
    stubs: { cmd: FAKE_CMD },
  });
  page = await z.open({ clock: true });
  await openDetail(page, NAME);
});

after(async () => {
  if (z) {
    await z.invoke('stop_server', { name: NAME }).catch(() => {});
    await z.close();
  }
});

const lineCount = async (text) => (await consoleLines(page)).filter((l) => l.text === text).length;

// The page's calls of `cmd`, once every call under way but the `held` ones has been answered.
const asked = async (cmd, held = 0) => count(await z.answered({ held }), cmd);

// One console tick, waited for until its calls have been answered.
async function oneTick({ held = 0 } = {}) {
  const before = await asked('get_server_logs', held);
  await page.clock.runFor(TICK);
  assert.equal(await asked('get_server_logs', held), before + 1, 'the tick reads the logs');
}

// Runs act(), then waits for one more console line `text` than there was before.
async function andLine(text, act) {
  const before = await lineCount(text);
  await act();
  await waitConsole(page, async () => (await lineCount(text)) > before, `another line ${text}`);
}

const start = () => andLine('✓ Serveur démarré ! Attente des connexions...', () => page.click('#btn-start-server'));

test('opening shows the record, and a start brings the console lines as text', async () => {
  assert.equal(await textOf(page, '#server-page-meta2'), 'Palworld Dédié • vlatest');
  assert.equal(await textOf(page, '#server-page-ram'), '16 Go');
  assert.equal(await textOf(page, '#server-page-players'), '0 / 8');
  assert.equal(await textOf(page, '#server-page-badge'), 'Hors ligne');
  assert.equal(await isDisabled(page, '#btn-stop-server'), true);
  assert.deepEqual((await consoleLines(page)).map((l) => l.text), [
    `Serveur : ${NAME}`, 'Palworld Dédié • vlatest', 'RAM : 16 Go | Port UDP : 8211 | Max joueurs : 8',
  ]);

  await start();
  await waitToast(page, 'Serveur démarré !');
  const texts = (await consoleLines(page)).map((l) => l.text);
  // No tunnel agent on this machine: the start goes on without it.
  assert.ok(texts.includes('⚠ playit non configuré — onglet "Réseau & Playit" pour le configurer'), texts.join('\n'));
  assert.ok(texts.includes(`  → ${NAME} (C:\\Zelvin\\servers\\${NAME}\\start.bat)`));
  assert.equal(await textOf(page, '#server-page-badge'), 'En ligne');
  assert.equal(await isDisabled(page, '#btn-start-server'), true);
  assert.equal(await isDisabled(page, '#btn-stop-server'), false);
  assert.equal(readFileSync(join(z.dir(NAME), '.cmd_args'), 'utf8'), '/C\ncall\n.\\start.bat\n');
  assert.equal((await z.answered()).find((c) => c.cmd === 'start_server').args.showCmd, false);

  // No poll before the first 2,500 ms.
  assert.equal(await asked('get_server_logs'), 0);
  await advanceUntil(page, TICK, () => hasLine(page, 'Server is ready'), { what: 'server output' });
  const all = await consoleLines(page);
  const first = all.findIndex((l) => l.text === 'Chargement du monde...');
  assert.deepEqual(all.slice(first, first + 4), [
    { type: 'info', text: 'Chargement du monde...' },
    { type: 'info', text: MARKUP_LINE },
    { type: 'warn', text: '[WARN] memoire faible' },
    { type: 'info', text: 'Server is ready' },
  ]);
  assert.equal(await page.$('#console-output svg, #console-output b'), null);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.equal(await textOf(page, '#server-page-badge'), 'Prêt ✓');
  assert.equal(await textOf(page, '#server-page-status2'), 'Prêt ✓');
});

test('a console command is echoed, a blank one is not sent, the box keeps 500 lines, "Effacer" clears for good', async () => {
  await page.fill('#console-input', '   ');
  await page.click('#console-send-btn');
  await page.fill('#console-input', '  say Bonjour <i>!</i> ');
  await page.press('#console-input', 'Enter');
  await waitLine(page, '> say Bonjour <i>!</i>', 'system');
  assert.equal(await page.inputValue('#console-input'), '');
  assert.equal(await asked('send_console_command'), 1);
  await advanceUntil(page, TICK, () => hasLine(page, 'recu: say Bonjour <i>!</i>', 'info'), { what: 'echo' });
  assert.equal(await page.$('#console-output i'), null);

  // The box keeps the last 500 lines, page messages included.
  await page.fill('#console-input', 'flood');
  await page.press('#console-input', 'Enter');
  await advanceUntil(page, TICK, () => hasLine(page, 'ligne 520'), { what: 'flood' });
  const kept = await consoleLines(page);
  assert.equal(kept.length, 500);
  assert.equal(await page.$$eval(CONSOLE_LINES, (ns) => ns.length), 500);
  assert.deepEqual([kept[0].text, kept[499].text], ['ligne 21', 'ligne 520']);

  await page.click('#tab-console .section-head-row .btn-small');
  assert.equal(await textOf(page, '#console-output'), 'En attente du démarrage...');
  await oneTick();
  assert.equal(await textOf(page, '#console-output'), 'En attente du démarrage...');
});

test('a server that ends by itself is reported by the next tick', async () => {
  await page.fill('#console-input', 'crash');
  await page.press('#console-input', 'Enter');
  await advanceUntil(page, TICK, async () => (await lineCount(CRASH_LINE)) === 1, { what: 'crash line' });
  // What the server printed as it ended comes before the crash line.
  const texts = (await consoleLines(page)).map((l) => l.text);
  assert.deepEqual(texts.slice(-2), ['FATAL: plantage simule', CRASH_LINE]);
  await waitToast(page, 'Serveur arrêté de façon inattendue !');
  assert.equal(await textOf(page, '#server-page-badge'), 'Hors ligne');
  assert.equal(await isDisabled(page, '#btn-start-server'), false);
  assert.equal(await page.$eval('#console-live-badge', (n) => n.style.display), 'none');
  // The polls stopped with it.
  const reads = await asked('get_server_logs');
  await page.clock.runFor(3 * TICK);
  assert.equal(await asked('get_server_logs'), reads);
  // A command to a stopped server is not sent and stays typed.
  const sent = await asked('send_console_command');
  await page.fill('#console-input', 'say rien');
  await page.press('#console-input', 'Enter');
  assert.equal(await page.inputValue('#console-input'), 'say rien');
  assert.equal(await asked('send_console_command'), sent);
});

test('a stop asked here never reads as a crash, even with ticks during it', async () => {
  const ready = await lineCount('Server is ready');
  await start();
  await advanceUntil(page, TICK, async () => (await lineCount('Server is ready')) > ready, { what: 'output of the new start' });

  // The host has stopped the server, the page still waits for the answer: a tick then
  // lists the server offline while the stop is under way.
  const stop = await holdAnswers(page, 'stop_server');
  await page.click('#btn-stop-server');
  assert.equal(await isDisabled(page, '#btn-stop-server'), true);
  await waitLine(page, 'Arrêt du serveur...', 'system');
  await stop.answered;
  await oneTick({ held: 1 });
  await stop.release();
  await waitLine(page, 'Serveur arrêté.', 'warn');
  await waitToast(page, 'Serveur arrêté.');
  await page.clock.runFor(2 * TICK);
  await z.answered();
  assert.equal(await lineCount(CRASH_LINE), 1);
  assert.equal(await textOf(page, '#server-page-badge'), 'Hors ligne');
  assert.equal(await isDisabled(page, '#btn-restart-server'), true);
});

test('a restart stops, waits 3 s on the page clock and starts again', async () => {
  await start();
  const ready = await lineCount('Server is ready');
  // A tick while the page waits for the restart's stop, which the host has done.
  const stop = await holdAnswers(page, 'stop_server');
  await page.click('#btn-restart-server');
  assert.equal(await isDisabled(page, '#btn-restart-server'), true);
  await waitLine(page, 'Redémarrage...', 'system');
  await stop.answered;
  await oneTick({ held: 1 });
  await stop.release();
  await waitLine(page, 'Arrêté — redémarrage dans 3s...', 'warn');
  const starts = await asked('start_server');
  await page.clock.runFor(2900);
  assert.equal(await asked('start_server'), starts);
  await page.clock.runFor(100);
  await waitLine(page, '✓ Serveur redémarré !', 'info');
  await waitToast(page, 'Serveur redémarré !');
  await z.answered();
  assert.equal(await textOf(page, '#server-page-badge'), 'En ligne');
  assert.equal(await lineCount(CRASH_LINE), 1);
  await advanceUntil(page, TICK, async () => (await lineCount('Server is ready')) > ready, { what: 'output after the restart' });
});

test('a restart whose start fails shows the error and a stopped server', async () => {
  const script = join(z.dir(NAME), 'start.bat');
  await andLine('Arrêté — redémarrage dans 3s...', () => page.click('#btn-restart-server'));
  rmSync(script);
  await page.clock.runFor(3000);
  await waitLine(page, `Erreur redémarrage : start.bat manquant pour "${NAME}".`, 'error');
  assert.equal(await textOf(page, '#server-page-badge'), 'Hors ligne');
  assert.equal(await isDisabled(page, '#btn-start-server'), false);
  assert.equal(await isDisabled(page, '#btn-restart-server'), true);
  await page.clock.runFor(2 * TICK);
  await z.answered();
  assert.equal(await lineCount(CRASH_LINE), 1);

  // A plain start failing the same way keeps the server stopped.
  await page.click('#btn-start-server');
  await waitLine(page, `✗ Erreur : start.bat manquant pour "${NAME}".`, 'error');
  await waitToast(page, `Erreur : start.bat manquant pour "${NAME}".`);
  assert.equal(await textOf(page, '#server-page-badge'), 'Hors ligne');
  assert.equal(await isDisabled(page, '#btn-start-server'), false);
  writeFileSync(script, ECHO_SERVER);
  assert.equal(z.pageErrors.length, 0, z.pageErrors.join('\n'));
});
