// The server page's console: its lines, the console poll that reads the server's output
// and notices a crash, and the commands typed into it.

import { errorText, invoke, showToast } from '../../channel.js';
import { byId, el } from '../../dom.js';
import { COMMON_READY_MARKERS, GAMES } from '../../games/index.js';
import { screens } from '../../navigation.js';
import { serverRecords, statusOf } from '../../records.js';
import { controlEpoch, controlUnderWay, isShown, serverPage, stopConsolePoll } from '../../server_page.js';
import { followEnd } from './console_follow.js';
import { showReady, updateServerStatus } from './status.js';

const MAX_PAGE_CONSOLE_LINES = 500;
// The box's lines go in groups of at most this many; a group out of view is neither laid
// out nor painted (content-visibility in the style sheet), so that a poll's cost stays
// about what the visible lines cost, and the page tracks a handful of groups, not each line.
const GROUP_LINES = 100;
const CONSOLE_POLL_MS = 2500;

// Every game's ready markers count for every server: a line tells nothing of its game.
const READY_MARKERS = [...COMMON_READY_MARKERS, ...Object.values(GAMES).flatMap((g) => g.readyMarkers || [])];

// The box's groups, oldest first, each with the number of lines it holds.
let groups = [];
let lineCount = 0;

// Resolves in a later task; a message, not a timer, so that no timer clamping delays it.
function nextTask() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

export function pad(n) {
  return String(n).padStart(2, '0');
}

export function getTime(date = new Date()) {
  return `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`;
}

export function classifyLog(line) {
  const l = String(line).toLowerCase();
  if (l.includes('error') || l.includes('exception') || l.includes('fatal') || l.includes('crash')) return 'error';
  if (l.includes('warn')) return 'warn';
  return 'info';
}

export function isReadyLine(line) {
  const l = String(line).toLowerCase();
  return READY_MARKERS.some((parts) => parts.every((p) => (typeof p === 'string' ? l.includes(p) : p.test(l))));
}

// A console tick reports a crash only for a record it trusts: the server the page believes
// running went offline while nothing asked here for it (a start, stop, restart or deletion)
// was under way, and nothing about the poll changed while the listing was asked for.
export function crashDetected(rec, { running, busy, stale }) {
  return Boolean(rec) && running && !busy && !stale && statusOf(rec) === 'offline';
}

let _consolePollId = 0;
let _consoleTickRunning = false;

// Starts the polls of the shown server; none once the user has left the server page.
export function startConsolePoll() {
  stopConsolePoll();
  if (!serverPage.open || !serverPage.currentServer) return;
  const name = serverPage.currentServer.name;
  const id = ++_consolePollId;
  serverPage.consoleInterval = setInterval(() => consoleTick(name, id), CONSOLE_POLL_MS);
  serverPage.lastKnownPlayitAddr = '';
  screens.startPlayitAddrPoll();
}

// Ticks don't overlap, so lines show in the order the native side handed them out.
async function consoleTick(name, id) {
  if (!serverPage.open || !serverPage.currentServer || serverPage.currentServer.name !== name) {
    if (id === _consolePollId) stopConsolePoll();
    return;
  }
  if (!serverPage.serverRunning || _consoleTickRunning) return;
  _consoleTickRunning = true;
  try {
    // The listing is asked before the lines: once it shows the server gone, the lines
    // asked after it hold the server's last ones, which then come before the crash line.
    const epoch = controlEpoch();
    let listed = null;
    try {
      listed = serverRecords(await invoke('list_servers'));
    } catch (e) {
      // the next tick asks again
    }
    try {
      const lines = await invoke('get_server_logs', { name });
      if (Array.isArray(lines) && isShown(name)) {
        const shown = lines.filter((line) => typeof line === 'string' && line.trim() !== '');
        // Every line is looked at for a ready marker, also those the box won't keep.
        const ready = shown.some(isReadyLine);
        const kept = shown.slice(-MAX_PAGE_CONSOLE_LINES).map((line) => ({ msg: line, type: classifyLog(line) }));
        // The lines go in a task of their own, so that the page is drawn and answers between
        // reading a large answer and laying out its lines.
        await nextTask();
        if (isShown(name)) appendConsoleLines(kept);
        if (ready && isShown(name)) showReady();
      }
    } catch (e) {
      // the next tick asks again
    }
    if (listed) {
      const rec = listed.find((r) => r.name === name);
      const stale = epoch !== controlEpoch() || id !== _consolePollId || serverPage.consoleInterval === null || !isShown(name);
      if (crashDetected(rec, { running: serverPage.serverRunning, busy: controlUnderWay(name) !== null, stale })) {
        updateServerStatus(false);
        stopConsolePoll();
        appendConsole("⚠ Le serveur s'est arrêté (crash ou arrêt externe).", 'error');
        showToast('Serveur arrêté de façon inattendue !', 'error');
      }
    }
  } finally {
    _consoleTickRunning = false;
  }
}

export function appendConsole(msg, type) {
  appendConsoleLines([{ msg, type }]);
}

// Adds lines in one go: only those the box keeps are built, the last group is filled up and
// new ones follow in a single insertion, the oldest lines beyond the cap leave at once, and
// the box scrolls to its bottom once (each scroll forces a layout).
export function appendConsoleLines(entries) {
  const box = byId('console-output');
  if (!box || entries.length === 0) return;
  const placeholder = box.querySelector('.console-placeholder');
  if (placeholder) placeholder.remove();
  const time = getTime();
  // Text, never markup: server output carries what remote players type.
  const added = entries.slice(-MAX_PAGE_CONSOLE_LINES)
    .map(({ msg, type }) => el('div', 'console-line-' + (type || 'info'), `[${time}] ${msg}`));
  dropOldest(lineCount + added.length - MAX_PAGE_CONSOLE_LINES);
  let next = 0;
  const last = groups.at(-1);
  if (last && last.count < GROUP_LINES) {
    next = Math.min(GROUP_LINES - last.count, added.length);
    last.node.append(...added.slice(0, next));
    last.count += next;
  }
  const fresh = document.createDocumentFragment();
  for (; next < added.length; next += GROUP_LINES) {
    const lines = added.slice(next, next + GROUP_LINES);
    const node = el('div', 'console-group');
    node.append(...lines);
    fresh.append(node);
    groups.push({ node, count: lines.length });
  }
  box.append(fresh);
  lineCount += added.length;
  followEnd(box);
}

// Removes the box's oldest `count` lines: whole groups, then the first lines of the next.
function dropOldest(count) {
  while (count > 0 && groups.length > 0) {
    const first = groups[0];
    if (first.count <= count) {
      first.node.remove();
      groups.shift();
      count -= first.count;
      lineCount -= first.count;
      continue;
    }
    const range = document.createRange();
    range.setStart(first.node, 0);
    range.setEnd(first.node, count);
    range.deleteContents();
    first.count -= count;
    lineCount -= count;
    count = 0;
  }
}

export function clearConsole() {
  const box = byId('console-output');
  if (box) box.replaceChildren(el('div', 'console-placeholder', 'En attente du démarrage...'));
  groups = [];
  lineCount = 0;
}

export async function sendConsoleCommand() {
  const input = byId('console-input');
  if (!input) return;
  const command = input.value.trim();
  if (command === '' || !serverPage.currentServer || !serverPage.serverRunning) return;
  const name = serverPage.currentServer.name;
  appendConsole('> ' + command, 'system');
  input.value = '';
  try {
    await invoke('send_console_command', { name, command });
  } catch (e) {
    if (isShown(name)) appendConsole('Erreur envoi commande : ' + errorText(e), 'error');
  }
}

