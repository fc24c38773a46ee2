import { test } from 'node:test';
import assert from 'node:assert/strict';
import { classifyLog, crashDetected, getTime, isReadyLine } from '../../src/screens/detail/console.js';
import { detailMetaLine, detailSummaryLine } from '../../src/screens/detail/page.js';
import { detailPlayersPill, detailRamPill } from '../../src/server_page.js';

test('console lines: error words win over warn, everything else is info', () => {
  const cases = [
    ['[Server thread/INFO]: Starting minecraft server', 'info'],
    ['[WARN] Can\'t keep up!', 'warn'],
    ['WARNING: exception while saving', 'error'],
    ['java.lang.NullPointerException', 'error'],
    ['FATAL: out of memory', 'error'],
    ['Crash report saved', 'error'],
    ['<b>Bob</b> <img src=x onerror=alert(1)>', 'error'],
    ['', 'info'],
  ];
  for (const [line, type] of cases) assert.equal(classifyLog(line), type, line);
});

test('ready markers, in any letter case', () => {
  const ready = [
    'Done! For help, type "help"',
    '[12:00:01] [Server thread/INFO]: Done (3.214s)! For help, type "help"',
    'Server is ready', 'Logged into Steam', 'ARK server is running', 'useSSL=false',
    'Full server startup', 'Server has successfully started', 'Apache/2.4 configured -- resuming normal operations',
    'AH00558: apache2: Could not reliably determine the server\'s name; configured',
  ];
  const notReady = ['Done!', 'For help, type "help"', 'Done loading (3s)', 'Starting server', 'apache started'];
  for (const line of ready) assert.equal(isReadyLine(line), true, line);
  for (const line of notReady) assert.equal(isReadyLine(line), false, line);
});

test('a crash is reported only for a trusted offline record of a server believed running', () => {
  const calm = { running: true, busy: false, stale: false };
  const cases = [
    [{ status: 'offline' }, calm, true],
    [{}, calm, true],
    [{ status: 'online' }, calm, false],
    [{ status: 'error' }, calm, false],
    [undefined, calm, false],
    [{ status: 'offline' }, { ...calm, running: false }, false],
    [{ status: 'offline' }, { ...calm, busy: true }, false],
    [{ status: 'offline' }, { ...calm, stale: true }, false],
  ];
  for (const [rec, state, expected] of cases) assert.equal(crashDetected(rec, state), expected, JSON.stringify([rec, state]));
});

test('detail header texts', () => {
  const cases = [
    [{ game: 'palworld', version: 'latest', ram: 16, max_players: 16 }, 'Palworld Dédié • vlatest', '16 Go', '0 / 16', 'RAM : 16 Go | Port UDP : 8211 | Max joueurs : 16'],
    [{ server_type: 'Paper', version: '1.21.4', ram: 6, max_players: 20 }, 'Paper • v1.21.4', '6 Go', '0 / 20', 'RAM : 6 Go | Max joueurs : 20'],
    [{ game: 'ark', ram: 0 }, 'Vanilla • v?', '—', '0 / —', 'RAM : 0 Go | Max joueurs : ?'],
    [{ game: 'nextcloud', server_type: 'Nextcloud Docker', version: 'latest' }, 'Nextcloud Docker • vlatest', '—', '0 / —', 'Drive — Port local : 8080 | Géré par Docker (docker compose)'],
  ];
  for (const [rec, meta, ram, players, summary] of cases) {
    assert.equal(detailMetaLine(rec), meta);
    assert.equal(detailRamPill(rec), ram);
    assert.equal(detailPlayersPill(rec), players);
    assert.equal(detailSummaryLine(rec), summary);
  }
  assert.equal(getTime(new Date(2024, 0, 1, 7, 5, 9)), '07:05:09');
});
