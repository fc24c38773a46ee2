// The page frame against the real dispatcher: sections, toast, creation modal, error texts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startZelvin, expectText, waitFor, waitToast, shownToastClass, DEAD_SERVICES } from './harness.mjs';

let z;
let gate;

before(async () => {
  z = await startZelvin({ hostArgs: ['--services-base', DEAD_SERVICES] });
  gate = join(z.base, 'gate');
  // Java detection asks `reg` first: held here until the test opens the gate (or its temp
  // folder is gone), the Minecraft creation waits behind its modal.
  z.stub('reg', `while [ ! -f '${gate}' ] && [ -d '${z.base}' ]; do sleep 0.05; done; exit 1`);
});
after(() => z?.close());

const activeSections = (page) => page.$$eval('.page.active', (els) => els.map((e) => e.id));
const activeItems = (page) => page.$$eval('.nav-item.active', (els) => els.map((e) => e.dataset.page));

test('each sidebar item shows its own section alone and marks itself', async () => {
  const page = await z.open();
  assert.deepEqual(await activeSections(page), ['page-dashboard']);
  assert.deepEqual(await activeItems(page), ['dashboard']);
  const items = [
    ['library', 'Bibliothèque'], ['new', 'Nouveau serveur'], ['network', 'Réseau'],
    ['friends', 'Partage / Amis'], ['help', 'Aide & Tutoriels'], ['settings', 'Paramètres'],
    ['dashboard', 'Dashboard'],
  ];
  for (const [key, label] of items) {
    const item = page.locator(`.nav-item[data-page="${key}"]`);
    assert.equal((await item.innerText()).trim(), label);
    await item.click();
    assert.deepEqual(await activeSections(page), [`page-${key}`], key);
    assert.deepEqual(await activeItems(page), [key], key);
    assert.equal(await page.locator(`#page-${key} .page-title`).isVisible(), true, key);
    assert.equal(await page.locator('.page:visible').count(), 1, key);
  }
  // The form and the detail mark no item; a name without a section empties the main area.
  await page.evaluate(() => import('/main.js').then((m) => m.navTo('config')));
  assert.deepEqual(await activeSections(page), ['page-config']);
  assert.deepEqual(await activeItems(page), []);
  await page.evaluate(() => import('/main.js').then((m) => m.navTo('nowhere')));
  assert.deepEqual(await activeSections(page), []);
  assert.equal(await page.locator('.page:visible').count(), 0);
  // The dashboard's "Nouveau serveur" button leads to the game choice.
  await page.evaluate(() => import('/main.js').then((m) => m.navTo('dashboard')));
  await page.locator('#page-dashboard .topbar-actions .btn-primary').click();
  assert.deepEqual(await activeSections(page), ['page-new']);
  assert.deepEqual(z.pageErrors, []);
});

test('a new toast replaces the shown one at once and gets its own 3,500 ms; its text is text', async () => {
  const page = await z.open({ clock: true });
  const toast = page.locator('#toast');
  assert.equal(await toast.getAttribute('class'), 'toast');
  await page.evaluate(() => import('/main.js').then((m) => m.showToast('Premier', 'success')));
  assert.equal(await toast.textContent(), 'Premier');
  assert.equal(await toast.getAttribute('class'), 'toast show toast-success');
  await page.clock.runFor(2000);
  await page.evaluate(() => import('/main.js').then((m) => m.showToast('<b>Deuxième</b> & co', 'error')));
  assert.equal(await toast.textContent(), '<b>Deuxième</b> & co');
  assert.equal(await toast.locator('b').count(), 0);
  assert.equal(await toast.getAttribute('class'), 'toast show toast-error');
  await page.clock.runFor(1600); // past the first toast's 3,500 ms: its timer hides nothing
  assert.equal(await toast.getAttribute('class'), 'toast show toast-error');
  await page.clock.runFor(1900); // 3,500 ms after the second
  assert.equal(await toast.getAttribute('class'), 'toast');
  await page.evaluate(() => import('/main.js').then((m) => m.showToast('Neutre', '')));
  assert.equal(await toast.getAttribute('class'), 'toast show');
});

test('the creation modal covers the page while create_server runs; its failure shows "Erreur : " and the native text', async () => {
  const page = await z.open();
  const modal = page.locator('#modal-creating');
  assert.equal(await modal.isVisible(), false);
  assert.equal(await page.locator('#modal-creating-title').textContent(), 'Création en cours...');
  assert.equal(await page.locator('#modal-creating-sub').textContent(), 'Initialisation...');

  await page.locator('.nav-item[data-page="new"]').click();
  await page.locator('.game-card[data-game="minecraft"]').click();
  await page.locator('#config-server-name').fill('Modale');
  await page.locator('#btn-create-server').click();

  await waitFor(() => modal.isVisible(), { what: 'the creation modal' });
  assert.equal(await modal.evaluate((e) => getComputedStyle(e).display), 'flex');
  assert.equal(await page.locator('#modal-creating-title').textContent(), 'Création du serveur Minecraft');
  assert.equal(await page.locator('#modal-creating-sub').textContent(), 'Téléchargement du serveur...');
  assert.equal(await page.locator('#modal-progress').evaluate((e) => e.style.width), '20%');
  // It takes every click: what lies under the sidebar's items is the overlay.
  const hit = await page.evaluate(() => {
    const r = document.querySelector('.nav-item[data-page="help"]').getBoundingClientRect();
    return document.elementFromPoint(r.x + 5, r.y + 5).closest('#modal-creating') !== null;
  });
  assert.equal(hit, true);
  assert.equal(await page.locator('#btn-create-server').isDisabled(), true);

  writeFileSync(gate, '');
  await waitFor(async () => !(await modal.isVisible()), { what: 'the modal to close' });
  const record = await waitFor(() => { const r = z.record('Modale'); return r && r.status === 'error' && r; });
  assert.ok(record.error_msg.length > 0);
  await waitToast(page, 'Erreur : ' + record.error_msg);
  assert.equal(await shownToastClass(page), 'toast show toast-error');
  // The form keeps its contents and can be sent again.
  assert.deepEqual(await activeSections(page), ['page-config']);
  assert.equal(await page.locator('#config-server-name').inputValue(), 'Modale');
  assert.equal(await page.locator('#btn-create-server').isDisabled(), false);
  assert.ok(existsSync(z.dir('Modale')));
});

test('the shell rejects an unknown command and ill-typed arguments with its own text', async () => {
  const page = await z.open();
  const outcome = (cmd, args) => page.evaluate(([c, a]) => window.__ZELVIN__.core.invoke(c, a).then(
    (value) => ({ value }), (error) => ({ error })), [cmd, args]);
  assert.deepEqual(await outcome('no_such_command', {}), { error: 'Command no_such_command not found' });
  const missing = await outcome('get_install_progress', {});
  assert.equal(typeof missing.error, 'string');
  assert.match(missing.error, /^invalid args `name` for command `get_install_progress`: /);
  const wrongType = await outcome('get_install_progress', { name: 5 });
  assert.match(wrongType.error, /^invalid args `name` for command `get_install_progress`: /);
  assert.deepEqual(await outcome('get_install_progress', { name: 'Personne' }), { value: null });
});

test('the layout follows the two width breakpoints', async () => {
  const cases = [
    // width, sidebar width, stat columns, item labels shown
    [1200, 216, 2, true],
    [1201, 216, 3, true],
    [901, 216, 2, true],
    [900, 52, 1, false],
  ];
  for (const [width, sidebar, columns, labels] of cases) {
    const page = await z.open({ viewport: { width, height: 760 } });
    const box = await page.locator('.sidebar').boundingBox();
    assert.equal(Math.round(box.width), sidebar, `sidebar at ${width}`);
    const cols = await page.locator('.stats-row').evaluate((e) => getComputedStyle(e).gridTemplateColumns.split(' ').length);
    assert.equal(cols, columns, `stat columns at ${width}`);
    assert.equal(await page.locator('.nav-item[data-page="library"] .nav-label').isVisible(), labels, `labels at ${width}`);
    // The document itself never scrolls.
    assert.equal(await page.evaluate(() => document.scrollingElement.scrollHeight <= window.innerHeight), true);
  }
});

test('the user card shows a stored nickname and its initial', async () => {
  const page = await z.open();
  assert.equal(await page.locator('#user-display-name').textContent(), 'Utilisateur');
  assert.equal(await page.locator('#user-avatar-letter').textContent(), 'Z');
  await page.evaluate(() => localStorage.setItem('zelvin_username', 'élodie'));
  await page.reload();
  await expectText(page.locator('#user-display-name'), 'élodie');
  assert.equal(await page.locator('#user-avatar-letter').textContent(), 'É');
});
