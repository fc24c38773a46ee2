// The console box at its end while lines wrap (lines out of sight have an estimated height
// until drawn), on the page's return into view, and the polls after the user left the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startZelvin, holdAnswers, count, waitFor } from './harness.mjs';
import { FAKE_CMD, palworldSeed, consoleLines, hasLine, waitToast, waitLine, openDetail, backToDashboard } from './detail_support.mjs';

const NAME = 'Long';
const TICK = 2500;
const BURST = 5000;
// 300 characters after "ligne N ", so that each line wraps in the box.
const FILLER = 'abcdefghi '.repeat(30);

// "burst": 5,000 long lines; "one WORD": one long line; "stop": ends.
const LONG_SERVER = `filler='${FILLER}'
while IFS= read -r line; do
  case "$line" in
    burst) i=1; while [ "$i" -le ${BURST} ]; do echo "ligne $i $filler"; i=$((i + 1)); done ;;
    one\\ *) echo "\${line#one } $filler" ;;
    stop) exit 0 ;;
  esac
done
`;

let z;
let page;

before(async () => {
  z = await startZelvin({ servers: { [NAME]: palworldSeed(NAME, LONG_SERVER) }, stubs: { cmd: FAKE_CMD } });
  page = await z.open({ clock: true, viewport: { width: 1280, height: 800 } });
  await openDetail(page, NAME);
  await page.click('#btn-start-server');
  await waitToast(page, 'Serveur démarré !');
});

after(async () => {
  if (z) {
    await z.invoke('stop_server', { name: NAME }).catch(() => {});
    await z.close();
  }
});

const distance = () => page.$eval('#console-output', (n) => n.scrollHeight - n.clientHeight - n.scrollTop);
const lastLine = async () => (await consoleLines(page)).at(-1).text;

// The box's distance to its bottom falls under 2 px; fails with the last distance seen.
async function atBottom(what) {
  let last;
  await waitFor(async () => (last = await distance()) < 2, { what: `${what}: the box at its bottom` })
    .catch((e) => { throw new Error(`${e.message} (${last} px short)`); });
}

// One console tick that brings the line `text` at the end of what it hands over.
async function tickUntil(text) {
  await waitFor(async () => {
    await page.clock.runFor(TICK);
    await z.answered();
    return hasLine(page, text);
  }, { what: `the line ${text}` });
}

test('after a 5,000-line burst of wrapping lines and after one answer, the box lands on its last line', async () => {
  await z.invoke('send_console_command', { name: NAME, command: 'burst' });
  await tickUntil(`ligne ${BURST} ${FILLER}`);
  await atBottom('after the burst');
  const lines = await consoleLines(page);
  assert.equal(lines.length, 500);
  // Each line does wrap: the box is far taller than its lines' estimated height.
  assert.ok(await page.$eval('#console-output', (n) => n.lastElementChild.lastElementChild.offsetHeight > 30));

  for (const word of ['un', 'deux']) {
    await z.invoke('send_console_command', { name: NAME, command: `one ${word}` });
    await tickUntil(`${word} ${FILLER}`);
    await atBottom(`after the answer ${word}`);
    assert.equal(await lastLine(), `${word} ${FILLER}`);
  }
});

test('lines that came while the page was hidden show on its return', async () => {
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  await z.invoke('send_console_command', { name: NAME, command: 'one cache' });
  await tickUntil(`cache ${FILLER}`);
  await setHidden(false);
  await atBottom('on return');
  assert.equal(await lastLine(), `cache ${FILLER}`);
});

// After the user left the server page, no console or address poll runs: neither after a
// start or a restart answered later, nor after a tick answered later.
test('no poll starts again once the user has left the server page', async () => {
  const polls = async () => {
    const calls = await z.answered();
    return count(calls, 'get_server_logs') + count(calls, 'get_playit_tunnel_address');
  };
  const noPollsAfterLeaving = async () => {
    const before = await polls();
    await page.clock.runFor(4 * TICK);
    assert.equal(await polls(), before);
  };

  // A tick whose answer comes once the user has left.
  const logs = await holdAnswers(page, 'get_server_logs');
  await page.clock.runFor(TICK);
  await logs.answered;
  await backToDashboard(page);
  await logs.release();
  await noPollsAfterLeaving();

  // A restart whose start is answered once the user has left.
  await openDetail(page, NAME);
  const restartStart = await holdAnswers(page, 'start_server');
  await page.click('#btn-restart-server');
  await waitLine(page, 'Arrêté — redémarrage dans 3s...', 'warn');
  await page.clock.runFor(3000);
  await restartStart.answered;
  await backToDashboard(page);
  await restartStart.release();
  await waitToast(page, 'Serveur redémarré !');
  await noPollsAfterLeaving();

  // A start answered once the user has left.
  await openDetail(page, NAME);
  await page.click('#btn-stop-server');
  await waitToast(page, 'Serveur arrêté.');
  const start = await holdAnswers(page, 'start_server');
  await page.click('#btn-start-server');
  await start.answered;
  await backToDashboard(page);
  await start.release();
  await waitToast(page, 'Serveur démarré !');
  await noPollsAfterLeaving();

  // Back on the page, the polls run again.
  const before = await polls();
  await openDetail(page, NAME);
  await page.clock.runFor(TICK);
  assert.ok((await polls()) > before);
  assert.equal(z.pageErrors.length, 0, z.pageErrors.join('\n'));
});
