// The drive's detail against the real drive layer: stand-ins of docker.exe, where and
// systeminfo on the host's PATH, with short drive waits. A start brings the containers up
// and the app service's log into the console, each line once; a stop brings them down; a
// failing engine is explained in the console.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startZelvin } from './harness.mjs';
import { advanceUntil, consoleLines, hasLine, textOf, waitToast, waitLine, openDetail } from './detail_support.mjs';

const NAME = 'Famille';
const PROJECT = 'zelvin_nextcloud_famille';
const TICK = 2500;

let z;
let state;
let stamps = 0;

// docker.exe as the drive uses it: `info` answers once the file `up` exists; the compose
// commands of the recorded project keep its containers in the file `running` and print
// the last 100 lines of app.log, each behind the container's prefix.
const dockerStandIn = (dir) => `state='${dir}'
echo "$*" >> "$state/calls"
case "$1" in
  info) [ -f "$state/up" ] && exit 0
        echo 'error during connect: open //./pipe/dockerDesktopLinuxEngine: The system cannot find the file specified.' >&2
        exit 1 ;;
  compose) shift ;;
  *) exit 1 ;;
esac
[ "$1" = -p ] && [ "$2" = ${PROJECT} ] || exit 15
shift 2
case "$1" in
  up) touch "$state/running" ;;
  stop) rm -f "$state/running" ;;
  ps) [ -f "$state/running" ] && echo ${PROJECT}-app-1 ;;
  logs) [ -f "$state/app.log" ] && tail -n 100 "$state/app.log" | sed 's/^/zelvin_nextcloud_famille  | /' ;;
esac
exit 0`;

function logApp(...lines) {
  for (const line of lines) {
    stamps += 1;
    appendFileSync(join(state, 'app.log'), `2026-12-16T13:00:00.${String(stamps).padStart(9, '0')}Z ${line}\n`);
  }
}

before(async () => {
  z = await startZelvin({
    servers: {
      [NAME]: {
        record: { name: NAME, game: 'nextcloud', status: 'offline', network: 'port', version: 'latest',
          server_type: 'Nextcloud Docker', compose_project: PROJECT },
        files: { 'docker-compose.yml': 'services: {}\n' },
      },
    },
    hostArgs: ['--short-drive-waits'],
  });
  state = join(z.base, 'docker');
  mkdirSync(state);
  z.stub('docker.exe', dockerStandIn(state));
  z.stub('where', `[ "$1" = docker ] && printf '%s\\r\\n' '${z.bin}/docker.exe'`);
  z.stub('systeminfo', "printf 'Hyper-V Requirements:      Virtualization Enabled In Firmware: No\\r\\n'");
});

after(() => z?.close());

const countOf = async (page, text) => (await consoleLines(page)).filter((l) => l.text === text).length;

// `n` console ticks, each waited for until its calls have been answered.
async function ticks(page, n) {
  for (let i = 0; i < n; i += 1) {
    await page.clock.runFor(TICK);
    await z.answered();
  }
}

test('a failing engine is explained in the console and the drive stays offline', async () => {
  const page = await z.open({ clock: true });
  await openDetail(page, NAME);
  await page.click('#btn-start-server');
  await advanceUntil(page, 100, async () => (await consoleLines(page)).some((l) => l.type === 'error'
    && l.text.startsWith('✗ Erreur : La virtualisation matérielle (VT-x / AMD-V) est désactivée dans le BIOS/UEFI')),
  { what: 'the explanation' });
  assert.equal(await textOf(page, '#server-page-badge'), 'Hors ligne');
  assert.equal(z.record(NAME).status, 'offline');
  assert.equal(existsSync(join(state, 'running')), false);
});

test('a start brings the log into the console once per line, a stop brings the drive down', async () => {
  writeFileSync(join(state, 'up'), '');
  logApp('Initializing nextcloud 30.0.4.1 ...', 'New nextcloud instance', 'New nextcloud instance');
  const page = await z.open({ clock: true });
  await openDetail(page, NAME);
  await page.click('#btn-start-server');
  await waitLine(page, '✓ Serveur démarré ! Attente des connexions...');
  await waitToast(page, 'Serveur démarré !');
  assert.equal(z.record(NAME).status, 'online');
  assert.equal(await textOf(page, '#server-page-badge'), 'En ligne');

  const first = 'zelvin_nextcloud_famille  | Initializing nextcloud 30.0.4.1 ...';
  const twice = 'zelvin_nextcloud_famille  | New nextcloud instance';
  await advanceUntil(page, TICK, () => hasLine(page, twice), { what: 'the first log lines' });
  // Polls over an unchanged log add nothing; a new line comes once.
  await ticks(page, 3);
  logApp('Nextcloud was successfully installed');
  const last = 'zelvin_nextcloud_famille  | Nextcloud was successfully installed';
  await advanceUntil(page, TICK, () => hasLine(page, last), { what: 'the new log line' });
  await ticks(page, 2);
  assert.equal(await countOf(page, first), 1);
  assert.equal(await countOf(page, twice), 2);
  assert.equal(await countOf(page, last), 1);
  assert.equal(await textOf(page, '#server-page-badge'), 'En ligne');

  await page.click('#btn-stop-server');
  await waitLine(page, 'Serveur arrêté.', 'warn');
  assert.equal(z.record(NAME).status, 'offline');
  assert.equal(existsSync(join(state, 'running')), false);
  rmSync(join(state, 'up'));
});
