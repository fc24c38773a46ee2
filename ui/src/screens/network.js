// The tunnel: the agent's state and set-up, the shown server's address (network tab), and
// the per-game addresses of the network page.

import { errorText, invoke, showToast } from '../channel.js';
import { byId, el, setText, setValue, show } from '../dom.js';
import { GAMES, metaOfGame } from '../games/index.js';
import { navTo, screens } from '../navigation.js';
import { gameOf, serverRecords } from '../records.js';
import { isShown, serverPage } from '../server_page.js';
import { getGlobalAddresses, saveGlobalAddresses, showCmdEnabled } from '../storage.js';
import { isPlainObject } from '../text.js';

const ADDRESS_POLL_MS = 3000;
const COPIED_MS = 2000;

const COPY_ICON = '<svg class="btn-svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><rect x="9" y="9" width="12" height="12" rx="2"/><path d="M5 15H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1h10a1 1 0 0 1 1 1v1"/></svg>';

const PLAYIT_DASHBOARD_URL = 'https://playit.gg/account';
const PLAYIT_TUNNELS_URL = 'https://playit.gg/account/tunnels';
const DRIVE_LOCAL_URL = `http://localhost:${GAMES.nextcloud.port}`;

export function playitDisplay(status) {
  const s = isPlainObject(status) ? status : {};
  if (!s.exe_present) {
    return { state: 'stopped', title: 'playit non téléchargé', sub: 'Il sera téléchargé automatiquement au premier démarrage.', guide: true };
  }
  if (!s.configured) {
    return { state: 'stopped', title: 'Compte non configuré', sub: 'Suis le guide ci-dessous pour configurer playit une seule fois.', guide: true };
  }
  if (s.running) {
    const addr = typeof s.tunnel_address === 'string' ? s.tunnel_address.trim() : '';
    return { state: 'running', title: 'Agent actif', sub: 'playit tourne en arrière-plan — tunnels actifs.' + (addr ? ' — ' + addr : ''), guide: false };
  }
  return { state: 'stopped', title: 'Agent arrêté', sub: "L'agent démarrera automatiquement au prochain lancement.", guide: false };
}

function showPlayitDisplay(display) {
  document.querySelectorAll('.playit-agent-dot').forEach((node) => { node.dataset.state = display.state; });
  document.querySelectorAll('.playit-agent-title').forEach((node) => { node.textContent = display.title; });
  document.querySelectorAll('.playit-agent-sub').forEach((node) => { node.textContent = display.sub; });
  if (display.guide !== null) show('playit-tuto-section', display.guide);
}

function takeAddress(name, addr) {
  if (!isShown(name)) return false;
  serverPage.currentServer.playit_address = addr;
  refreshDisplayedAddress();
  setValue('sys-playit-address', addr);
  return true;
}

export async function refreshPlayitStatus() {
  let status;
  try {
    status = await invoke('get_playit_status');
  } catch (e) {
    showPlayitDisplay({ state: 'unknown', title: 'Statut inconnu', sub: errorText(e), guide: null });
    return;
  }
  const addr = isPlainObject(status) && typeof status.tunnel_address === 'string' ? status.tunnel_address.trim() : '';
  // The agent's address fills in the open server's only where it has none: one the user
  // applied or typed stays.
  const current = serverPage.currentServer;
  if (addr && current && (typeof current.playit_address !== 'string' || current.playit_address.trim() === '')) {
    const name = serverPage.currentServer.name;
    try {
      await invoke('update_server_meta', { name, updates: { playit_address: addr } });
      takeAddress(name, addr);
    } catch (e) {
      // the record and the display stay as they were
    }
  }
  showPlayitDisplay(playitDisplay(status));
}

// The toast a set-up answer gives, and whether the status is read again.
export function setupAnswerToast(answer) {
  const text = typeof answer === 'string' ? answer : '';
  if (text.startsWith('claim:')) return { msg: 'playit ouvert — clique sur "Claim" dans ton navigateur pour créer ton compte', type: '', refresh: false };
  if (text === 'first_time') return { msg: 'playit ouvert — suis les étapes du guide', type: '', refresh: false };
  if (text === 'started') return { msg: 'Agent playit démarré !', type: 'success', refresh: true };
  return null;
}

export async function launchPlayitSetup() {
  let answer;
  try {
    answer = await invoke('setup_playit', { showCmd: showCmdEnabled() });
  } catch (e) {
    showToast('Erreur playit : ' + errorText(e), 'error');
    return;
  }
  const toast = setupAnswerToast(answer);
  if (!toast) return;
  showToast(toast.msg, toast.type);
  if (toast.refresh) refreshPlayitStatus();
}

export function startPlayitAddrPoll() {
  if (serverPage.playitPollInterval) {
    clearInterval(serverPage.playitPollInterval);
    serverPage.playitPollInterval = null;
  }
  if (!serverPage.currentServer || !serverPage.open) return;
  const name = serverPage.currentServer.name;
  const timer = setInterval(() => playitAddrStep(name, timer), ADDRESS_POLL_MS);
  serverPage.playitPollInterval = timer;
  playitAddrStep(name, timer);
}

async function playitAddrStep(name, timer) {
  if (!serverPage.open || !serverPage.currentServer || serverPage.currentServer.name !== name || serverPage.currentServerName !== name) {
    clearInterval(timer);
    if (serverPage.playitPollInterval === timer) serverPage.playitPollInterval = null;
    return;
  }
  try {
    const answer = await invoke('get_playit_tunnel_address');
    const addr = typeof answer === 'string' ? answer.trim() : '';
    if (addr === '' || addr === serverPage.lastKnownPlayitAddr) return;
    serverPage.lastKnownPlayitAddr = addr;
    await invoke('update_server_meta', { name, updates: { playit_address: addr } });
    if (!takeAddress(name, addr)) return;
    showToast('✓ Adresse playit : ' + addr, 'success');
    if (serverPage.serverRunning) screens.appendConsole('✓ Adresse playit détectée : ' + addr, 'info');
  } catch (e) {
    // the next step tries again
  }
}

// The hint shown in the network tab when the server has no address.
export function addressHint(rec) {
  if ((rec.network || 'playit') === 'playit') {
    return `Crée ton tunnel sur playit (port ${metaOfGame(gameOf(rec)).port}) et colle l'adresse dans Options → Configuration système.`;
  }
  return 'Tu as choisi l\'ouverture de port manuelle — ton IP publique + le port de ton jeu doit être donnée à tes amis.';
}

export function refreshDisplayedAddress() {
  const rec = serverPage.currentServer;
  if (!rec) return;
  const addr = typeof rec.playit_address === 'string' ? rec.playit_address : '';
  if (addr.trim() !== '') {
    setText('server-address-display', addr);
    show('address-row-real', true);
    show('address-missing-alert', false);
  } else {
    show('address-row-real', false);
    show('address-missing-alert', true);
    setText('address-missing-desc', addressHint(rec));
  }
}

let _copiedTimer = null;

export async function copyAddress() {
  const box = byId('server-address-display');
  const text = box ? box.textContent : '';
  if (!text || !globalThis.navigator || !navigator.clipboard) return;
  try {
    await navigator.clipboard.writeText(text);
  } catch (e) {
    return;
  }
  const button = byId('btn-copy-address');
  if (button) {
    button.textContent = 'Copié !';
    button.classList.add('copied');
  }
  showToast('Adresse copiée !', 'success');
  if (_copiedTimer) clearTimeout(_copiedTimer);
  _copiedTimer = setTimeout(() => {
    _copiedTimer = null;
    if (!button) return;
    button.innerHTML = COPY_ICON + 'Copier';
    button.classList.remove('copied');
  }, COPIED_MS);
}

// Writes the address into every server of the game, one after the other, and stops at the
// first failure. Answers the names written and, after a failure, its text and the server it
// stopped at (null when the listing failed).
export async function applyGlobalAddressToServers(game, addr) {
  const written = [];
  let records;
  try {
    records = serverRecords(await invoke('list_servers'));
  } catch (e) {
    return { written, failure: { server: null, error: errorText(e) } };
  }
  for (const rec of records.filter((r) => gameOf(r) === game)) {
    try {
      await invoke('update_server_meta', { name: rec.name, updates: { playit_address: addr } });
    } catch (e) {
      return { written, failure: { server: rec.name, error: errorText(e) } };
    }
    written.push(rec.name);
  }
  return { written, failure: null };
}

// The toast after "Appliquer à tous": the address is stored whatever happened to the servers.
export function addressAppliedToast({ written, failure }) {
  const count = written.length;
  if (!failure) return { msg: `✓ Adresse enregistrée — ${count} serveur(s) mis à jour`, type: 'success' };
  if (failure.server === null) {
    return { msg: 'Adresse enregistrée — aucun serveur mis à jour, liste des serveurs illisible : ' + failure.error, type: 'error' };
  }
  return { msg: `Adresse enregistrée — ${count} serveur(s) mis à jour, arrêt sur "${failure.server}" : ${failure.error}`, type: 'error' };
}

export async function saveNetworkAddress(game) {
  const input = byId('net-addr-' + game);
  if (!input) return;
  const addr = input.value.trim();
  if (addr === '') {
    showToast('Entre une adresse valide.', 'error');
    return;
  }
  const addresses = getGlobalAddresses();
  addresses[game] = addr;
  saveGlobalAddresses(addresses);
  const applied = await applyGlobalAddressToServers(game, addr);
  // The shown server takes the address only once it holds it.
  const current = serverPage.currentServer;
  if (current && gameOf(current) === game && applied.written.includes(current.name)) takeAddress(current.name, addr);
  const toast = addressAppliedToast(applied);
  showToast(toast.msg, toast.type);
  loadNetworkPage();
  screens.loadDashboard();
}

// One group per game, in the order of each game's first server.
export function networkGroups(records, addresses) {
  const groups = new Map();
  for (const rec of records) {
    const game = gameOf(rec);
    if (!groups.has(game)) {
      const stored = addresses[game];
      groups.set(game, { game, meta: metaOfGame(game), address: typeof stored === 'string' ? stored : '', count: 0 });
    }
    groups.get(game).count++;
  }
  return [...groups.values()];
}

function plural(n, word) {
  return n > 1 ? word + 's' : word;
}

function copyText(text) {
  if (!globalThis.navigator || !navigator.clipboard) return;
  navigator.clipboard.writeText(text).then(() => showToast('Adresse copiée !', 'success'), () => {});
}

function outsideLink(href, text) {
  const link = el('a', '', text);
  link.href = href;
  link.target = '_blank';
  link.rel = 'noopener noreferrer';
  return link;
}

function buildNetworkBlock(group) {
  const { game, meta, address, count } = group;
  const block = el('div', 'config-section net-game-block');
  const head = el('div', 'config-section-head section-head-row');
  const title = el('span', 'net-game-title');
  const dot = el('span', 'net-game-dot');
  dot.style.background = meta.color;
  title.append(dot, el('span', '', meta.name));
  head.append(title, el('span', 'net-game-count', `${count} ${plural(count, 'serveur')} · port ${meta.port}`));

  const body = el('div', 'config-section-body');
  if (address) {
    const box = el('div', 'address-box', address);
    box.style.color = meta.color;
    const copy = el('button', 'btn-copy', 'Copier');
    copy.type = 'button';
    copy.addEventListener('click', () => copyText(address));
    const row = el('div', 'address-row');
    row.append(box, copy);
    body.append(el('div', 'net-addr-label', 'Adresse active'), row);
  } else {
    const alert = el('div', 'alert-box');
    const text = el('div');
    text.append(el('div', 'alert-title', 'Aucune adresse enregistrée'), el('div', 'alert-desc', "Copie l'adresse depuis ton dashboard playit et colle-la ci-dessous."));
    alert.append(el('div', 'alert-icon', '!'), text);
    body.append(alert);
  }

  const input = el('input', 'field-input mono-input');
  input.type = 'text';
  input.id = 'net-addr-' + game;
  input.value = address;
  input.autocomplete = 'off';
  input.spellcheck = false;
  input.placeholder = `ex: monserveur.gl.joinmc.link ou 147.x.x.x:${meta.port}`;
  const apply = el('button', 'btn-primary', 'Appliquer à tous');
  apply.type = 'button';
  apply.addEventListener('click', () => saveNetworkAddress(game));
  const edit = el('div', 'net-addr-edit');
  edit.append(input, apply);
  body.append(el('div', 'net-edit-label', address ? "Modifier l'adresse :" : 'Nouvelle adresse :'), edit);

  const footer = el('div', 'net-footer');
  footer.append('Copie depuis ', outsideLink(PLAYIT_TUNNELS_URL, 'playit → Tunnels'), ` · sera appliquée aux ${count} ${plural(count, 'serveur')} ${meta.name}`);
  body.append(footer);

  block.append(head, body);
  return block;
}

export async function loadNetworkPage() {
  refreshPlayitStatus();
  const section = byId('network-addresses-section');
  if (!section) return;
  let records;
  try {
    records = serverRecords(await invoke('list_servers'));
  } catch (e) {
    records = [];
  }
  const groups = networkGroups(records, getGlobalAddresses());
  if (groups.length === 0) {
    const empty = el('div', 'net-empty', 'Aucun serveur créé — ');
    const create = el('button', 'btn-ghost btn-small', 'créer un serveur');
    create.type = 'button';
    create.addEventListener('click', () => navTo('new'));
    empty.append(create);
    section.replaceChildren(empty);
    return;
  }
  section.replaceChildren(...groups.map(buildNetworkBlock));
}

export function openNextcloudLocal() {
  invoke('plugin:opener|open_url', { url: DRIVE_LOCAL_URL }).catch(() => {});
}
