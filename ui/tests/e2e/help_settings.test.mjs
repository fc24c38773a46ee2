// Help search, and the settings page's nickname and debug flag (the web view's local storage).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startZelvin, waitFor } from './harness.mjs';
import { FAKE_CMD, ECHO_SERVER, textOf, waitToast, openDetail, backToDashboard } from './detail_support.mjs';

let z;
let page;

before(async () => {
  z = await startZelvin({
    servers: { Pal: { record: { name: 'Pal', game: 'palworld', status: 'offline' }, files: { 'start.bat': ECHO_SERVER } } },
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

// The help articles as [id, shown, open].
const articles = () => page.$$eval('#help-list .help-item', (ns) => ns.map((n) => [n.id, n.style.display !== 'none', n.open]));
const shownIds = async () => (await articles()).filter((a) => a[1]).map((a) => a[0]);
const emptyShown = () => page.$eval('#help-empty', (n) => n.style.display !== 'none');

async function search(text) {
  await page.fill('#help-search', text);
}

test('help search matches any part of the articles\' text, case aside, accents kept', async () => {
  await page.click('.nav-item[data-page="help"]');
  const all = (await articles()).map((a) => a[0]);
  assert.equal(all.length, 10);
  assert.deepEqual(await articles(), all.map((id) => [id, true, false]));

  await search('port');
  const port = await shownIds();
  assert.ok(port.includes('help-port') && port.includes('help-minecraft'), port.join());
  assert.ok((await articles()).every(([, shown, open]) => shown === open));
  await search('PORT');
  assert.deepEqual(await shownIds(), port);

  await search('25565');
  assert.deepEqual(await shownIds(), ['help-playit', 'help-port']);
  assert.equal(await emptyShown(), false);

  await search('demarrage');
  assert.deepEqual(await shownIds(), []);
  assert.equal(await emptyShown(), true);
  assert.equal(await textOf(page, '#help-empty .empty-title'), 'Aucun résultat');

  await search('');
  assert.deepEqual(await articles(), all.map((id) => [id, true, false]));
  assert.equal(await emptyShown(), false);

  // Showing the page again empties the search and closes everything.
  await search('ram');
  await page.click('.nav-item[data-page="settings"]');
  await page.click('.nav-item[data-page="help"]');
  assert.equal(await page.inputValue('#help-search'), '');
  assert.deepEqual(await articles(), all.map((id) => [id, true, false]));
});

const storage = (key) => page.evaluate((k) => localStorage.getItem(k), key);

test('the nickname is stored trimmed and shown in the user card, also after a reload', async () => {
  await page.click('.nav-item[data-page="settings"]');
  assert.equal(await page.inputValue('#settings-username'), '');
  assert.equal(await textOf(page, '#user-display-name'), 'Utilisateur');
  assert.equal(await textOf(page, '#user-avatar-letter'), 'Z');

  await page.fill('#settings-username', '   ');
  await page.click('#page-settings .btn-primary');
  await waitToast(page, 'Saisis un pseudo.');
  assert.equal(await storage('zelvin_username'), null);

  await page.fill('#settings-username', '  élodie ');
  await page.click('#page-settings .btn-primary');
  await waitToast(page, 'Sauvegardé !');
  assert.equal(await storage('zelvin_username'), 'élodie');
  assert.equal(await textOf(page, '#user-display-name'), 'élodie');
  assert.equal(await textOf(page, '#user-avatar-letter'), 'É');

  await page.reload();
  await waitFor(async () => (await textOf(page, '#user-display-name')) === 'élodie', { what: 'stored nickname shown' });
  assert.equal(await textOf(page, '#user-avatar-letter'), 'É');
  await page.click('.nav-item[data-page="settings"]');
  assert.equal(await page.inputValue('#settings-username'), 'élodie');
});

test('the debug flag is stored as "true"/"false", read exactly, and sent with a start', async () => {
  const flag = () => page.isChecked('#toggle-show-cmd');
  await page.click('.nav-item[data-page="settings"]');
  assert.equal(await flag(), false);

  await page.click('label.toggle:has(#toggle-show-cmd)');
  await waitToast(page, 'Mode debug activé — les CMD seront visibles');
  assert.equal(await storage('zelvin_show_cmd'), 'true');

  await page.click('.nav-item[data-page="dashboard"]');
  await openDetail(page, 'Pal');
  await page.click('#btn-start-server');
  await waitFor(async () => (await z.sent()).some((c) => c.cmd === 'start_server'), { what: 'start sent' });
  assert.equal((await z.sent()).find((c) => c.cmd === 'start_server').args.showCmd, true);
  // With the flag on the server runs in a console of its own: cmd /K.
  await waitFor(() => {
    try {
      return readFileSync(join(z.dir('Pal'), '.cmd_args'), 'utf8') === '/K\ncall\n.\\start.bat\n';
    } catch {
      return false;
    }
  }, { what: 'cmd /K' });
  await backToDashboard(page);

  await page.click('.nav-item[data-page="settings"]');
  assert.equal(await flag(), true);
  await page.click('label.toggle:has(#toggle-show-cmd)');
  await waitToast(page, 'Mode normal — CMD cachés');
  assert.equal(await storage('zelvin_show_cmd'), 'false');

  for (const text of ['TRUE', '1']) {
    await page.evaluate((t) => localStorage.setItem('zelvin_show_cmd', t), text);
    await page.click('.nav-item[data-page="help"]');
    await page.click('.nav-item[data-page="settings"]');
    assert.equal(await flag(), false, text);
  }
  assert.equal(z.pageErrors.length, 0, z.pageErrors.join('\n'));
});
