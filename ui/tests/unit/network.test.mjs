import { test } from 'node:test';
import assert from 'node:assert/strict';
import { addressHint, networkGroups, playitDisplay, setupAnswerToast } from '../../src/screens/network.js';

test('agent status display, first matching row wins', () => {
  const cases = [
    [{}, 'stopped', 'playit non téléchargé', 'Il sera téléchargé automatiquement au premier démarrage.', true],
    [{ exe_present: true, running: true }, 'stopped', 'Compte non configuré', 'Suis le guide ci-dessous pour configurer playit une seule fois.', true],
    [{ exe_present: true, configured: true, running: true, tunnel_address: '' }, 'running', 'Agent actif', 'playit tourne en arrière-plan — tunnels actifs.', false],
    [{ exe_present: true, configured: true, running: true, tunnel_address: ' a.gl.joinmc.link ' }, 'running', 'Agent actif', 'playit tourne en arrière-plan — tunnels actifs. — a.gl.joinmc.link', false],
    [{ exe_present: true, configured: true, running: false }, 'stopped', 'Agent arrêté', "L'agent démarrera automatiquement au prochain lancement.", false],
    [null, 'stopped', 'playit non téléchargé', 'Il sera téléchargé automatiquement au premier démarrage.', true],
  ];
  for (const [status, state, title, sub, guide] of cases) {
    assert.deepEqual(playitDisplay(status), { state, title, sub, guide }, JSON.stringify(status));
  }
});

test('set-up answers: claim and first_time toast, started also refreshes, others say nothing', () => {
  assert.deepEqual(setupAnswerToast('claim:https://playit.gg/claim/abc'),
    { msg: 'playit ouvert — clique sur "Claim" dans ton navigateur pour créer ton compte', type: '', refresh: false });
  assert.deepEqual(setupAnswerToast('first_time'), { msg: 'playit ouvert — suis les étapes du guide', type: '', refresh: false });
  assert.deepEqual(setupAnswerToast('started'), { msg: 'Agent playit démarré !', type: 'success', refresh: true });
  for (const other of ['Started', 'ok', '', null, 42]) assert.equal(setupAnswerToast(other), null);
});

test('network page groups: one per game in order of first server, unknown games fall back', () => {
  const records = [{ name: 'a', game: 'palworld' }, { name: 'b' }, { name: 'c', game: 'palworld' }, { name: 'd', game: 'zork' }];
  const groups = networkGroups(records, { palworld: 'pal.ply.gg:1234', minecraft: 42 });
  assert.deepEqual(groups.map((g) => [g.game, g.count, g.address, g.meta.name, g.meta.port]), [
    ['palworld', 2, 'pal.ply.gg:1234', 'Palworld', '8211'],
    ['minecraft', 1, '', 'Minecraft Java Edition', '25565'],
    ['zork', 1, '', 'zork', '?'],
  ]);
  assert.equal(groups[2].meta.color, 'var(--purple-light)');
  assert.deepEqual(networkGroups([], {}), []);
});

test('missing-address hint by network mode and game', () => {
  assert.equal(addressHint({ game: 'ark' }), "Crée ton tunnel sur playit (port 7777) et colle l'adresse dans Options → Configuration système.");
  assert.equal(addressHint({ game: 'zork', network: 'playit' }), "Crée ton tunnel sur playit (port ?) et colle l'adresse dans Options → Configuration système.");
  assert.equal(addressHint({ network: 'port' }), "Tu as choisi l'ouverture de port manuelle — ton IP publique + le port de ton jeu doit être donnée à tes amis.");
});
