// Deleting from the detail page, and opening a server whose install failed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, rmSync } from 'node:fs';
import { startZelvin, waitFor, count, answerCommands, gate, TO_HOST } from './harness.mjs';
import {
  FAKE_CMD, ECHO_SERVER, advanceUntil, hasLine, textOf, waitToast, waitLine, openDetail, backToDashboard,
} from './detail_support.mjs';

let z;
let page;

before(async () => {
  z = await startZelvin({
    servers: {
      Pal: { record: { name: 'Pal', game: 'palworld', status: 'offline', network: 'port' }, files: { 'start.bat': ECHO_SERVER } },
      Casse: { record: { name: 'Casse', game: 'minecraft', status: 'error', error_msg: 'Téléchargement <b>interrompu</b>' } },
      Muet: { record: { name: 'Muet', game: 'minecraft', status: 'error' } },
      Fantome: { record: { name: 'Fantome', game: 'minecraft', status: 'offline' } },
      Repris: { record: { name: 'Repris', game: 'minecraft', status: 'offline' } },
      Parti: { record: { name: 'Parti', game: 'minecraft', status: 'offline' } },
      Voisin: { record: { name: 'Voisin', game: 'minecraft', status: 'offline' } },
      Efface: { record: { name: 'Efface', game: 'minecraft', status: 'offline' } },
    },
    stubs: { cmd: FAKE_CMD },
  });
  page = await z.open({ clock: true });
});

after(async () => {
  if (z) {
    await z.invoke('stop_server', { name: 'Pal' }).catch(() => {});
    await z.close();
  }
});

const overlayShown = () => page.$eval('#modal-confirm-delete', (n) => n.style.display === 'flex');

test('a running server is deleted after its confirmation, and only then', async () => {
  await openDetail(page, 'Pal');
  await page.click('#btn-start-server');
  await waitLine(page, 'Mode : ouverture de port manuelle (port 8211).', 'system');
  await advanceUntil(page, 2500, () => hasLine(page, 'Server is ready'), { what: 'server output' });

  await page.click('#btn-delete-server');
  assert.equal(await overlayShown(), true);
  assert.equal(await textOf(page, '#confirm-delete-name'), 'Pal');
  await page.click('#modal-confirm-delete .btn-secondary');
  assert.equal(await overlayShown(), false);
  assert.equal(count(await z.answered(), 'delete_server'), 0);

  await page.click('#btn-delete-server');
  await page.click('#modal-confirm-delete .btn-danger');
  assert.equal(await overlayShown(), false);
  await waitToast(page, 'Serveur supprimé.');
  await page.waitForSelector('#page-dashboard.active');
  assert.equal(existsSync(z.dir('Pal')), false);
  await waitFor(async () => (await page.$('.server-card[data-server-name="Pal"]')) === null, { what: 'card gone' });
  const asked = count(await z.answered(), 'get_server_logs');
  await page.clock.runFor(7500);
  assert.equal(count(await z.answered(), 'get_server_logs'), asked);
  assert.equal((await z.invoke('list_servers')).value.some((s) => s.name === 'Pal'), false);
});

for (const [name, shown] of [['Casse', 'Téléchargement <b>interrompu</b>'], ['Muet', 'Erreur inconnue']]) {
  test(`a server in error (${name}) opens only once its native confirmation is accepted`, async () => {
    const expected = `Ce serveur a rencontré une erreur lors de l'installation :\n\n${shown}\n\nVoulez-vous l'ouvrir quand même pour le supprimer ?`;
    const dialogs = [];
    const answer = (accept) => page.once('dialog', (d) => {
      dialogs.push([d.type(), d.message()]);
      return accept ? d.accept() : d.dismiss();
    });

    answer(false);
    await page.click(`.server-card[data-server-name="${name}"]`);
    await waitFor(() => dialogs.length === 1, { what: 'first dialog' });
    assert.equal(await page.$eval('#page-dashboard', (n) => n.classList.contains('active')), true);

    answer(true);
    await openDetail(page, name);
    assert.deepEqual(dialogs, [['confirm', expected], ['confirm', expected]]);
    assert.equal(await textOf(page, '#server-page-badge'), 'Hors ligne');

    await page.click('#btn-delete-server');
    await page.click('#modal-confirm-delete .btn-danger');
    await waitToast(page, 'Serveur supprimé.');
    await page.waitForSelector('#page-dashboard.active');
    assert.equal(existsSync(z.dir(name)), false);
  });
}

// [deleted server, server whose detail is opened while the deletion runs, whether the user is
// back on the dashboard before its end, the section shown at its end]
const REOPENED = [
  ['Repris', 'Repris', false, '#page-dashboard'],
  ['Parti', 'Voisin', false, '#page-server-detail'],
  ['Efface', 'Voisin', true, '#page-dashboard'],
];
for (const [deleted, opened, back, shownAtEnd] of REOPENED) {
  test(`a deletion of ${deleted} that ends after the detail of ${opened} was opened${back ? ' and left' : ''}`, async (t) => {
    const held = gate();
    t.after(await answerCommands(page, { delete_server: async () => { await held.opened; return TO_HOST; } }));
    await openDetail(page, deleted);
    await page.click('#btn-delete-server');
    await page.click('#modal-confirm-delete .btn-danger');
    await backToDashboard(page);
    await openDetail(page, opened);
    if (back) await backToDashboard(page);
    await z.answered({ held: 1 });
    held.open();
    await waitToast(page, 'Serveur supprimé.');
    await page.waitForSelector(`${shownAtEnd}.active`);
    await z.answered();
    if (shownAtEnd === '#page-server-detail') assert.equal(await textOf(page, '#server-page-title'), opened);
    else assert.equal(await page.locator(`.server-card[data-server-name="${deleted}"]`).count(), 0);
    assert.equal(existsSync(z.dir(deleted)), false);
  });
}

test('a failed deletion shows the native text and leaves the detail open', async () => {
  await openDetail(page, 'Fantome');
  rmSync(z.dir('Fantome'), { recursive: true });
  await page.click('#btn-delete-server');
  await page.click('#modal-confirm-delete .btn-danger');
  await waitToast(page, 'Erreur : Serveur "Fantome" introuvable.');
  assert.equal(await page.$eval('#page-server-detail', (n) => n.classList.contains('active')), true);
  assert.equal(await textOf(page, '#server-page-title'), 'Fantome');
  assert.equal(z.pageErrors.length, 0, z.pageErrors.join('\n'));
});
