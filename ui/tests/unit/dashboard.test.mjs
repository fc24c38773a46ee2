import { test } from 'node:test';
import assert from 'node:assert/strict';
import { libraryGames } from '../../src/games/index.js';
import { serverRecords } from '../../src/records.js';
import { addressFills, cardMetaLine, dashboardStats, endedInstallToasts, installGameLabel, shortError } from '../../src/screens/dashboard.js';
import { difficultyColor, gameSearchText } from '../../src/screens/library.js';
import { matchesQuery } from '../../src/text.js';

test('listing entries that are not named objects are skipped; a non-list is a failure', () => {
  const list = [null, 3, 'x', [], {}, { name: '' }, { name: 7 }, { name: 'Alpha' }, { name: 'Beta', status: 'online' }];
  assert.deepEqual(serverRecords(list).map((r) => r.name), ['Alpha', 'Beta']);
  for (const bad of [null, {}, 'texte', 5]) assert.throws(() => serverRecords(bad));
});

test('stats count online servers and their memory', () => {
  assert.deepEqual(dashboardStats([]), { active: '0 / 0', ram: '0 Go' });
  const five = [
    { name: 'a', status: 'online', ram: 4 }, { name: 'b', status: 'online', ram: 8 },
    { name: 'c', status: 'offline', ram: 16 }, { name: 'd', ram: 2 }, { name: 'e', status: 'installing', ram: 6 },
  ];
  assert.deepEqual(dashboardStats(five), { active: '2 / 5', ram: '12 Go' });
  assert.deepEqual(dashboardStats([{ name: 'a', status: 'online' }]), { active: '1 / 1', ram: '0 Go' });
});

test('card meta line and install label by game', () => {
  assert.equal(cardMetaLine({ name: 'a', game: 'palworld', server_type: 'x', version: 'latest', ram: 16, max_players: 32 }),
    'Palworld Dédié • latest • 16 Go RAM • max 32 joueurs');
  assert.equal(cardMetaLine({ name: 'a', server_type: 'Paper', version: '1.21.4', ram: 4, max_players: 20 }),
    'Paper • 1.21.4 • 4 Go RAM • max 20 joueurs');
  assert.equal(cardMetaLine({ name: 'a' }), 'Vanilla • ? • ? Go RAM • max ? joueurs');
  const labels = [['ark', 'ARK: Survival Evolved'], ['palworld', 'Palworld'], ['nextcloud', 'Drive'], ['minecraft', 'Minecraft'], [undefined, 'Minecraft'], ['rust', 'Minecraft']];
  for (const [game, label] of labels) assert.equal(installGameLabel(game), label);
});

test('error lines are cut after 60 characters', () => {
  assert.equal(shortError('e'.repeat(60)), 'e'.repeat(60));
  assert.equal(shortError('e'.repeat(61)), 'e'.repeat(60) + '…');
  assert.equal(shortError('😀'.repeat(61)), '😀'.repeat(60) + '…');
});

test('installs that end together each get a toast, failures first', () => {
  const followed = ['Ok', 'Rate', 'Encore', 'Parti', 'Vide'];
  const records = [
    { name: 'Ok', status: 'offline' },
    { name: 'Rate', status: 'error', error_msg: 'disque plein' },
    { name: 'Encore', status: 'installing' },
    { name: 'Vide', status: 'error' },
  ];
  assert.deepEqual(endedInstallToasts(followed, records), [
    ['Erreur d\'installation de "Rate" : disque plein', 'error'],
    ['Erreur d\'installation de "Vide" : Erreur inconnue', 'error'],
    ['✓ Installation de "Ok" terminée !', 'success'],
  ]);
});

test('stored addresses fill only servers of that game that have none', () => {
  const records = [
    { name: 'p1', game: 'palworld' },
    { name: 'p2', game: 'palworld', playit_address: '' },
    { name: 'p3', game: 'palworld', playit_address: 'deja.example:1' },
    { name: 'm1' },
    { name: 'a1', game: 'ark' },
  ];
  const addresses = { palworld: 'pal.example:8211', minecraft: 'mc.example', ark: '', rust: 'r.example' };
  assert.deepEqual(addressFills(records, addresses), [
    { name: 'p1', address: 'pal.example:8211' },
    { name: 'p2', address: 'pal.example:8211' },
    { name: 'm1', address: 'mc.example' },
  ]);
});

test('searches: dashboard text and game choice keywords', () => {
  const card = ['Mon-Paper', 'Paper • 1.21.4 • 4 Go RAM • max 20 joueurs', ''];
  for (const [q, hit] of [['', true], ['PAPER', true], ['paper', true], ['go ram', true], ['fabric', false], [undefined, true]]) {
    assert.equal(matchesQuery(card, q), hit, String(q));
  }
  const games = [
    ['minecraft java survie', 'Minecraft'], ['palworld survie pals créatures multijoueur', 'Palworld'],
    ['ark survival evolved dinosaures dinos steam survie pvp', 'ARK: Survival'],
    ['nextcloud drive cloud famille fichiers photos stockage', 'Drive'],
    [undefined, 'Terraria'], [undefined, 'Rust'], [undefined, 'Valheim'],
  ];
  const shownFor = (q) => games.filter(([k, n]) => gameSearchText(k, n).includes(q.toLowerCase())).map((g) => g[1]);
  assert.deepEqual(shownFor('DINO'), ['ARK: Survival']);
  assert.deepEqual(shownFor('survie'), ['Minecraft', 'Palworld', 'ARK: Survival']);
  assert.deepEqual(shownFor('drive'), ['Drive']);
  assert.deepEqual(shownFor('valheim'), ['Valheim']);
  assert.deepEqual(shownFor(' minecraft'), []);
});

test('library table: seven games, four available, complexity colours', () => {
  assert.deepEqual(libraryGames().map((g) => g.id), ['minecraft', 'palworld', 'ark', 'nextcloud', 'rust', 'valheim', 'terraria']);
  assert.deepEqual(libraryGames().filter((g) => g.available).map((g) => g.id), ['minecraft', 'palworld', 'ark', 'nextcloud']);
  assert.deepEqual(['green', 'amber', 'red', 'blue'].map(difficultyColor), ['#4ade80', '#fbbf24', '#f87171', '#7c5ff6']);
  for (const g of libraryGames().filter((x) => x.id !== 'nextcloud')) assert.match(g.players, /^\d+ \u2013 \d+\+?$/, g.id);
});
