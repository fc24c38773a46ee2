// The dashboard's 2,000 ms install poll, driven by Playwright's clock while the test rewrites
// the records an install writes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { startZelvin, expectText, waitFor, waitToast, shownToastClass, gate, count, answerCommands, TO_HOST } from './harness.mjs';

let z;
// These install in the host as far as it knows; their records are the test's to write.
const creating = ['Suivi', 'Echec', 'Lent', 'Refait', 'Long', 'Tard', 'Rate', 'Reussi', 'Panne', 'Fini', 'Premier', 'Second', 'Tot', 'Encore'];
const hostArgs = ['--services-base', 'https://127.0.0.1:9', ...creating.flatMap((name) => ['--creating', name])];
before(async () => { z = await startZelvin({ hostArgs }); });
after(() => z?.close());

const installing = (name, game) => ({ name, game, status: 'installing', version: 'latest', ram: 20, max_players: 20 });
// The listings the page has asked for, once every call under way has been answered.
const listings = async () => count(await z.answered(), 'list_servers');

// One poll tick: advances the page's clock by 2,000 ms and waits for the tick's calls, its
// listing and its progress reads, so that the next tick is not skipped.
async function tick(page) {
  const before = await listings();
  await page.clock.runFor(2000);
  assert.ok((await listings()) > before, 'the tick lists the servers');
}

// A dashboard load through the sidebar, waited for until its two listings have come back.
async function reload(page) {
  const before = await listings();
  await page.click('.nav-item[data-page="dashboard"]');
  await waitFor(async () => count(await z.sent(), 'list_servers') >= before + 2, { what: 'the load\'s listings' });
  await z.answered();
}

// The install of `name` ends without leaving a record of its progress.
function finish(name, game, status = 'offline') {
  z.seed(name, { record: { ...installing(name, game), status } });
  rmSync(join(z.dir(name), 'install_progress.json'), { force: true });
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
  assert.equal(await page.locator('#toast').getAttribute('class'), 'toast');
  assert.equal(await p.pct.textContent(), '60%');
  await page.unroute('**/invoke');

  await tick(page); // the poll went on after the failed listing
  await waitToast(page, '✓ Installation de "Suivi" terminée !');
  assert.equal(await shownToastClass(page), 'toast show toast-success');
  await expectText(p.badge, 'Hors ligne');
  assert.equal(await p.card.locator('.server-progress').count(), 0);
  // The poll has stopped: more time brings no listing.
  const listed = await listings();
  await page.clock.runFor(6000);
  assert.equal(await listings(), listed);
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
  await waitToast(page, 'Erreur d\'installation de "Echec" : ' + error);
  assert.equal(await shownToastClass(page), 'toast show toast-error');
  await expectText(p.badge, '⚠ Erreur');
  assert.equal(await p.card.locator('.server-error').textContent(), error);
  assert.equal(await page.locator('#dashboard-server-list b').count(), 0);
  assert.deepEqual(z.pageErrors, []);
});

test('two installs, the first failing while the second goes on: each toast names its server and its own result', async () => {
  z.seed('Rate', { record: installing('Rate', 'palworld') });
  z.seed('Reussi', { record: installing('Reussi', 'ark') });
  const page = await z.open({ clock: true });
  await expectText(progressOf(page, 'Reussi').msg, "Démarrage de l'installation ARK: Survival Evolved...");
  z.seed('Rate', { record: { ...installing('Rate', 'palworld'), status: 'error', error_msg: 'disque plein' } });
  await tick(page);
  await waitToast(page, 'Erreur d\'installation de "Rate" : disque plein');
  await tick(page);
  finish('Reussi', 'ark');
  await tick(page);
  await waitToast(page, '✓ Installation de "Reussi" terminée !');
  await z.answered();
  const toasts = await page.evaluate(() => window.__toasts.map((t) => t.text));
  assert.deepEqual(toasts, ['Erreur d\'installation de "Rate" : disque plein', '✓ Installation de "Reussi" terminée !']);
  rmSync(z.dir('Rate'), { recursive: true, force: true });
  rmSync(z.dir('Reussi'), { recursive: true, force: true });
});

test('a failure and a success that end in one tick: each toast in turn, the failure first and for its full time', async (t) => {
  z.seed('Fini', { record: installing('Fini', 'ark') });
  z.seed('Panne', { record: installing('Panne', 'palworld') });
  t.after(() => {
    rmSync(z.dir('Fini'), { recursive: true, force: true });
    rmSync(z.dir('Panne'), { recursive: true, force: true });
  });
  const page = await z.open({ clock: true });
  await expectText(progressOf(page, 'Fini').msg, "Démarrage de l'installation ARK: Survival Evolved...");
  await expectText(progressOf(page, 'Panne').msg, "Démarrage de l'installation Palworld...");
  finish('Fini', 'ark');
  z.seed('Panne', { record: { ...installing('Panne', 'palworld'), status: 'error', error_msg: 'disque plein' } });
  await tick(page);
  const failure = 'Erreur d\'installation de "Panne" : disque plein';
  assert.equal((await waitToast(page, failure)).cls, 'toast show toast-error');
  await expectText(progressOf(page, 'Fini').badge, 'Hors ligne'); // the end's reload has come back
  const shown = () => page.evaluate(() => window.__toasts.map((s) => s.text));
  const onScreen = () => page.$eval('#toast', (n) => [n.textContent, n.className]);
  await page.clock.runFor(3499);
  assert.deepEqual([await shown(), await onScreen()], [[failure], [failure, 'toast show toast-error']]);
  await page.clock.runFor(1);
  assert.equal((await waitToast(page, '✓ Installation de "Fini" terminée !')).cls, 'toast show toast-success');
  assert.deepEqual(await shown(), [failure, '✓ Installation de "Fini" terminée !']);
  await page.clock.runFor(3500);
  assert.equal(await page.$eval('#toast', (n) => n.className), 'toast');
});

test('an install that ends while another goes on: its card shows its end at that tick and opens; its progress is dropped', async (t) => {
  z.seed('Premier', { record: installing('Premier', 'ark') });
  z.seed('Second', { record: installing('Second', 'ark') });
  t.after(() => { finish('Premier', 'ark'); finish('Second', 'ark'); });
  const page = await z.open({ clock: true });
  const first = progressOf(page, 'Premier');
  const second = progressOf(page, 'Second');
  z.progress('Premier', 60, 'Installation du serveur ARK...');
  z.progress('Second', 20, 'Téléchargement ARK');
  await tick(page);
  await expectText(first.pct, '60%');

  finish('Premier', 'ark');
  await tick(page);
  await waitToast(page, '✓ Installation de "Premier" terminée !');
  await expectText(first.badge, 'Hors ligne');
  assert.equal(await first.card.locator('.server-progress').count(), 0);
  assert.equal(await first.card.getAttribute('class'), 'server-card');
  assert.equal(await second.pct.textContent(), '20%');

  // The poll goes on for the other install.
  z.progress('Second', 45, 'Téléchargement ARK');
  await tick(page);
  await expectText(second.pct, '45%');

  await first.card.click();
  await page.waitForSelector('#page-server-detail.active');
  assert.equal(await page.textContent('#server-page-title'), 'Premier');

  // Made again under its name while the other installs, it starts afresh.
  z.seed('Premier', { record: installing('Premier', 'ark') });
  await reload(page);
  await expectText(first.msg, "Démarrage de l'installation ARK: Survival Evolved...");
  assert.equal(await first.pct.textContent(), '0%');

  // The last install's end still brings the reload.
  finish('Premier', 'ark');
  finish('Second', 'ark');
  const before = await listings();
  await tick(page);
  await expectText(second.badge, 'Hors ligne');
  assert.equal(await listings(), before + 3, 'the tick and the reload list the servers');
});

test('a progress read that comes back after a load has built the card anew leaves the card as the load built it', async (t) => {
  z.seed('Tot', { record: installing('Tot', 'ark') });
  z.seed('Encore', { record: installing('Encore', 'ark') });
  t.after(() => { finish('Tot', 'ark'); finish('Encore', 'ark'); });
  const page = await z.open({ clock: true });
  const early = progressOf(page, 'Tot');
  const other = progressOf(page, 'Encore');
  await expectText(early.msg, "Démarrage de l'installation ARK: Survival Evolved...");
  z.progress('Encore', 20, 'Téléchargement ARK');
  // The tick's read of Tot answers only once that install has ended and a load has shown it.
  const held = gate();
  const asked = async () => (await z.sent()).filter((c) => c.cmd === 'get_install_progress' && c.args.name === 'Tot').length;
  const reads = await asked();
  t.after(await answerCommands(page, {
    get_install_progress: async ({ name }) => {
      if (name !== 'Tot') return TO_HOST;
      await held.opened;
      return { msg: 'Installation du serveur ARK...', step: 90, ts: 0 };
    },
  }));
  await page.clock.runFor(2000);
  await waitFor(async () => (await asked()) === reads + 1, { what: 'the read of Tot asked' });
  finish('Tot', 'ark');
  await page.click('.nav-item[data-page="dashboard"]');
  await expectText(early.badge, 'Hors ligne');
  held.open();
  await z.answered();
  assert.equal((await early.badge.textContent()).trim(), 'Hors ligne');
  assert.equal(await early.card.getAttribute('class'), 'server-card');
  await expectText(other.pct, '20%');
  // The poll goes on for the other install, and leaves the ended one as it is.
  z.progress('Encore', 45, 'Téléchargement ARK');
  await tick(page);
  await expectText(other.pct, '45%');
  assert.equal((await early.badge.textContent()).trim(), 'Hors ligne');
});

test('one tick at a time: a listing that does not come back holds the next ticks back', async (t) => {
  z.seed('Lent', { record: installing('Lent', 'ark') });
  t.after(() => finish('Lent', 'ark'));
  const page = await z.open({ clock: true });
  const p = progressOf(page, 'Lent');
  await expectText(p.msg, "Démarrage de l'installation ARK: Survival Evolved...");
  const held = gate();
  await page.route('**/invoke', async (route) => {
    if (JSON.parse(route.request().postData()).cmd === 'list_servers') await held.opened;
    await route.continue().catch(() => {});
  });
  const before = await listings();
  for (let i = 0; i < 5; i++) await page.clock.runFor(2000);
  // Only the held listing may be under way; a second tick would have sent its own.
  assert.equal(count(await z.answered({ held: 1 }), 'list_servers'), before + 1);

  // Once it has come back, the ticks go on as before.
  z.progress('Lent', 50, 'Téléchargement ARK');
  held.open();
  await page.unroute('**/invoke');
  await z.answered();
  await tick(page);
  await expectText(p.pct, '50%');
  finish('Lent', 'ark');
  await tick(page);
  await waitToast(page, '✓ Installation de "Lent" terminée !');
});

test('a load that ends the poll drops the cached progress: a server made again under its name starts afresh', async (t) => {
  z.seed('Refait', { record: installing('Refait', 'palworld') });
  t.after(() => finish('Refait', 'palworld'));
  const page = await z.open({ clock: true });
  const p = progressOf(page, 'Refait');
  z.progress('Refait', 40, 'Ancienne étape');
  await tick(page);
  await expectText(p.pct, '40%');

  // The install fails; the next load finds no install left and ends the poll on its own.
  finish('Refait', 'palworld', 'error');
  await reload(page);
  await expectText(p.badge, '⚠ Erreur');
  z.seed('Refait', { record: installing('Refait', 'palworld') });
  await reload(page);
  await expectText(p.msg, "Démarrage de l'installation Palworld...");
  assert.equal(await p.pct.textContent(), '0%');
  assert.equal(await p.width(), '0%');
});

test('during an install the bar lives across reloads and page changes', async (t) => {
  z.seed('Long', { record: installing('Long', 'ark') });
  t.after(() => { finish('Long', 'ark'); finish('Tard', 'palworld'); });
  const page = await z.open({ clock: true });
  const long = progressOf(page, 'Long');
  z.progress('Long', 30, 'Téléchargement ARK');
  await tick(page);
  await expectText(long.pct, '30%');
  await long.card.evaluate((e) => { e.dataset.kept = 'oui'; });

  // A server whose install began after the load: the tick keeps its progress, it has no card yet.
  z.seed('Tard', { record: installing('Tard', 'palworld') });
  z.progress('Tard', 12, 'Vérification des prérequis (VCRedist)...');
  const progressReads = async () => (await z.answered()).filter((c) => c.cmd === 'get_install_progress' && c.args.name === 'Tard').length;
  const read = await progressReads();
  await tick(page);
  assert.equal(await progressReads(), read + 1, 'the tick reads the progress of Tard');
  await reload(page);
  // The installing card is the same element with its bar; the new card starts from the tick's progress.
  assert.equal(await long.card.getAttribute('data-kept'), 'oui');
  assert.equal(await long.pct.textContent(), '30%');
  assert.equal(await long.width(), '30%');
  const late = progressOf(page, 'Tard');
  await expectText(late.msg, 'Vérification des prérequis (VCRedist)...');
  assert.equal(await late.pct.textContent(), '12%');
  assert.equal(await late.width(), '12%');

  // On another page the poll goes on, and its end reloads no hidden dashboard.
  await page.click('.nav-item[data-page="library"]');
  z.progress('Long', 55, 'Téléchargement ARK');
  await tick(page);
  await expectText(long.pct, '55%');
  finish('Long', 'ark');
  finish('Tard', 'palworld');
  const before = await listings();
  await tick(page);
  // Both ended in that tick: each toast in turn, in the listing's order.
  await waitToast(page, '✓ Installation de "Long" terminée !');
  await page.clock.runFor(3500);
  await waitToast(page, '✓ Installation de "Tard" terminée !');
  assert.equal(await listings(), before + 1);
  assert.equal(await page.locator('#page-library').getAttribute('class'), 'page active');
  await page.clock.runFor(4000);
  assert.equal(await listings(), before + 1);
  // Back on the dashboard, its own load shows the ended installs.
  await reload(page);
  await expectText(long.badge, 'Hors ligne');
  await expectText(late.badge, 'Hors ligne');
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
