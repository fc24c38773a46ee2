import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  addressAppliedToast, addressHint, applyGlobalAddressToServers, networkGroups, playitDisplay, setupAnswerToast,
} from '../../src/screens/network.js';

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

test('"Appliquer à tous" writes the game\'s servers in turn, stops at the first failure and says where', async () => {
  const listing = [{ name: 'P1', game: 'palworld' }, { name: 'M1' }, { name: 'P2', game: 'palworld' }, { name: 'P3', game: 'palworld' }];
  const cases = [
    { fails: null, written: ['P1', 'P2', 'P3'], failure: null, toast: ['✓ Adresse enregistrée — 3 serveur(s) mis à jour', 'success'] },
    { fails: 'P2', written: ['P1'], failure: { server: 'P2', error: 'Erreur écriture meta: disque plein' },
      toast: ['Adresse enregistrée — 1 serveur(s) mis à jour, arrêt sur "P2" : Erreur écriture meta: disque plein', 'error'] },
    { fails: 'P1', written: [], failure: { server: 'P1', error: 'Erreur écriture meta: disque plein' },
      toast: ['Adresse enregistrée — 0 serveur(s) mis à jour, arrêt sur "P1" : Erreur écriture meta: disque plein', 'error'] },
    { fails: 'list_servers', written: [], failure: { server: null, error: 'Erreur lecture servers: accès refusé' },
      toast: ['Adresse enregistrée — aucun serveur mis à jour, liste des serveurs illisible : Erreur lecture servers: accès refusé', 'error'] },
  ];
  try {
    for (const c of cases) {
      const writes = [];
      globalThis.__ZELVIN__ = {
        core: {
          invoke: async (cmd, args) => {
            if (cmd === 'list_servers') {
              if (c.fails === 'list_servers') throw 'Erreur lecture servers: accès refusé';
              return listing;
            }
            assert.equal(cmd, 'update_server_meta');
            writes.push(args.name);
            if (args.name === c.fails) throw 'Erreur écriture meta: disque plein';
            assert.deepEqual(args.updates, { playit_address: 'pal.example.test' });
            return 'ok';
          },
        },
      };
      const applied = await applyGlobalAddressToServers('palworld', 'pal.example.test');
      assert.deepEqual(applied, { written: c.written, failure: c.failure }, String(c.fails));
      assert.deepEqual(writes, c.fails && c.fails !== 'list_servers' ? [...c.written, c.fails] : c.written, String(c.fails));
      const toast = addressAppliedToast(applied);
      assert.deepEqual([toast.msg, toast.type], c.toast);
    }
  } finally {
    delete globalThis.__ZELVIN__;
  }
});
