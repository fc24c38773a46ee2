// The help page's search and the settings page (nickname, debug mode).

import { showToast } from '../channel.js';
import { byId, setChecked, setText, setValue, show } from '../dom.js';
import { STORAGE_SHOW_CMD, STORAGE_USERNAME } from '../page_settings.js';
import { showCmdEnabled, storageSet, storedUsername } from '../storage.js';
import { matchesQuery } from '../text.js';

export function filterHelp(query) {
  const q = (query || '').toLowerCase();
  let any = false;
  document.querySelectorAll('#help-list .help-item').forEach((item) => {
    const match = matchesQuery([item.textContent], q);
    item.style.display = match ? '' : 'none';
    item.open = match && q !== '';
    if (match) any = true;
  });
  show('help-empty', q !== '' && !any);
}

export function loadSettings() {
  setValue('settings-username', storedUsername());
  setChecked('toggle-show-cmd', showCmdEnabled());
}

export function saveSettings() {
  const field = byId('settings-username');
  const name = field ? field.value.trim() : '';
  if (name === '') {
    showToast('Saisis un pseudo.', 'error');
    return;
  }
  storageSet(STORAGE_USERNAME, name);
  setText('user-display-name', name);
  setText('user-avatar-letter', Array.from(name)[0].toUpperCase());
  showToast('Sauvegardé !', 'success');
}

export function toggleShowCmd(checked) {
  storageSet(STORAGE_SHOW_CMD, checked ? 'true' : 'false');
  showToast(checked ? 'Mode debug activé — les CMD seront visibles' : 'Mode normal — CMD cachés', '');
}
