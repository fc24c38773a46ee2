import { test } from 'node:test';
import assert from 'node:assert/strict';
import { matchesQuery } from '../../src/text.js';
import { readMarkup } from './load-page.mjs';

const markup = readMarkup();

const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', '#39': "'", '#x27': "'" };
// Each article's id and its text as the browser's textContent gives it.
const articles = [...markup.matchAll(/<details class="help-item" id="([^"]+)">([\s\S]*?)<\/details>/g)]
  .map((m) => [m[1], m[2].replace(/<[^>]*>/g, '').replace(/&(amp|lt|gt|quot|#39|#x27);/g, (_, e) => ENTITIES[e])]);

const found = (q) => articles.filter(([, text]) => matchesQuery([text], q)).map(([id]) => id);

test('the ten help articles in order', () => {
  assert.deepEqual(articles.map(([id]) => id), [
    'help-premier-serveur', 'help-playit', 'help-port', 'help-minecraft', 'help-steam',
    'help-mods', 'help-demarrage', 'help-connexion', 'help-ram', 'help-console',
  ]);
});

test('help search: any part of the whole text, case-folded, accents kept', () => {
  assert.equal(found('').length, 10);
  assert.deepEqual(found('PORT'), found('port'));
  assert.ok(found('port').includes('help-minecraft'));
  assert.deepEqual(found('demarrage'), []);
  assert.deepEqual(found('25565'), ['help-playit', 'help-port']);
  // The trailing space is part of the query.
  assert.deepEqual(found('mods '), ['help-minecraft', 'help-mods']);
  assert.ok(found('mods').includes('help-connexion'));
  assert.ok(found('prêt ✓').length >= 1);
  assert.deepEqual(found('zzz-nothing'), []);
});
