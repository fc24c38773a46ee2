// The game library, and the search over the games of the new-server page.

import { libraryGames } from '../games/index.js';
import { capsuleIcon } from '../icons.js';
import { navTo } from '../navigation.js';
import { esc } from '../text.js';

export function difficultyColor(name) {
  if (name === 'green') return '#4ade80';
  if (name === 'amber') return '#fbbf24';
  if (name === 'red') return '#f87171';
  return '#7c5ff6';
}

// A library card's icon: the game's own when it is available, else the plain capsule.
export function getLibIconContent(game) {
  const c = esc(game.color);
  const open = '<svg width="26" height="26" viewBox="0 0 24 24" ';
  return open + (game.available && game.icon ? game.icon.library(c) : capsuleIcon(c));
}

const INFO_ICON = '<svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round"><circle cx="12" cy="12" r="9"/><path d="M12 11v5M12 8h.01"/></svg>';
const PLUS_ICON = '<svg class="btn-svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.5" stroke-linecap="round"><path d="M12 5v14M5 12h14"/></svg>';

function checkIcon(color) {
  return `<svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="${esc(color)}" stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round"><path d="M20 6L9 17l-5-5"/></svg>`;
}

export function buildLibraryCard(game) {
  const card = document.createElement('div');
  card.className = 'library-card' + (game.available ? '' : ' library-card-soon');
  const badge = game.available
    ? '<span class="lib-badge lib-badge-available">Disponible</span>'
    : '<span class="lib-badge lib-badge-soon">Bientôt</span>';
  const icon = getLibIconContent(game);
  const tile = (label, value, color) =>
    `<div class="lib-spec"><div class="lib-spec-label">${esc(label)}</div><div class="lib-spec-value"${color ? ` style="color:${esc(color)}"` : ''}>${esc(value)}</div></div>`;
  const button = game.available
    ? `<button class="btn-primary lib-btn" type="button">${PLUS_ICON}Créer un serveur ${esc(game.name)}</button>`
    : '<button class="btn-secondary lib-btn" type="button" disabled>Bientôt disponible</button>';
  card.innerHTML = `
    <div class="lib-top">
      <div class="lib-icon">${icon}</div>
      <div class="lib-titles"><div class="lib-name">${esc(game.name)}</div><div class="lib-category">${esc(game.category)}</div></div>
      ${badge}
    </div>
    <div class="lib-description">${esc(game.description)}</div>
    <div class="lib-specs">
      ${tile('Joueurs', game.players)}
      ${tile('RAM minimum', game.ram_min + ' Go')}
      ${tile('RAM recommandée', game.ram_rec + ' Go', '#4ade80')}
      ${tile('Complexité', game.difficulty, difficultyColor(game.difficulty_color))}
    </div>
    <div class="lib-perf-note">${INFO_ICON}<span>${esc(game.perf_note)}</span></div>
    <div class="lib-features">${game.features.map((f) => `<div class="lib-feature">${checkIcon(game.color)}<span>${esc(f)}</span></div>`).join('')}</div>
    ${button}`;
  if (game.available) card.querySelector('.lib-btn').addEventListener('click', () => navTo('new'));
  return card;
}

export function loadLibrary() {
  const grid = document.getElementById('library-grid');
  if (!grid) return;
  grid.replaceChildren(...libraryGames().map(buildLibraryCard));
}

export function gameSearchText(keywords, name) {
  return (keywords || '') + (name || '').toLowerCase();
}

export function filterGames(query) {
  const q = (query || '').toLowerCase();
  document.querySelectorAll('#games-grid .game-card').forEach((card) => {
    const nameEl = card.querySelector('.game-name');
    const text = gameSearchText(card.dataset.search, nameEl ? nameEl.textContent : '');
    card.style.display = q === '' || text.includes(q) ? '' : 'none';
  });
}
