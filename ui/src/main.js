// The page script's start: connects the screens to one another, wires the page's controls
// to their handlers and opens the dashboard. It runs only where there is a document.

import { showToast } from './channel.js';
import { byId, setChecked, setText } from './dom.js';
import { GAMES } from './games/index.js';
import { connectScreens, navTo } from './navigation.js';
import { serverPage } from './server_page.js';
import { storedUsername } from './storage.js';
import { applyReset, createServer, onServerTypeChange, selectNet, showConfig } from './screens/creation/form.js';
import { filterDashboard, loadDashboard } from './screens/dashboard.js';
import { appendConsole, clearConsole, sendConsoleCommand } from './screens/detail/console.js';
import { cancelDeleteServer, confirmDeleteServer, deleteServer, openModsFolder, restartServer, startServer, stopServer } from './screens/detail/controls.js';
import { showServerDetail, switchTab } from './screens/detail/page.js';
import { filterHelp, loadSettings, saveSettings, toggleShowCmd } from './screens/help_settings.js';
import { filterGames, loadLibrary } from './screens/library.js';
import {
  copyAddress, launchPlayitSetup, loadNetworkPage, openNextcloudLocal, refreshDisplayedAddress, refreshPlayitStatus,
  startPlayitAddrPoll,
} from './screens/network.js';
import { fillSystemBlock, loadServerSettings, saveServerSettings, saveSystemConfig } from './screens/options.js';

// What the page's tests reach through `import('/main.js')`.
export { navTo, showToast };

connectScreens({
  loadDashboard, loadLibrary, filterGames, showServerDetail, appendConsole, loadNetworkPage, refreshPlayitStatus,
  refreshDisplayedAddress, startPlayitAddrPoll, loadServerSettings, fillSystemBlock, loadSettings, filterHelp,
});

function bindClick(id, handler) {
  const node = byId(id);
  if (node) node.addEventListener('click', handler);
}

function bindSliderLabel(sliderId, valueId) {
  const node = byId(sliderId);
  if (node) node.addEventListener('input', () => setText(valueId, node.value));
}

function init() {
  const username = storedUsername();
  if (username) {
    setText('user-display-name', username);
    setText('user-avatar-letter', Array.from(username)[0].toUpperCase());
  }
  loadDashboard();
}

// The page's buttons name their action in data-action, or the section they lead to in data-nav.
const CLICK_ACTIONS = {
  'refresh-playit': refreshPlayitStatus,
  'setup-playit': launchPlayitSetup,
  'open-mods': openModsFolder,
  'clear-console': clearConsole,
  'send-command': sendConsoleCommand,
  'copy-address': copyAddress,
  'save-system': saveSystemConfig,
  'reload-settings': loadServerSettings,
  'save-settings': saveServerSettings,
  'open-drive': openNextcloudLocal,
  'save-preferences': saveSettings,
  'cancel-delete': cancelDeleteServer,
  'confirm-delete': confirmDeleteServer,
};

function bindInput(id, event, handler) {
  const node = byId(id);
  if (node) node.addEventListener(event, () => handler(node));
}

function start() {
  document.querySelectorAll('.nav-item').forEach((item) => {
    item.addEventListener('click', () => navTo(item.dataset.page));
  });
  document.querySelectorAll('[data-nav]').forEach((node) => {
    node.addEventListener('click', () => navTo(node.dataset.nav));
  });
  document.querySelectorAll('[data-action]').forEach((node) => {
    const action = CLICK_ACTIONS[node.dataset.action];
    if (action) node.addEventListener('click', () => action());
  });
  document.querySelectorAll('#page-server-detail .tab-btn').forEach((tab) => {
    tab.addEventListener('click', () => switchTab(tab.dataset.tab));
  });
  bindClick('btn-create-server', () => createServer());
  bindClick('btn-back-detail', () => navTo('dashboard'));
  bindClick('btn-start-server', () => startServer());
  bindClick('btn-stop-server', () => stopServer());
  bindClick('btn-restart-server', () => restartServer());
  bindClick('btn-delete-server', () => deleteServer());
  bindClick('net-playit', () => selectNet('playit'));
  bindClick('net-port', () => selectNet('port'));

  bindInput('dashboard-search', 'input', (node) => filterDashboard(node.value));
  bindInput('game-search', 'input', (node) => filterGames(node.value));
  bindInput('help-search', 'input', (node) => filterHelp(node.value));
  bindInput('server-type', 'change', (node) => onServerTypeChange(node.value));
  bindInput('toggle-show-cmd', 'change', (node) => toggleShowCmd(node.checked));

  const consoleInput = byId('console-input');
  if (consoleInput) {
    consoleInput.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') sendConsoleCommand();
    });
  }

  document.querySelectorAll('#page-new .game-card').forEach((card) => {
    if (card.classList.contains('coming')) return;
    card.addEventListener('click', () => showConfig(card.dataset.game));
  });

  bindSliderLabel('ram-slider', 'ram-val');
  bindSliderLabel('players-slider', 'players-val');
  bindSliderLabel('view-slider', 'view-val');
  bindSliderLabel('sys-ram', 'sys-ram-val');
  bindInput('sys-ram', 'input', () => { serverPage.ramMoved = true; });

  const arkMode = byId('ark-mode');
  if (arkMode) arkMode.addEventListener('change', () => setChecked('ark-toggle-pvp', arkMode.value === 'pvp'));

  // Each form starts as it opens: the markup never holds the password settings.
  for (const info of Object.values(GAMES)) {
    if (info.create) applyReset(info.create.reset);
  }

  init();
}

if (typeof document !== 'undefined') start();
