// The server page's controls: start, stop, restart, delete, and the mods folder.

import { errorText, invoke, showToast } from '../../channel.js';
import { byId, setText } from '../../dom.js';
import { metaOfGame } from '../../games/index.js';
import { isSectionShown, navTo, screens } from '../../navigation.js';
import { gameOf, serverRecords, statusOf } from '../../records.js';
import { beginControl, endControl, isShown, serverPage, stopConsolePoll } from '../../server_page.js';
import { showCmdEnabled } from '../../storage.js';
import { isPlainObject } from '../../text.js';
import { appendConsole, startConsolePoll } from './console.js';
import { detailGame } from './page.js';
import { PLAY_ICON, setButton, showControlButtons, updateServerStatus } from './status.js';

const RESTART_PAUSE_MS = 3000;

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Runs a start, stop, restart or deletion of `name`, under way until it ends, however it
// ends; then the detail shown on that server (opened again meanwhile or not) gets the
// buttons that an opening of it would show.
async function control(name, kind, run) {
  beginControl(name, kind);
  try {
    return await run();
  } finally {
    endControl(name, kind);
    if (isShown(name)) showControlButtons();
  }
}

// After a refused start the page shows the server as the listing has it, not as it guessed:
// another start may have got in first.
async function showListedStatus(name) {
  let online = false;
  try {
    const rec = serverRecords(await invoke('list_servers')).find((r) => r.name === name);
    online = rec !== undefined && statusOf(rec) === 'online';
  } catch (e) {
    // taken as stopped
  }
  if (!isShown(name)) return;
  updateServerStatus(online);
  if (online) startConsolePoll();
  else stopConsolePoll();
}

export async function startServer() {
  const rec = serverPage.currentServer;
  if (!rec) return;
  await control(rec.name, 'start', () => startAsked(rec));
}

async function startAsked(rec) {
  const name = rec.name;
  const game = gameOf(rec);
  const info = detailGame(rec);
  // Lines and display changes belong to this server's detail only.
  const say = (msg, type) => { if (isShown(name)) appendConsole(msg, type); };

  const startButton = byId('btn-start-server');
  if (startButton) {
    startButton.disabled = true;
    startButton.textContent = '⏳ Démarrage...';
  }
  say(`Démarrage du serveur "${name}"...`, 'system');
  if (info.detail.startLine) say(info.detail.startLine, 'system');

  if ((rec.network || 'playit') === 'playit') {
    try {
      const status = await invoke('get_playit_status');
      if (isPlainObject(status) && status.exe_present && status.configured) {
        const debug = showCmdEnabled();
        if (!status.running || debug) {
          say(debug ? "Démarrage de l'agent playit (mode debug, fenêtre visible)..." : "Démarrage de l'agent playit en arrière-plan...", 'system');
          invoke('setup_playit', { showCmd: debug }).then(
            () => say('✓ Agent playit actif', 'info'),
            (e) => say('⚠ playit : ' + errorText(e), 'warn'),
          );
        } else {
          say('✓ Agent playit déjà actif', 'info');
        }
      } else {
        say('⚠ playit non configuré — onglet "Réseau & Playit" pour le configurer', 'warn');
      }
    } catch (e) {
      say('⚠ Impossible de vérifier le statut playit', 'warn');
    }
  } else {
    say(`Mode : ouverture de port manuelle (port ${metaOfGame(game).port}).`, 'system');
  }

  say('Lancement du processus serveur...', 'system');
  say(`  → ${name} (C:\\Zelvin\\servers\\${name}\\start.bat)`, 'system');

  try {
    await invoke('start_server', { name, showCmd: showCmdEnabled() });
  } catch (e) {
    const message = errorText(e);
    if (isShown(name)) {
      setButton('btn-start-server', false, PLAY_ICON + ' Lancer le serveur');
      appendConsole('✗ Erreur : ' + message, 'error');
    }
    showToast('Erreur : ' + message, 'error');
    await showListedStatus(name);
    return;
  }
  if (!isShown(name)) {
    showToast('Serveur démarré !', 'success');
    return;
  }
  updateServerStatus(true);
  appendConsole('✓ Serveur démarré ! Attente des connexions...', 'info');
  const lines = info.detail.startedLines ? info.detail.startedLines(info) : ['  La console ci-dessous affichera les logs en temps réel.'];
  for (const line of lines) appendConsole(line, 'info');
  showToast('Serveur démarré !', 'success');
  startConsolePoll();
}

export async function stopServer() {
  const rec = serverPage.currentServer;
  if (!rec) return;
  const name = rec.name;
  setButton('btn-stop-server', true);
  appendConsole('Arrêt du serveur...', 'system');
  await control(name, 'stop', async () => {
    try {
      await invoke('stop_server', { name });
      if (isShown(name)) {
        updateServerStatus(false);
        stopConsolePoll();
        appendConsole('Serveur arrêté.', 'warn');
      }
      showToast('Serveur arrêté.', '');
    } catch (e) {
      if (isShown(name)) appendConsole('Erreur arrêt : ' + errorText(e), 'error');
    }
  });
}

export async function restartServer() {
  const rec = serverPage.currentServer;
  if (!rec) return;
  const name = rec.name;
  const say = (msg, type) => { if (isShown(name)) appendConsole(msg, type); };
  say('Redémarrage...', 'system');
  setButton('btn-restart-server', true);
  setButton('btn-stop-server', true);
  await control(name, 'restart', async () => {
    let stopped = false;
    try {
      await invoke('stop_server', { name });
      stopped = true;
      say('Arrêté — redémarrage dans 3s...', 'warn');
      await sleep(RESTART_PAUSE_MS);
      await invoke('start_server', { name, showCmd: showCmdEnabled() });
      if (isShown(name)) {
        updateServerStatus(true);
        appendConsole('✓ Serveur redémarré !', 'info');
        startConsolePoll();
      }
      showToast('Serveur redémarré !', 'success');
    } catch (e) {
      say('Erreur redémarrage : ' + errorText(e), 'error');
      if (stopped) await showListedStatus(name);
    }
  });
}

export function deleteServer() {
  if (!serverPage.currentServer) return;
  setText('confirm-delete-name', serverPage.currentServer.name);
  const overlay = byId('modal-confirm-delete');
  if (overlay) overlay.style.display = 'flex';
}

export function cancelDeleteServer() {
  const overlay = byId('modal-confirm-delete');
  if (overlay) overlay.style.display = 'none';
}

export async function confirmDeleteServer() {
  cancelDeleteServer();
  const rec = serverPage.currentServer;
  if (!rec) return;
  const name = rec.name;
  // The deletion stops the server first: a console tick meanwhile must not take it for a crash.
  try {
    await control(name, 'delete', () => invoke('delete_server', { name }));
  } catch (e) {
    showToast('Erreur : ' + errorText(e), 'error');
    return;
  }
  showToast('Serveur supprimé.', '');
  // The detail may have been opened again on that server meanwhile: it closes all the same.
  // A dashboard shown meanwhile loads again, without the server's card.
  if (isShown(name)) {
    serverPage.currentServer = null;
    stopConsolePoll();
    navTo('dashboard');
  } else if (isSectionShown('dashboard')) {
    screens.loadDashboard();
  }
}

export async function openModsFolder() {
  if (!serverPage.currentServer) return;
  try {
    const path = await invoke('open_mods_folder', { name: serverPage.currentServer.name });
    showToast('Dossier ouvert : ' + (path === undefined || path === null ? '' : String(path)), 'success');
  } catch (e) {
    showToast('Erreur : ' + errorText(e), 'error');
  }
}
