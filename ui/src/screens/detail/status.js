// The server page's running state: badge, status pill and the start, stop and restart
// buttons.

import { byId, setText, show } from '../../dom.js';
import { controlUnderWay, serverPage } from '../../server_page.js';

export const PLAY_ICON = '<svg class="btn-svg" viewBox="0 0 24 24" fill="currentColor"><path d="M7 4l13 8-13 8z"/></svg>';

export function updateServerStatus(online) {
  serverPage.serverRunning = online;
  const badge = byId('server-page-badge');
  if (badge) {
    badge.textContent = online ? 'En ligne' : 'Hors ligne';
    badge.className = online ? 'badge-on' : 'badge-off';
  }
  setText('server-page-status2', online ? 'En ligne' : 'Hors ligne');
  showControlButtons();
  show('console-live-badge', online);
}

// The start, stop and restart buttons of the server shown, as an opening of it shows them:
// from whether it runs, and, while a start, stop, restart or deletion asked earlier is still
// under way for it, all waiting for that.
export function showControlButtons() {
  const online = serverPage.serverRunning;
  const rec = serverPage.currentServer;
  const underWay = rec ? controlUnderWay(rec.name) : null;
  const busy = underWay !== null;
  setButton('btn-start-server', online || busy, underWay === 'start' ? '⏳ Démarrage...' : PLAY_ICON + (online ? ' En cours...' : ' Lancer le serveur'));
  setButton('btn-stop-server', !online || busy);
  setButton('btn-restart-server', !online || busy);
}

export function showReady() {
  const badge = byId('server-page-badge');
  if (badge) {
    badge.textContent = 'Prêt ✓';
    badge.className = 'badge-on';
  }
  setText('server-page-status2', 'Prêt ✓');
}

export function setButton(id, disabled, html) {
  const node = byId(id);
  if (!node) return;
  node.disabled = disabled;
  if (html !== undefined) node.innerHTML = html;
}
