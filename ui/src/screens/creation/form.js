// The creation form on the page: opening it for a game, the version lists, the network
// choice, and the creation, followed in the modal or in the background.

import { errorText, invoke, showToast } from '../../channel.js';
import { byId, setChecked, setText, setValue } from '../../dom.js';
import { GAMES, hostedGame, showMarked } from '../../games/index.js';
import { hideModal, navTo, screens, showModal, updateModal } from '../../navigation.js';
import { buildServerConfig, checkServerName, configControlIds, versionSource } from './config.js';

const CREATE_BUTTON_HTML = '<svg class="btn-svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round"><path d="M20 6L9 17l-5-5"/></svg>Créer le serveur';

// Cleared on every opening of the form, whatever the game.
const COMMON_RESET = { 'config-server-name': '', 'config-motd': '' };

// Only the answer to the latest version request fills the select.
let versionRequest = 0;

// Control id → text value, or checked state for a boolean.
export function applyReset(reset) {
  for (const [id, value] of Object.entries(reset)) {
    if (typeof value === 'boolean') setChecked(id, value);
    else setValue(id, value);
  }
}

function setSlider(slider, valueId, range) {
  const node = byId(slider);
  if (!node) return;
  node.min = String(range[0]);
  node.max = String(range[1]);
  node.value = String(range[2]);
  setText(valueId, String(range[2]));
}

export function showConfig(game) {
  const info = hostedGame(game);
  const create = info ? info.create : null;
  setText('config-game-title', create ? create.title : game);
  setValue('config-current-game', game);

  applyReset(COMMON_RESET);
  if (create) applyReset(create.reset);
  showMarked(game, (g) => g.create && g.create.marker);

  const ranges = (create || GAMES.minecraft.create).ranges;
  setSlider('ram-slider', 'ram-val', ranges.ram);
  setText('ram-min-label', ranges.ram[0] + ' Go');
  setText('ram-max-label', ranges.ram[1] + ' Go');
  setSlider('players-slider', 'players-val', ranges.players);
  setText('players-max-label', String(ranges.players[1]));

  document.querySelectorAll('.page').forEach((node) => node.classList.remove('active'));
  const page = byId('page-config');
  if (page) page.classList.add('active');
  document.querySelectorAll('.nav-item').forEach((node) => node.classList.remove('active'));

  const button = byId('btn-create-server');
  if (button) {
    button.innerHTML = CREATE_BUTTON_HTML;
    button.disabled = false;
  }

  if (create && create.versions) {
    const typeSelect = byId('server-type');
    const type = typeSelect ? typeSelect.value : 'Vanilla';
    if (type === 'Vanilla') loadMinecraftVersions();
    else onServerTypeChange(type);
  }
}

export function setOptions(select, versions, markFirst) {
  if (!select) return;
  select.replaceChildren();
  versions.forEach((v, i) => {
    const text = String(v);
    select.add(new Option(i === 0 && markFirst ? text + ' (dernière)' : text, text));
  });
}

function showLoading(select) {
  const loading = new Option('Chargement...', '');
  loading.disabled = true;
  select.replaceChildren(loading);
}

async function fillVersions([cmd, fallback]) {
  const select = byId('config-version');
  if (!select) return;
  const request = ++versionRequest;
  showLoading(select);
  let versions;
  try {
    const answer = await invoke(cmd);
    if (!Array.isArray(answer)) throw new Error('liste attendue');
    versions = answer;
  } catch (e) {
    versions = fallback;
  }
  if (request !== versionRequest) return;
  setOptions(select, versions, true);
}

export function loadMinecraftVersions() {
  return fillVersions(GAMES.minecraft.create.versions.vanilla);
}

export function onServerTypeChange(type) {
  return fillVersions(versionSource(type));
}

export function selectNet(type) {
  const playit = byId('net-playit');
  const port = byId('net-port');
  if (playit) playit.classList.toggle('selected', type === 'playit');
  if (port) port.classList.toggle('selected', type === 'port');
  const infoPlayit = byId('info-playit');
  const infoPort = byId('info-port');
  if (infoPlayit) infoPlayit.style.display = type === 'playit' ? '' : 'none';
  if (infoPort) infoPort.style.display = type === 'port' ? '' : 'none';
}

function readControls(game) {
  const values = {};
  for (const id of configControlIds(game)) {
    const node = byId(id);
    if (!node) continue;
    if (id === 'net-playit') values[id] = node.classList.contains('selected');
    else if (node.type === 'checkbox') values[id] = node.checked;
    else values[id] = node.value;
  }
  return values;
}

function setCreateEnabled(on) {
  const button = byId('btn-create-server');
  if (button) button.disabled = !on;
}

export async function createServer() {
  const nameField = byId('config-server-name');
  const checked = checkServerName(nameField ? nameField.value : '');
  if (checked.error) {
    if (checked.empty && nameField) nameField.focus();
    showToast(checked.error, 'error');
    return;
  }
  const name = checked.name;
  const gameField = byId('config-current-game');
  const game = gameField ? gameField.value : 'minecraft';
  const info = hostedGame(game);
  const create = info ? info.create : null;
  setCreateEnabled(false);

  const values = readControls(game);
  const refused = create && create.refuse ? create.refuse(values) : '';
  if (refused) {
    setCreateEnabled(true);
    showToast(refused, 'error');
    return;
  }

  const config = buildServerConfig(game, values);

  if (create && create.modal) {
    const { title, steps } = create.modal;
    showModal(title, steps[0][0]);
    for (const [text, progress] of steps) updateModal(text, progress);
    try {
      await invoke('create_server', { config });
    } catch (e) {
      hideModal();
      setCreateEnabled(true);
      showToast('Erreur : ' + errorText(e), 'error');
      return;
    }
    updateModal('Serveur créé !', 100);
    setTimeout(() => {
      hideModal();
      showToast(`Serveur "${name}" créé !`, 'success');
      if (nameField) nameField.value = '';
      setCreateEnabled(true);
      navTo('dashboard');
    }, 700);
    return;
  }

  const texts = create ? create.background : null;
  if (!texts) {
    // The native side answers an unknown game with its own text.
    try {
      await invoke('create_server', { config });
    } catch (e) {
      showToast('Erreur : ' + errorText(e), 'error');
    }
    setCreateEnabled(true);
    return;
  }
  navTo('dashboard');
  showToast(texts.start, '');
  const pending = invoke('create_server', { config });
  setCreateEnabled(true);
  pending.then(
    () => {
      showToast(texts.success(name), 'success');
      screens.loadDashboard();
      if (nameField) nameField.value = '';
      setCreateEnabled(true);
    },
    (e) => {
      setCreateEnabled(true);
      const message = errorText(e);
      if (message.includes('existe déjà')) {
        showToast('Installation déjà en cours.', '');
        return;
      }
      showToast(texts.error + message, 'error');
      screens.loadDashboard();
    },
  );
}
