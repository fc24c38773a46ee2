// The server page: opening a record, its header and info blocks, and the tabs.

import { showToast } from '../../channel.js';
import { byId, setText, show } from '../../dom.js';
import { GAMES, gameInfo, hostedGame, metaOfGame } from '../../games/index.js';
import { screens } from '../../navigation.js';
import { gameOf, statusOf, typeLabel } from '../../records.js';
import { serverPage, showHeaderPills, stopConsolePoll } from '../../server_page.js';
import { isPlainObject, shown } from '../../text.js';
import { appendConsole, clearConsole, startConsolePoll } from './console.js';
import { showReady, updateServerStatus } from './status.js';

let currentTab = 'console';

const DETAIL_SVG_OPEN = '<svg width="26" height="26" viewBox="0 0 24 24" ';

export function detailMetaLine(rec) {
  return `${typeLabel(rec)} • v${shown(rec.version)}`;
}

// The game whose server page a record gets: its own when the page hosts it, else Minecraft's.
export function detailGame(rec) {
  return hostedGame(gameOf(rec)) || GAMES.minecraft;
}

// The third line the console opens with.
export function detailSummaryLine(rec) {
  const info = detailGame(rec);
  if (info.detail.summary) return info.detail.summary(rec, info);
  return `RAM : ${shown(rec.ram)} Go | Max joueurs : ${shown(rec.max_players)}`;
}

export function showServerDetail(server) {
  if (!isPlainObject(server)) return;
  const status = statusOf(server);
  if (status === 'installing') {
    showToast("Installation en cours — attends la fin avant d'accéder au serveur.", '');
    return;
  }
  if (status === 'error') {
    const text = "Ce serveur a rencontré une erreur lors de l'installation :\n\n"
      + (server.error_msg ? String(server.error_msg) : 'Erreur inconnue')
      + "\n\nVoulez-vous l'ouvrir quand même pour le supprimer ?";
    if (!window.confirm(text)) return;
  }

  stopConsolePoll();
  serverPage.open = true;
  serverPage.currentServerName = server.name;
  serverPage.lastKnownPlayitAddr = '';
  serverPage.settingsLoaded = null;
  serverPage.currentServer = server;
  serverPage.serverRunning = status === 'online';

  const game = gameOf(server);
  const info = detailGame(server);
  const meta = detailMetaLine(server);
  setText('server-page-title', server.name);
  setText('server-page-title2', server.name);
  setText('server-page-meta', meta);
  setText('server-page-meta2', meta);
  showHeaderPills(server);

  const icon = byId('server-page-icon');
  if (icon) {
    icon.innerHTML = DETAIL_SVG_OPEN + info.icon.card(info.color);
    icon.style.color = info.color;
  }

  setText('playit-port-label', metaOfGame(gameInfo(game) ? game : 'minecraft').portLabel);

  show('mods-section', info.detail.mods);
  for (const other of Object.values(GAMES)) {
    for (const id of other.detail ? other.detail.sections : []) show(id, other === info);
  }
  if (info.detail.info) {
    for (const [id, text] of Object.entries(info.detail.info(server, info))) setText(id, text);
  }

  updateServerStatus(serverPage.serverRunning);

  clearConsole();
  appendConsole(`Serveur : ${server.name}`, 'system');
  appendConsole(meta, 'system');
  appendConsole(detailSummaryLine(server), 'system');

  screens.fillSystemBlock(server);

  screens.refreshDisplayedAddress();
  screens.startPlayitAddrPoll();

  if (serverPage.serverRunning) {
    if (info.detail.readyWhenOnline) showReady();
    startConsolePoll();
  }

  switchTab('console');

  document.querySelectorAll('.nav-item').forEach((node) => node.classList.remove('active'));
  document.querySelectorAll('.page').forEach((node) => node.classList.remove('active'));
  const page = byId('page-server-detail');
  if (page) page.classList.add('active');
}

export function switchTab(tab) {
  currentTab = tab;
  document.querySelectorAll('#page-server-detail .tab-btn').forEach((node) => {
    node.classList.toggle('active', node.dataset.tab === tab);
  });
  document.querySelectorAll('#page-server-detail .tab-panel').forEach((node) => {
    node.classList.toggle('active', node.id === 'tab-' + tab);
  });
  const area = document.querySelector('#page-server-detail .server-tab-content');
  if (area) area.scrollTop = 0;
  if (tab === 'network') {
    screens.refreshPlayitStatus();
    screens.refreshDisplayedAddress();
    if (serverPage.serverRunning && serverPage.currentServer) screens.startPlayitAddrPoll();
  } else if (tab === 'options') {
    screens.loadServerSettings();
  }
}
