// The command channel and the toast. Every call to the native side goes through
// window.__ZELVIN__.core.invoke(cmd, args), which the window shell injects before the page
// script runs: it returns a promise that resolves with the command's JSON answer and
// rejects with the error text (a string).

let toastTimer = null;

export function invoke(cmd, args) {
  const bridge = globalThis.__ZELVIN__;
  if (!bridge || !bridge.core || typeof bridge.core.invoke !== 'function') {
    return Promise.reject('Interface native indisponible.');
  }
  try {
    return Promise.resolve(bridge.core.invoke(cmd, args === undefined ? {} : args));
  } catch (e) {
    return Promise.reject(e);
  }
}

// The rejection value as text: the native side rejects with a string.
export function errorText(e) {
  if (typeof e === 'string') return e;
  if (e && typeof e.message === 'string') return e.message;
  return String(e);
}

const TOAST_MS = 3500;

// A new message replaces the one on screen at once and gets the full time.
export function showToast(msg, type) {
  const toast = document.getElementById('toast');
  if (!toast) return;
  toast.textContent = msg === undefined || msg === null ? '' : String(msg);
  toast.className = 'toast show' + (type ? ' toast-' + type : '');
  if (toastTimer) clearTimeout(toastTimer);
  toastTimer = setTimeout(() => {
    toast.className = 'toast';
    toastTimer = null;
  }, TOAST_MS);
}

// Messages that must each be seen, such as the ends of installs: shown one after the other,
// each for the toast's full time before the next one of them takes its place.
const _toastsInTurn = [];
let _turnTimer = null;

export function showToastInTurn(msg, type) {
  _toastsInTurn.push([msg, type]);
  if (!_turnTimer) showNextInTurn();
}

function showNextInTurn() {
  const next = _toastsInTurn.shift();
  if (!next) {
    _turnTimer = null;
    return;
  }
  showToast(next[0], next[1]);
  _turnTimer = setTimeout(showNextInTurn, TOAST_MS);
}
