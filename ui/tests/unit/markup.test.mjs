import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readMarkup } from './load-page.mjs';

const html = readMarkup();

test('the main area holds the nine sections in order, then the two modals and the toast', () => {
  const main = html.slice(html.indexOf('<main class="main">'), html.indexOf('</main>'));
  const ids = [...main.matchAll(/<(section|div) class="(?:page[^"]*|modal-overlay|toast)" id="([^"]+)"/g)].map((m) => m[2]);
  assert.deepEqual(ids, [
    'page-dashboard', 'page-network', 'page-library', 'page-new', 'page-config', 'page-server-detail',
    'page-friends', 'page-help', 'page-settings', 'modal-confirm-delete', 'modal-creating', 'toast',
  ]);
  assert.equal([...html.matchAll(/class="page active"/g)].length, 1);
  assert.ok(html.includes('<section class="page active" id="page-dashboard">'));
});

test('the sidebar lists its items in order with their labels', () => {
  const nav = html.slice(html.indexOf('<nav class="nav">'), html.indexOf('</nav>'));
  const items = [...nav.matchAll(/<div class="(nav-section[^"]*|nav-item[^"]*)"(?: data-page="([^"]+)")?>[\s\S]*?(?:<span class="nav-label">([^<]+)<\/span>|([^<]+)<\/div>)/g)]
    .map((m) => m[2] ? `${m[2]}:${m[3]}` : `[${m[4]}]`);
  assert.deepEqual(items, [
    '[Menu]', 'dashboard:Dashboard', 'library:Bibliothèque', 'new:Nouveau serveur', 'network:Réseau',
    'friends:Partage / Amis', '[Système]', 'help:Aide &amp; Tutoriels', 'settings:Paramètres',
  ]);
});

test('the page loads its style sheet and, last in the body, its module script', () => {
  assert.ok(html.includes('<html lang="fr">'));
  assert.ok(html.includes('<meta charset="UTF-8">'));
  assert.ok(html.includes('<link rel="stylesheet" href="styles.css">'));
  assert.match(html, /<script type="module" src="main\.js"><\/script>\s*<\/body>/);
  for (const m of html.matchAll(/<a\b[^>]*href="https?:[^"]*"[^>]*>/g)) assert.match(m[0], /target="_blank"/, m[0]);
});
