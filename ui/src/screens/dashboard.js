// The dashboard: the stat cards, the server cards with their install follow-up, and the
// search over the cards.

import { invoke, showToastInTurn } from '../channel.js';
import { el, setText } from '../dom.js';
import { GAMES, hostedGame } from '../games/index.js';
import { capsuleIcon } from '../icons.js';
import { isSectionShown, navTo, screens } from '../navigation.js';
import { gameOf, serverRecords, statusOf, typeLabel } from '../records.js';
import { getGlobalAddresses } from '../storage.js';
import { esc, isPlainObject, matchesQuery, shown } from '../text.js';

const INSTALL_POLL_MS = 2000;

let _installPollInterval = null;
// A tick still waiting for its answers: list_servers asks docker about each drive, which a
// slow engine holds for up to its time limit, so ticks would otherwise pile up.
let _installTickRunning = false;
const _progressCache = new Map();
// Servers the install poll has seen installing and whose end it hasn't reported yet.
const _followedInstalls = new Set();

export function cardMetaLine(rec) {
  return `${typeLabel(rec)} • ${shown(rec.version)} • ${shown(rec.ram)} Go RAM • max ${shown(rec.max_players)} joueurs`;
}

// A game without an install of its own reads as Minecraft, the default game.
export function installGameLabel(game) {
  const info = hostedGame(game);
  return info ? info.installLabel : GAMES.minecraft.installLabel;
}

export function dashboardStats(records) {
  const online = records.filter((r) => statusOf(r) === 'online');
  const ram = online.reduce((sum, r) => sum + (Number(r.ram) || 0), 0);
  return { active: `${online.length} / ${records.length}`, ram: `${ram} Go` };
}

// At most 60 characters, then "…".
export function shortError(msg) {
  const chars = Array.from(String(msg));
  return chars.length > 60 ? chars.slice(0, 60).join('') + '…' : chars.join('');
}

// The writes that fill stored per-game addresses into servers without one, in order.
export function addressFills(records, addresses) {
  const fills = [];
  for (const [game, addr] of Object.entries(addresses)) {
    if (typeof addr !== 'string' || addr === '') continue;
    for (const rec of records) {
      if (gameOf(rec) !== game) continue;
      if (rec.playit_address) continue;
      fills.push({ name: rec.name, address: addr });
    }
  }
  return fills;
}

const SVG_OPEN = '<svg width="20" height="20" viewBox="0 0 24 24" ';

export function getGameIconSvg(game) {
  const info = hostedGame(game);
  return SVG_OPEN + (info ? info.icon.card(info.color) : capsuleIcon('currentColor'));
}

export function emptyState(title, sub) {
  return `<div class="empty-state">
    <div class="empty-icon"><svg width="26" height="26" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round"><rect x="3" y="4" width="18" height="4" rx="1.5"/><rect x="3" y="10" width="18" height="4" rx="1.5"/><rect x="3" y="16" width="18" height="4" rx="1.5"/></svg></div>
    <div class="empty-title">${esc(title)}</div>
    <div class="empty-sub">${esc(sub)}</div>
    <button class="btn-primary" type="button">Créer un serveur</button>
  </div>`;
}

function statusBadge(status) {
  if (status === 'online') return el('span', 'badge-on', 'En ligne');
  if (status === 'installing') {
    const badge = el('span', 'badge-installing');
    badge.append(el('span', 'spin-glyph', '⟳'), ' Installation...');
    return badge;
  }
  if (status === 'error') return el('span', 'badge-error', '⚠ Erreur');
  return el('span', 'badge-off', 'Hors ligne');
}

export function updateServerCardBadge(card, rec) {
  const actions = card.querySelector('.server-card-actions');
  if (!actions) return;
  actions.replaceChildren(statusBadge(statusOf(rec)));
}

export function buildServerCardEl(rec) {
  const name = rec.name;
  const status = statusOf(rec);
  const card = el('div', 'server-card');
  card.dataset.serverName = name;

  const icon = el('div', 'server-icon');
  icon.innerHTML = getGameIconSvg(gameOf(rec));

  const info = el('div', 'server-info');
  info.append(el('div', 'server-name', name), el('div', 'server-meta', cardMetaLine(rec)));

  const address = rec.playit_address;
  if (address !== undefined && address !== null && address !== '') {
    info.append(el('div', 'server-addr', String(address)));
  }

  if (status === 'error' && rec.error_msg) {
    const line = el('div', 'server-error', shortError(rec.error_msg));
    line.title = String(rec.error_msg);
    info.append(line);
  }

  if (status === 'installing') {
    const cached = _progressCache.get(name);
    const step = cached ? cached.step : 0;
    const block = el('div', 'server-progress');
    block.id = 'progress-bar-' + name;
    const head = el('div', 'server-progress-head');
    const msg = el('span', 'server-progress-msg', cached ? cached.msg : `Démarrage de l'installation ${installGameLabel(rec.game)}...`);
    msg.id = 'progress-msg-' + name;
    const pct = el('span', 'server-progress-pct', step + '%');
    pct.id = 'progress-pct-' + name;
    head.append(msg, pct);
    const track = el('div', 'server-progress-track');
    const fill = el('div', 'server-progress-fill');
    fill.id = 'progress-fill-' + name;
    fill.style.width = clampPercent(step) + '%';
    track.append(fill);
    block.append(head, track);
    info.append(block);
  }

  const actions = el('div', 'server-card-actions');
  actions.append(statusBadge(status));

  card.append(icon, info, actions);
  if (status === 'installing') {
    card.classList.add('installing');
  } else {
    card.addEventListener('click', () => screens.showServerDetail(rec));
  }
  return card;
}

function clampPercent(step) {
  const n = Number(step);
  if (!Number.isFinite(n)) return 0;
  return Math.min(100, Math.max(0, n));
}

function serverCards(list) {
  return Array.from(list.querySelectorAll('.server-card'));
}

function followInstalls(records) {
  for (const rec of records) {
    if (statusOf(rec) === 'installing') _followedInstalls.add(rec.name);
  }
}

export async function loadDashboard() {
  try {
    const first = serverRecords(await invoke('list_servers'));
    const stats = dashboardStats(first);
    setText('stat-active', stats.active);
    setText('stat-ram', stats.ram);
    setText('stat-players', '—');

    for (const fill of addressFills(first, getGlobalAddresses())) {
      try {
        await invoke('update_server_meta', { name: fill.name, updates: { playit_address: fill.address } });
      } catch (e) {
        // tried again at the next load
      }
    }

    const fresh = serverRecords(await invoke('list_servers'));
    const list = document.getElementById('dashboard-server-list');
    if (!list) return;

    if (fresh.length === 0) {
      list.innerHTML = emptyState('Aucun serveur', 'Crée ton premier serveur pour commencer à jouer.');
      list.querySelector('.empty-state .btn-primary').addEventListener('click', () => navTo('new'));
      return;
    }

    if (list.querySelector('.empty-state')) list.replaceChildren();
    const names = new Set(fresh.map((r) => r.name));
    const existing = new Map();
    for (const card of serverCards(list)) {
      if (!names.has(card.dataset.serverName) || existing.has(card.dataset.serverName)) card.remove();
      else existing.set(card.dataset.serverName, card);
    }

    const ordered = [];
    for (const rec of fresh) {
      const card = existing.get(rec.name);
      if (card && statusOf(rec) === 'installing' && card.classList.contains('installing')) {
        updateServerCardBadge(card, rec);
        ordered.push(card);
      } else {
        const built = buildServerCardEl(rec);
        if (card) card.replaceWith(built);
        else list.append(built);
        ordered.push(built);
      }
    }
    for (const card of ordered) list.append(card);

    const anyInstalling = fresh.some((r) => statusOf(r) === 'installing');
    followInstalls(fresh);
    if (anyInstalling && !_installPollInterval) {
      _installPollInterval = setInterval(runInstallPollTick, INSTALL_POLL_MS);
    } else if (!anyInstalling && _installPollInterval) {
      stopInstallPoll();
    }
  } catch (e) {
    console.error('loadDashboard:', e);
  }
}

// The card of `name` while it shows an install under way, else null.
function installingCard(name) {
  const list = document.getElementById('dashboard-server-list');
  if (!list) return null;
  return serverCards(list).find((card) => card.dataset.serverName === name && card.classList.contains('installing')) || null;
}

function showProgress(card, step, msg) {
  const fill = card.querySelector('.server-progress-fill');
  if (fill) fill.style.width = clampPercent(step) + '%';
  const msgEl = card.querySelector('.server-progress-msg');
  if (msgEl) msgEl.textContent = msg;
  const pctEl = card.querySelector('.server-progress-pct');
  if (pctEl) pctEl.textContent = step + '%';
}

// However it ends, the poll forgets what it followed: a server made again under the same
// name starts from its own progress.
function stopInstallPoll() {
  clearInterval(_installPollInterval);
  _installPollInterval = null;
  _progressCache.clear();
  _followedInstalls.clear();
}

// The toasts of the followed installs that a listing finds ended, failures first: each names
// its server and its own result; one whose server has gone says nothing.
export function endedInstallToasts(followed, records) {
  const listed = new Map(records.map((r) => [r.name, r]));
  const failures = [];
  const successes = [];
  for (const name of followed) {
    const rec = listed.get(name);
    if (!rec || statusOf(rec) === 'installing') continue;
    if (statusOf(rec) === 'error') {
      failures.push([`Erreur d'installation de "${name}" : ` + (rec.error_msg ? String(rec.error_msg) : 'Erreur inconnue'), 'error']);
    } else {
      successes.push([`✓ Installation de "${name}" terminée !`, 'success']);
    }
  }
  return [...failures, ...successes];
}

// Ends that come together are shown one after the other, so none is lost behind another.
function reportEndedInstalls(records) {
  for (const [msg, type] of endedInstallToasts(_followedInstalls, records)) showToastInTurn(msg, type);
  const listed = new Map(records.map((r) => [r.name, r]));
  for (const name of [..._followedInstalls]) {
    const rec = listed.get(name);
    if (!rec || statusOf(rec) !== 'installing') _followedInstalls.delete(name);
  }
}

// A card still showing an install that the listing finds ended is built as a load would build
// it, so that its end shows at once even while another install keeps the poll going.
function showEndedCards(records) {
  const list = document.getElementById('dashboard-server-list');
  if (!list) return;
  const listed = new Map(records.map((r) => [r.name, r]));
  for (const card of list.querySelectorAll('.server-card.installing')) {
    const rec = listed.get(card.dataset.serverName);
    if (!rec || statusOf(rec) === 'installing') continue;
    _progressCache.delete(rec.name);
    card.replaceWith(buildServerCardEl(rec));
  }
}

// One tick at a time: a tick that falls while the last one waits is skipped.
async function runInstallPollTick() {
  if (_installTickRunning) return;
  _installTickRunning = true;
  try {
    await installPollTick(_installPollInterval);
  } finally {
    _installTickRunning = false;
  }
}

// `poll` is the timer the tick belongs to: once a load has ended that poll, the tick's
// answers are not kept.
async function installPollTick(poll) {
  const ended = () => _installPollInterval !== poll;
  let records;
  try {
    records = serverRecords(await invoke('list_servers'));
  } catch (e) {
    // A failed listing tells nothing about the installs: try again at the next tick.
    return;
  }
  if (ended()) return;
  const installing = records.filter((r) => statusOf(r) === 'installing');
  reportEndedInstalls(records);
  showEndedCards(records);
  followInstalls(installing);

  for (const rec of installing) {
    // The card showing this install as the read is asked: a card that a load builds
    // meanwhile (the install's end, say) is left as the load built it.
    const card = installingCard(rec.name);
    let progress = null;
    try {
      progress = await invoke('get_install_progress', { name: rec.name });
    } catch (e) {
      // the card keeps its last progress
    }
    if (ended()) return;
    if (card !== null && !card.isConnected) continue;
    if (isPlainObject(progress) && typeof progress.step === 'number') {
      const msg = progress.msg === undefined || progress.msg === null ? '' : String(progress.msg);
      _progressCache.set(rec.name, { step: progress.step, msg });
      if (card) showProgress(card, progress.step, msg);
    }
    if (card) updateServerCardBadge(card, rec);
  }

  if (installing.length > 0 || ended()) return;

  stopInstallPoll();
  if (isSectionShown('dashboard')) loadDashboard();
}

export function filterDashboard(query) {
  const list = document.getElementById('dashboard-server-list');
  if (!list) return;
  for (const card of serverCards(list)) {
    const part = (cls) => {
      const node = card.querySelector(cls);
      return node ? node.textContent : '';
    };
    const visible = matchesQuery([part('.server-name'), part('.server-meta'), part('.server-addr')], query);
    card.style.display = visible ? '' : 'none';
  }
}
