// Helpers of the detail, network, options and settings tests, on top of harness.mjs.
import { waitFor, answeredCalls, STATE_WAIT } from './harness.mjs';

// cmd as the servers use it: "/C call .\start.bat" or "/K call .\start.bat" in the server folder,
// run with sh in the working folder. Its arguments are kept in .cmd_args there.
export const FAKE_CMD = `printf '%s\\n' "$@" > .cmd_args
case "$1" in
  /C|/K) [ "$#" -eq 3 ] && [ "$2" = call ] && [ "$3" = '.\\start.bat' ] || exit 64 ;;
  *) exit 64 ;;
esac
exec sh ./start.bat`;

// A stopped Palworld server's seed whose start.bat is `script` (record keys in `record` win).
export function palworldSeed(name, script, record = {}) {
  return {
    record: { name, game: 'palworld', status: 'offline', ram: 16, max_players: 8, network: 'playit', version: 'latest', ...record },
    files: { 'start.bat': script },
  };
}

export const MARKUP_LINE = '<b>gras</b><svg onload="window.__pwned=1"></svg>';

// A server that prints a few lines, echoes what it reads, prints 520 lines on "flood", ends
// 2 s after "stop" (so that the page's ticks can run during a stop) or at the end of its
// input, and ends by itself (code 3) on "crash".
export const ECHO_SERVER = `echo "Chargement du monde..."
echo '${MARKUP_LINE}'
echo "[WARN] memoire faible"
echo "Server is ready"
while IFS= read -r line; do
  case "$line" in
    stop) echo "Arret propre"; sleep 2; exit 0 ;;
    crash) echo "FATAL: plantage simule"; exit 3 ;;
    flood) i=1; while [ "$i" -le 520 ]; do echo "ligne $i"; i=$((i + 1)); done ;;
    *) echo "recu: $line" ;;
  esac
done
`;

// Moves the page's clock on by `ms`, and waits for the calls the timers started to be
// answered, until check() holds.
export async function advanceUntil(page, ms, check, { timeout = STATE_WAIT, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    await page.clock.runFor(ms);
    await answeredCalls(page);
    if (await check()) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    // What the next step reads may still be on its way from a child process.
    await new Promise((r) => setTimeout(r, 100));
  }
}

// The console box's lines (in their groups) as {type, text}; text without the time stamp.
export const CONSOLE_LINES = '#console-output > .console-group > div';

export function consoleLines(page) {
  return page.$$eval(CONSOLE_LINES, (nodes) => nodes.map((n) => ({
    type: n.className.replace(/^console-line-/, ''),
    text: n.textContent.replace(/^\[\d\d:\d\d:\d\d\] /, ''),
  })));
}

export async function hasLine(page, text, type) {
  return (await consoleLines(page)).some((l) => l.text === text && (type === undefined || l.type === type));
}

export const textOf = (page, selector) => page.$eval(selector, (n) => n.textContent);

export async function waitText(page, selector, expected, timeout = STATE_WAIT) {
  await waitFor(async () => (await textOf(page, selector)) === expected, { timeout, what: `${selector} = ${expected}` });
}

export { waitToast } from './harness.mjs';

// Waits for check(), and on time-out tells what the console holds.
export async function waitConsole(page, check, what, timeout = STATE_WAIT) {
  await waitFor(check, { timeout, what }).catch(async (e) => {
    const seen = (await consoleLines(page)).map((l) => `${l.type}: ${l.text}`).join('\n');
    throw new Error(`${e.message}; the console holds:\n${seen}`);
  });
}

export const waitLine = (page, text, type) => waitConsole(page, () => hasLine(page, text, type), `console line ${text}`);

// Opens a server's detail from its dashboard card (from the dashboard, shown first if need be).
export async function openDetail(page, name) {
  if (!(await page.$('#page-dashboard.active'))) await page.click('.nav-item[data-page="dashboard"]');
  const card = `#dashboard-server-list .server-card[data-server-name="${name}"]`;
  await page.waitForSelector(card);
  await page.click(card);
  await page.waitForSelector('#page-server-detail.active');
  await waitText(page, '#server-page-title', name);
}

export async function backToDashboard(page) {
  await page.click('#btn-back-detail');
  await page.waitForSelector('#page-dashboard.active');
}

export const isDisabled = (page, selector) => page.$eval(selector, (n) => n.disabled);
