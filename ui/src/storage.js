// The page's preferences in the web view's local storage. A value that can't be read, or
// can't be read as JSON, counts as missing.

import { STORAGE_GLOBAL_ADDRESSES, STORAGE_SHOW_CMD, STORAGE_USERNAME } from './page_settings.js';
import { isPlainObject } from './text.js';

function storageGet(key) {
  try {
    return globalThis.localStorage.getItem(key);
  } catch (e) {
    return null;
  }
}

export function storageSet(key, value) {
  try {
    globalThis.localStorage.setItem(key, value);
  } catch (e) {
    console.error('localStorage:', e);
  }
}

export function getGlobalAddresses() {
  const raw = storageGet(STORAGE_GLOBAL_ADDRESSES);
  if (raw === null || raw === undefined) return {};
  try {
    const value = JSON.parse(raw);
    return isPlainObject(value) ? value : {};
  } catch (e) {
    return {};
  }
}

export function saveGlobalAddresses(addresses) {
  storageSet(STORAGE_GLOBAL_ADDRESSES, JSON.stringify(addresses));
}

export function showCmdEnabled() {
  return storageGet(STORAGE_SHOW_CMD) === 'true';
}

// The stored nickname, or '' when none (or only blanks) is stored.
export function storedUsername() {
  const raw = storageGet(STORAGE_USERNAME);
  return typeof raw === 'string' ? raw.trim() : '';
}
