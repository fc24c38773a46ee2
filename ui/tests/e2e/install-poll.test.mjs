// The dashboard's 2,000 ms install poll, driven by Playwright's clock while the test rewrites
// the records an install writes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { startZelvin, expectText, waitFor, shownToastClass } from './harness.mjs';

let z;
// Suivi and Echec install in the host as far as it knows; their records are the test's to write.
const hostArgs = ['--services-base', 'https://127.0.0.1:9', '--creating', 'Suivi', '--creating', 'Echec'];
before(async () => { z = await startZelvin({ hostArgs }); });
after(() => z?.close());

const installing = (name, game) => ({ name, game, status: 'installing', version: 'latest', ram: 20, max_players: 20 });
const listings = () => z.calls.filter((c) => c.cmd === 'list_servers').length;

// One poll tick: advances the page's clock by 2,000 ms and waits for the answer to its listing.
async function tick(page) {
  const before = listings();
  const answered = page.waitForResponse((r) => r.url().endsWith('/invoke') && JSON.parse(r.request().postData()).cmd === 'list_servers');
  await page.clock.runFor(2000);
  await waitFor(() => listings() > before, { what: 'the poll listing' });
  await answered;
}

function progressOf(page, name) {
  const card = page.locator('.server-card').filter({ has: page.getByText(name, { exact: true }) });
  return {
    card,
    msg: card.locator('.server-progress-msg'),
    pct: card.locator('.server-progress-pct'),
    width: () => card.locator('.server-progress-fill').evaluate((e) => e.style.width),
    badge: card.locator('.server-card-actions'),
  };
}

test('the poll moves the bar as install_progress.json changes and ends on success', async () => {
  z.seed('Suivi', { record: installing('Suivi', 'ark') });
  const page = await z.open({ clock: true });
  const p = progressOf(page, 'Suivi');
  await expectText(p.msg, "Démarrage de l'installation ARK: Survival Evolved...");
  assert.equal(await p.pct.textContent(), '0%');
  assert.equal(await p.width(), '0%');
  assert.equal((await p.badge.textContent()).trim(), '⟳ Installation...');
  assert.equal(await p.card.evaluate((e) => getComputedStyle(e).cursor), 'default');
  await p.card.click();
  assert.equal(await page.locator('#page-dashboard').getAttribute('class'), 'page active');

  for (const [step, msg] of [[15, 'Téléchargement de SteamCMD...'], [60, 'Installation du serveur <ARK>...']]) {
    z.progress('Suivi', step, msg);
    await tick(page);
    await expectText(p.pct, `${step}%`);
    assert.equal(await p.msg.textContent(), msg);
    assert.equal(await p.width(), `${step}%`);
  }

  // A tick whose listing fails changes nothing and the poll goes on.
  await page.route('**/invoke', (route) => (JSON.parse(route.request().postData()).cmd === 'list_servers'
    ? route.fulfill({ contentType: 'application/json', body: '{"ok":false,"error":"panne"}' })
    : route.continue()));
  z.seed('Suivi', { record: { ...installing('Suivi', 'ark'), status: 'offline' } });
  await tick(page);
  await page.evaluate(() => fetch('/index.html').then(() => null));
  assert.equal(await page.locator('#toast').getAttribute('class'), 'toast');
  assert.equal(await p.pct.textContent(), '60%');
  await page.unroute('**/invoke');

  await tick(page); // the poll went on after the failed listing
  await expectText(page.locator('#toast'), '✓ Installation terminée !');
  assert.equal(await shownToastClass(page), 'toast show toast-success');
  await expectText(p.badge, 'Hors ligne');
  assert.equal(await p.card.locator('.server-progress').count(), 0);
  // The poll has stopped: more time brings no listing.
  const count = listings();
  await page.clock.runFor(6000);
  await page.evaluate(() => fetch('/index.html').then(() => null));
  assert.equal(listings(), count);
});

test('an install that ends in "error" shows its error_msg, not the success toast', async () => {
  z.seed('Echec', { record: installing('Echec', 'palworld') });
  const page = await z.open({ clock: true });
  const p = progressOf(page, 'Echec');
  await expectText(p.msg, "Démarrage de l'installation Palworld...");
  z.progress('Echec', 30, 'Téléchargement...');
  await tick(page);
  await expectText(p.pct, '30%');

  const error = 'SteamCMD a échoué : <b>disque plein</b>';
  z.seed('Echec', { record: { ...installing('Echec', 'palworld'), status: 'error', error_msg: error } });
  await tick(page);
  await expectText(page.locator('#toast'), 'Erreur : ' + error);
  assert.equal(await shownToastClass(page), 'toast show toast-error');
  await expectText(p.badge, '⚠ Erreur');
  assert.equal(await p.card.locator('.server-error').textContent(), error);
  assert.equal(await page.locator('#dashboard-server-list b').count(), 0);
  assert.deepEqual(z.pageErrors, []);
});

test('an install that an earlier run left unfinished shows as failed, and can be deleted', async () => {
  z.seed('Reste', { record: installing('Reste', 'ark') });
  const page = await z.open({ clock: true });
  const p = progressOf(page, 'Reste');
  await expectText(p.badge, '⚠ Erreur');
  const interrupted = "Installation interrompue : Zelvin s'est arrêté avant la fin. Supprime ce serveur ou recrée-le.";
  assert.equal(await p.card.locator('.server-error').getAttribute('title'), interrupted);
  assert.equal(z.record('Reste').status, 'error');
  assert.equal(z.record('Reste').error_msg, interrupted);

  // The card opens after its confirmation, and the server can be deleted from its detail.
  const dialogs = [];
  page.once('dialog', (d) => { dialogs.push(d.message()); return d.accept(); });
  await p.card.click();
  await page.waitForSelector('#page-server-detail.active');
  assert.equal(dialogs.length, 1);
  assert.ok(dialogs[0].includes(interrupted), dialogs[0]);
  await page.click('#btn-delete-server');
  await page.click('#modal-confirm-delete .btn-danger');
  await waitFor(() => !existsSync(z.dir('Reste')), { what: 'the folder removed' });
  assert.deepEqual(z.pageErrors, []);
});
