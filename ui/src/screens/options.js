// The server page's options tab: the game's settings, where each game keeps them, and the
// system block (name, memory, address).

import { errorText, invoke, showToast } from '../channel.js';
import { byId, setText, setValue } from '../dom.js';
import { GAMES, hostedGame, showMarked } from '../games/index.js';
import { screens } from '../navigation.js';
import { gameOf, serverRecords } from '../records.js';
import { SYSTEM_RAM_RANGE, isShown, serverPage, showHeaderPills } from '../server_page.js';
import { MASK, isPlainObject } from '../text.js';

const SETTINGS_NOT_LOADED = "les paramètres de ce serveur n'ont pas été chargés — clique sur ↻ Recharger.";

// Control id → what it shows for a server.properties object (missing keys: the defaults).
export function minecraftFormValues(props) {
  const values = {};
  for (const [id, keys, def, toggle] of GAMES.minecraft.options.fields) {
    const raw = isPlainObject(props) && Object.hasOwn(props, keys[0]) ? props[keys[0]] : def;
    const text = raw === undefined || raw === null ? '' : String(raw);
    values[id] = toggle ? text === 'true' : text;
  }
  return values;
}

export function minecraftSettings(values) {
  const settings = {};
  for (const [id, keys, def, toggle] of GAMES.minecraft.options.fields) {
    const v = values[id];
    let text;
    if (toggle) text = v === true ? 'true' : 'false';
    else text = v === undefined || v === null ? def : String(v);
    for (const key of keys) settings[key] = text;
  }
  return settings;
}

// Control id → what it shows for a Palworld or ARK record (missing keys: the defaults).
export function gameFormValues(fields, record) {
  const values = {};
  for (const [id, key, def, save] of fields) {
    const v = isPlainObject(record) && Object.hasOwn(record, key) ? record[key] : def;
    values[id] = save === 'flag' ? v === true : v;
  }
  return values;
}

// The index of the option a stored value selects: same text, or the same number ("2.0" for 2).
export function matchOption(options, value) {
  if (value === undefined || value === null || typeof value === 'boolean') return -1;
  const text = String(value);
  const same = options.indexOf(text);
  if (same >= 0 || text.trim() === '') return same;
  const n = Number(text);
  if (!Number.isFinite(n)) return -1;
  return options.findIndex((o) => o.trim() !== '' && Number(o) === n);
}

// Memory is sent when it changed; a stored value outside the slider's range that the slider
// still shows clamped counts as unchanged unless the user moved the slider (back to that end,
// too), so memory is never lowered behind the user's back.
export function systemUpdates(rec, ram, address, range, moved) {
  const updates = {};
  const stored = rec.ram;
  const clampedOnly = !moved && typeof stored === 'number' && (stored < range[0] || stored > range[1])
    && ram === Math.min(range[1], Math.max(range[0], stored));
  if (ram !== stored && !clampedOnly) updates.ram = ram;
  const storedAddress = rec.playit_address === undefined || rec.playit_address === null ? '' : rec.playit_address;
  if (address !== storedAddress) updates.playit_address = address;
  return updates;
}

// Whose settings the game controls hold: set by a load that succeeded, cleared before each load.

let _settingsLoadSeq = 0;

function fillControls(values) {
  for (const [id, value] of Object.entries(values)) {
    const node = byId(id);
    if (!node) continue;
    if (node.type === 'checkbox') node.checked = value === true;
    else if (node.tagName === 'SELECT') node.selectedIndex = matchOption(Array.from(node.options, (o) => o.value), value);
    else node.value = value === undefined || value === null ? '' : String(value);
  }
}

function readControlValues(ids) {
  const values = {};
  for (const id of ids) {
    const node = byId(id);
    if (!node) continue;
    values[id] = node.type === 'checkbox' ? node.checked : node.value;
  }
  return values;
}

// What a save wrote goes into the record it began from and, when the detail was opened again
// on that server meanwhile, into the record the detail shows now.
function keepSaved(rec, name, values) {
  Object.assign(rec, values);
  if (isShown(name) && serverPage.currentServer !== rec) Object.assign(serverPage.currentServer, values);
}

// Where a game's settings are kept: how the Options tab resets its controls before a load,
// loads them and saves them. Each gets the game's `options` entry.
const SETTINGS_STORES = {
  // server.properties, read and written by the native side as texts.
  properties: {
    reset: () => fillControls(minecraftFormValues({})),
    async load(options, rec, name, ask) {
      try {
        const props = await invoke(options.load, { name });
        if (!ask.still()) return;
        if (!isPlainObject(props)) throw 'réponse inattendue';
        fillControls(minecraftFormValues(props));
        ask.loaded();
      } catch (e) {
        if (ask.still()) showToast(options.loadError + errorText(e), 'error');
      }
    },
    async save(options, rec, name) {
      const settings = minecraftSettings(readControlValues(options.fields.map((f) => f[0])));
      await invoke(options.save, { name, settings });
      showToast('Paramètres sauvegardés !', 'success');
    },
  },
  // The server's record, from which the native side writes the game's settings files. Its
  // save button waits for the save's answer: two saves would rewrite the record side by side.
  record: {
    saveButtons: (options) => `[${options.marker}] [data-action="save-settings"]`,
    reset: (options) => fillControls(gameFormValues(options.fields, {})),
    async load(options, rec, name, ask) {
      try {
        const record = await invoke(options.load, { name });
        if (!ask.still() || !isPlainObject(record)) return;
        fillControls(gameFormValues(options.fields, record));
        ask.loaded();
      } catch (e) {
        if (!ask.still()) return;
        showToast(options.loadError + errorText(e), 'error');
      }
    },
    async save(options, rec, name) {
      const values = readControlValues(options.fields.map((f) => f[0]));
      const config = options.config(values, rec);
      const refusal = options.refusal ? options.refusal(config) : null;
      if (refusal) {
        showToast('Erreur : ' + refusal, 'error');
        return;
      }
      await invoke(options.save, { name, config });
      keepSaved(rec, name, config);
      if (isShown(name)) {
        // The header and the info tiles show the saved values at once.
        showHeaderPills(rec);
        const game = hostedGame(gameOf(rec));
        if (game && game.detail && game.detail.info) for (const [id, text] of Object.entries(game.detail.info(rec, game))) setText(id, text);
        setText(options.passwordShown, MASK);
      }
      showToast('Paramètres sauvegardés — redémarre le serveur pour appliquer.', 'success');
    },
  },
  // The administrator's name in the record; the password is never shown.
  account: {
    reset(options) {
      setValue(options.userField, 'admin');
      setValue(options.passwordField, '');
    },
    load(options, rec, name, ask) {
      setValue(options.userField, rec.admin_user ? String(rec.admin_user) : 'admin');
      setValue(options.passwordField, '');
      ask.loaded();
    },
    async save(options, rec, name) {
      const field = byId(options.userField);
      const user = field ? field.value.trim() : '';
      if (user === '') {
        showToast("L'identifiant ne peut pas être vide.", 'error');
        return;
      }
      await invoke('update_server_meta', { name, updates: { admin_user: user } });
      keepSaved(rec, name, { admin_user: user });
      if (isShown(name)) {
        setText(options.userShown, user);
        setValue(options.passwordField, '');
      }
      showToast('Identifiant admin sauvegardé.', 'success');
    },
  },
};

// The Options tab entry of the game, or null for a game without one.
function optionsOf(game) {
  const info = hostedGame(game);
  return info && info.options ? info.options : null;
}

function settingsLoadedFor(rec) {
  return serverPage.settingsLoaded !== null && serverPage.settingsLoaded.name === rec.name && serverPage.settingsLoaded.game === gameOf(rec);
}

export async function loadServerSettings() {
  const rec = serverPage.currentServer;
  if (!rec) return;
  showSaveButtons();
  const name = rec.name;
  const game = gameOf(rec);
  const options = optionsOf(game);
  showMarked(game, (g) => g.options && g.options.marker);
  const seq = ++_settingsLoadSeq;
  serverPage.settingsLoaded = null;
  if (!options) return;
  const store = SETTINGS_STORES[options.settings];
  store.reset(options);
  const ask = {
    still: () => seq === _settingsLoadSeq && isShown(name),
    loaded: () => { serverPage.settingsLoaded = { name, game }; },
  };
  await store.load(options, rec, name, ask);
}

export async function saveServerSettings() {
  const rec = serverPage.currentServer;
  if (!rec) return;
  const name = rec.name;
  const options = optionsOf(gameOf(rec));
  if (!options) return;
  if (!settingsLoadedFor(rec)) {
    showToast('Erreur : ' + SETTINGS_NOT_LOADED, 'error');
    return;
  }
  const store = SETTINGS_STORES[options.settings];
  const save = () => store.save(options, rec, name);
  try {
    await (store.saveButtons ? whileSaving(rec, store.saveButtons(options), save) : save());
  } catch (e) {
    showToast('Erreur : ' + errorText(e), 'error');
  }
}

const SYSTEM_SAVE_BUTTONS = '[data-action="save-system"]';

// "Appliquer" waits for its save's answer: a second click meanwhile would rename again.
export async function saveSystemConfig() {
  const rec = serverPage.currentServer;
  if (!rec) return;
  await whileSaving(rec, SYSTEM_SAVE_BUTTONS, () => applySystemConfig(rec));
}

// The saves that wait for their answer, each with the record it saves (whose name follows a
// rename) and the buttons that wait: those of its own server only.
const _savesUnderWay = [];

function waitingSaveButtons() {
  const selectors = [SYSTEM_SAVE_BUTTONS];
  for (const info of Object.values(GAMES)) {
    const store = info.options ? SETTINGS_STORES[info.options.settings] : null;
    if (store && store.saveButtons) selectors.push(store.saveButtons(info.options));
  }
  return selectors;
}

// The save buttons as the server shown has them: disabled while a save of it waits on them.
function showSaveButtons() {
  const rec = serverPage.currentServer;
  for (const selector of waitingSaveButtons()) {
    const busy = rec !== null && _savesUnderWay.some((s) => s.buttons === selector && s.rec.name === rec.name);
    for (const button of document.querySelectorAll(selector)) button.disabled = busy;
  }
}

async function whileSaving(rec, buttons, run) {
  const save = { rec, buttons };
  _savesUnderWay.push(save);
  showSaveButtons();
  try {
    return await run();
  } finally {
    _savesUnderWay.splice(_savesUnderWay.indexOf(save), 1);
    showSaveButtons();
  }
}

// The system block of a record: filled at each opening of the detail and after "Appliquer".
export function fillSystemBlock(rec) {
  setValue('sys-name', rec.name);
  serverPage.ramMoved = false;
  const [min, max] = SYSTEM_RAM_RANGE;
  const slider = byId('sys-ram');
  const stored = rec.ram;
  const hasRam = stored !== undefined && stored !== null && stored !== '';
  if (slider) {
    slider.min = String(min);
    slider.max = String(max);
    slider.value = String(hasRam ? stored : (hostedGame(gameOf(rec)) || GAMES.minecraft).detail.unsetRam);
  }
  setText('sys-ram-min', min + ' Go');
  setText('sys-ram-max', max + ' Go');
  setText('sys-ram-val', String(hasRam ? stored : slider ? slider.value : 4));
  setValue('sys-playit-address', rec.playit_address ? String(rec.playit_address) : '');
}

async function applySystemConfig(rec) {
  const nameField = byId('sys-name');
  const newName = nameField ? nameField.value.trim() : '';
  const slider = byId('sys-ram');
  const ram = parseInt(slider ? slider.value : '', 10);
  const addressField = byId('sys-playit-address');
  const address = addressField ? addressField.value.trim() : '';
  try {
    if (newName !== '' && newName !== rec.name) {
      const oldName = rec.name;
      await invoke('rename_server', { oldName, newName });
      // The detail shown on the server, opened again meanwhile or not, follows it.
      const follows = isShown(oldName);
      rec.name = newName;
      if (serverPage.settingsLoaded && serverPage.settingsLoaded.name === oldName) serverPage.settingsLoaded.name = newName;
      if (follows) {
        serverPage.currentServer = rec;
        setText('server-page-title', newName);
        setText('server-page-title2', newName);
        setValue('sys-name', newName);
      }
    }
    const updates = systemUpdates(rec, ram, address, SYSTEM_RAM_RANGE, serverPage.ramMoved);
    if (Object.keys(updates).length > 0) {
      await invoke('update_server_meta', { name: rec.name, updates });
      Object.assign(rec, updates);
    }
  } catch (e) {
    showToast('Erreur : ' + errorText(e), 'error');
    return;
  }
  let fresh = null;
  try {
    fresh = serverRecords(await invoke('list_servers')).find((r) => r.name === rec.name) || null;
  } catch (e) {
    // the merged record stands
  }
  if (isShown(rec.name)) {
    serverPage.currentServer = fresh || rec;
    // The header and the system block show the saved record at once.
    showHeaderPills(serverPage.currentServer);
    fillSystemBlock(serverPage.currentServer);
  }
  showToast('Configuration sauvegardée !', 'success');
  screens.refreshDisplayedAddress();
  screens.loadDashboard();
}
