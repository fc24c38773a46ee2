// One console poll that hands over a burst far above the box's 500 lines: a ready marker
// early in the burst still turns the display to "Prêt ✓", the box keeps the burst's last
// 500 lines in order with their classes, and it ends scrolled to its bottom.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startZelvin } from './harness.mjs';
import { FAKE_CMD, advanceUntil, consoleLines, hasLine, textOf, waitToast, openDetail } from './detail_support.mjs';

const NAME = 'Burst';
const TICK = 2500;

// Prints nothing until told "burst"; then the ready marker, 2,998 lines, a warning, an error.
const BURST_SERVER = `while IFS= read -r line; do
  case "$line" in
    burst) echo "Server is ready"
           i=1; while [ "$i" -le 2998 ]; do echo "ligne $i"; i=$((i + 1)); done
           echo "[WARN] presque fini"; echo "ERROR fin" ;;
  esac
done
`;

let z;
let page;

before(async () => {
  z = await startZelvin({
    servers: {
      [NAME]: {
        record: { name: NAME, game: 'palworld', status: 'offline', ram: 16, max_players: 8, network: 'port', version: 'latest' },
        files: { 'start.bat': BURST_SERVER },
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

test('a 3,000-line poll: ready seen on a line not kept, the last 500 lines kept in order, the box at its bottom', async () => {
  await page.click('#btn-start-server');
  await waitToast(page, 'Serveur démarré !');
  await z.invoke('send_console_command', { name: NAME, command: 'burst' });
  await advanceUntil(page, TICK, () => hasLine(page, 'ERROR fin'), { what: 'the burst' });

  const kept = await consoleLines(page);
  const expected = [];
  for (let i = 2501; i <= 2998; i++) expected.push({ type: 'info', text: `ligne ${i}` });
  expected.push({ type: 'warn', text: '[WARN] presque fini' }, { type: 'error', text: 'ERROR fin' });
  assert.deepEqual(kept, expected);
  assert.equal(await textOf(page, '#server-page-badge'), 'Prêt ✓');
  const box = await page.$eval('#console-output', (n) => ({ top: n.scrollTop, bottom: n.scrollHeight - n.clientHeight }));
  assert.ok(Math.abs(box.top - box.bottom) <= 1, JSON.stringify(box));
});
