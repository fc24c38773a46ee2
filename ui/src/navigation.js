// Navigation between the page's sections, and the creation modal.
//
// Screens never import one another: what one asks of another goes through `screens`, which
// start-up connects once to the screens' own functions.

import { setText } from './dom.js';
import { leaveServerPage } from './server_page.js';

export const screens = {
  // dashboard
  loadDashboard: null,
  // library and game choice
  loadLibrary: null,
  filterGames: null,
  // server detail and console
  showServerDetail: null,
  appendConsole: null,
  // network tab and network page
  loadNetworkPage: null,
  refreshPlayitStatus: null,
  refreshDisplayedAddress: null,
  startPlayitAddrPoll: null,
  // options tab
  loadServerSettings: null,
  fillSystemBlock: null,
  // help and settings
  loadSettings: null,
  filterHelp: null,
};

// Hands every entry of `screens` its function; an entry left out or unknown is a mistake.
export function connectScreens(entries) {
  for (const name of Object.keys(entries)) {
    if (!Object.hasOwn(screens, name)) throw new Error('unknown screen entry: ' + name);
  }
  for (const name of Object.keys(screens)) {
    if (typeof entries[name] !== 'function') throw new Error('screen entry not connected: ' + name);
    screens[name] = entries[name];
  }
}

// Whether `page` is the section shown.
export function isSectionShown(page) {
  const section = document.getElementById('page-' + page);
  return section !== null && section.classList.contains('active');
}

export function navTo(page) {
  if (page !== 'server-detail') leaveServerPage();
  document.querySelectorAll('.nav-item').forEach((el) => el.classList.remove('active'));
  document.querySelectorAll('.page').forEach((el) => el.classList.remove('active'));
  const section = document.getElementById('page-' + page);
  if (section) section.classList.add('active');
  document.querySelectorAll('.nav-item').forEach((el) => {
    if (el.dataset.page === page) el.classList.add('active');
  });

  if (page === 'dashboard') screens.loadDashboard();
  else if (page === 'library') screens.loadLibrary();
  else if (page === 'network') screens.loadNetworkPage();
  else if (page === 'settings') screens.loadSettings();
  else if (page === 'help') {
    const search = document.getElementById('help-search');
    if (search) search.value = '';
    screens.filterHelp('');
  } else if (page === 'new') {
    const search = document.getElementById('game-search');
    if (search) search.value = '';
    screens.filterGames('');
  }
}

export function showModal(title, sub) {
  setText('modal-creating-title', title);
  setText('modal-creating-sub', sub);
  const fill = document.getElementById('modal-progress');
  if (fill) fill.style.width = '0%';
  const overlay = document.getElementById('modal-creating');
  if (overlay) overlay.style.display = 'flex';
}

export function updateModal(sub, progress) {
  setText('modal-creating-sub', sub);
  if (progress !== undefined && progress !== null) {
    const fill = document.getElementById('modal-progress');
    if (fill) fill.style.width = progress + '%';
  }
}

export function hideModal() {
  const overlay = document.getElementById('modal-creating');
  if (overlay) overlay.style.display = 'none';
}
