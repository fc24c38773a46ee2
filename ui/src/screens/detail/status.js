// The server page's running state: badge, status pill and the start, stop and restart
// buttons.

import { byId, setText, show } from '../../dom.js';
import { serverPage } from '../../server_page.js';

export const PLAY_ICON = '<svg class="btn-svg" viewBox="0 0 24 24" fill="currentColor"><path d="M7 4l13 8-13 8z"/></svg>';

export function updateServerStatus(online) {
  serverPage.serverRunning = online;
  const badge = byId('server-page-badge');
  if (badge) {
    badge.textContent = online ? 'En ligne' : 'Hors ligne';
    badge.className = online ? 'badge-on' : 'badge-off';
  }
  setText('server-page-status2', online ? 'En ligne' : 'Hors ligne');
  const start = byId('btn-start-server');
  if (start) {
    start.disabled = online;
    start.innerHTML = PLAY_ICON + (online ? ' En cours...' : ' Lancer le serveur');
  }
  const stop = byId('btn-stop-server');
  if (stop) stop.disabled = !online;
  const restart = byId('btn-restart-server');
  if (restart) restart.disabled = !online;
  show('console-live-badge', online);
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

// A start, stop, restart or deletion asked earlier is still under way: the buttons wait for it.
export function showUnderWay(kind) {
  setButton('btn-start-server', true, kind === 'start' ? '⏳ Démarrage...' : undefined);
  setButton('btn-stop-server', true);
  setButton('btn-restart-server', true);
}
