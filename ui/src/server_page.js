// The server page's state, shared by the detail screen and its network and options tabs,
// and the two polls that live only while the page is shown: the console poll and the
// tunnel-address poll.

import { setText } from './dom.js';

// The Options tab's memory slider, the same for every game whatever its creation form offers.
export const SYSTEM_RAM_RANGE = [1, 32];

export const serverPage = {
  // The record last opened (cleared only by a deletion).
  currentServer: null,
  // Whether the page believes the shown server runs.
  serverRunning: false,
  // The server the page was last opened on: an address poll of another one stops.
  currentServerName: null,
  // Whether the server page is the section shown: its polls start and run only then.
  open: false,
  consoleInterval: null,
  playitPollInterval: null,
  // The tunnel address last taken from the agent, so that each one is written once.
  lastKnownPlayitAddr: '',
  // Whose settings the options tab's controls hold: set by a load that succeeded.
  settingsLoaded: null,
  // Whether the user moved the memory slider since the page was filled: a record above the
  // slider's range shows it at its top, which saves the record's value only if left there.
  ramMoved: false,
};

export function detailRamPill(rec) {
  return rec.ram ? `${rec.ram} Go` : '—';
}

// No player count exists anywhere: the first number is always 0.
export function detailPlayersPill(rec) {
  const max = rec.max_players;
  return `0 / ${max === undefined || max === null || max === '' ? '—' : max}`;
}

// The header's memory and players pills for the record shown: at opening and after each save.
export function showHeaderPills(rec) {
  setText('server-page-ram', detailRamPill(rec));
  setText('server-page-players', detailPlayersPill(rec));
}

export function stopConsolePoll() {
  if (serverPage.consoleInterval) {
    clearInterval(serverPage.consoleInterval);
    serverPage.consoleInterval = null;
  }
  if (serverPage.playitPollInterval) {
    clearInterval(serverPage.playitPollInterval);
    serverPage.playitPollInterval = null;
  }
}

// Leaving the server page for another section: its polls end, and none starts again until
// the page is opened again (a start or a restart answered later updates the page only).
export function leaveServerPage() {
  serverPage.open = false;
  stopConsolePoll();
}

// Whether the page still shows the server `name`: an answer that comes late for another one
// changes nothing on the page.
export function isShown(name) {
  return serverPage.currentServer !== null && serverPage.currentServer.name === name;
}

// Starts, stops, restarts and deletions asked on this page, per server, with what each is:
// the crash check waits for them, and the page opened on that server meanwhile shows it
// under way. The count changes with each, so that a check that spans one knows.
const _underWay = new Map();
let _controlEpoch = 0;

export function beginControl(name, kind) {
  const works = _underWay.get(name) || [];
  _underWay.set(name, [...works, kind]);
  _controlEpoch++;
}

export function endControl(name, kind) {
  const works = [...(_underWay.get(name) || [])];
  const at = works.indexOf(kind);
  if (at >= 0) works.splice(at, 1);
  if (works.length > 0) _underWay.set(name, works);
  else _underWay.delete(name);
  _controlEpoch++;
}

// What is under way for the server, the latest asked first; null when nothing is.
export function controlUnderWay(name) {
  const works = _underWay.get(name);
  return works ? works[works.length - 1] : null;
}

export function controlEpoch() {
  return _controlEpoch;
}
