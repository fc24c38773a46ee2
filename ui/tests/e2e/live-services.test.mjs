// The Minecraft form against loopback stand-ins of the public services: live version lists,
// a hostile version text, an empty list, and a whole creation behind the modal.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { startZelvin, startTlsStandIn, makeTemp, expectText, waitFor, waitToast, shownToastClass } from './harness.mjs';

const HOSTILE = '<img src=x onerror="window.__pwned=1">';
const JAR = Buffer.from('PK stand-in server jar');

let z;
let tls;
let tlsDir;
// The jar's answer waits for this, whether the download asks before or after the release.
let releaseJar;
const jarReleased = new Promise((r) => { releaseJar = r; });

function services(base) {
  const routes = {
    '/mc/game/version_manifest_v2.json': {
      versions: [
        { id: '1.21.5', type: 'release', url: `${base}/v/1.21.5.json` },
        { id: '25w02a', type: 'snapshot', url: `${base}/v/25w02a.json` },
        { id: HOSTILE, type: 'release', url: `${base}/v/x.json` },
        { id: '1.21.4', type: 'release', url: `${base}/v/1.21.4.json` },
      ],
    },
    '/v/1.21.5.json': { downloads: { server: { url: `${base}/jar/server.jar`, sha1: createHash('sha1').update(JAR).digest('hex') } } },
    '/v3/projects/paper': { versions: {} },
    '/v2/versions/game': [{ version: '1.21.5', stable: true }, { version: '1.21.5-rc1', stable: false }, { version: '1.21.4', stable: true }],
    '/net/minecraftforge/forge/promotions_slim.json': { promos: { '1.12.2-latest': 'a', '1.20.1-latest': 'b', '1.20.1-recommended': 'c' } },
  };
  return (req, res) => {
    const path = req.url.split('?')[0];
    if (path === '/jar/server.jar') {
      // Held until the test has looked at the modal.
      jarReleased.then(() => res.end(JAR));
      return;
    }
    if (!(path in routes)) { res.statusCode = 404; res.end('{}'); return; }
    res.setHeader('Content-Type', 'application/json');
    res.end(JSON.stringify(routes[path]));
  };
}

before(async () => {
  tlsDir = makeTemp('zelvin-e2e-tls-');
  let base = '';
  tls = await startTlsStandIn(tlsDir, (req, res) => services(base)(req, res));
  base = tls.url;
  z = await startZelvin({ hostArgs: ['--services-base', tls.url, '--ca-bundle', tls.caFile] });
  // A Java 21 found through `where`, as on a machine where it is installed.
  z.stub('where', `[ "$1" = java ] && echo '${z.bin}/java.exe'; exit 0`);
  z.stub('java.exe', 'echo \'openjdk version "21.0.5" 2024-10-15\' >&2');
});
after(async () => {
  releaseJar();
  await z?.close();
  await tls?.close();
  rmSync(tlsDir, { recursive: true, force: true });
});

const options = (page) => page.$$eval('#config-version option', (os) => os.map((o) => [o.textContent, o.value]));
async function versionList(page) {
  await waitFor(async () => { const o = await options(page); return o.length === 0 || o[0][0] !== 'Chargement...'; }, { what: 'the version list' });
  return options(page);
}

test('each server type shows the live list of its service; a version text with markup stays text', async () => {
  const page = await z.open();
  await page.locator('.nav-item[data-page="new"]').click();
  await page.locator('.game-card[data-game="minecraft"]').click();
  assert.deepEqual(await versionList(page), [['1.21.5 (dernière)', '1.21.5'], [HOSTILE, HOSTILE], ['1.21.4', '1.21.4']]);
  assert.equal(await page.locator('#page-config img').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);

  const cases = [
    ['Fabric', [['1.21.5 (dernière)', '1.21.5'], ['1.21.4', '1.21.4']]],
    ['Forge', [['1.20.1 (dernière)', '1.20.1'], ['1.12.2', '1.12.2']]],
    ['Paper', []],
  ];
  for (const [type, list] of cases) {
    await page.locator('#server-type').selectOption(type);
    assert.deepEqual(await versionList(page), list, type);
  }
  // An empty list leaves the select empty; the configuration then carries 1.21.4.
  await page.locator('#config-server-name').fill('Vide');
  await page.locator('#btn-create-server').click();
  await waitFor(async () => (await z.sent()).some((c) => c.cmd === 'create_server'), { what: 'create_server' });
  const sent = (await z.sent()).find((c) => c.cmd === 'create_server').args.config;
  assert.equal(sent.version, '1.21.4');
  assert.equal(sent.server_type, 'Paper');
  await waitFor(() => z.record('Vide')?.status === 'error', { what: 'the failed Paper install' });
  assert.equal(z.record('Vide').version, '1.21.4');
});

test('a Minecraft creation that succeeds: modal at 20 %, then 100 %, then the dashboard 700 ms later', async () => {
  const page = await z.open({ clock: true });
  await page.locator('.nav-item[data-page="new"]').click();
  await page.locator('.game-card[data-game="minecraft"]').click();
  await versionList(page);
  assert.equal(await page.locator('#config-version').inputValue(), '1.21.5');
  await page.locator('#config-server-name').fill('Nouveau');
  await page.locator('#btn-create-server').click();

  const modal = page.locator('#modal-creating');
  await waitFor(() => modal.isVisible(), { what: 'the modal' });
  await waitFor(() => z.record('Nouveau')?.status === 'installing', { what: 'the first record' });
  assert.equal(await page.locator('#modal-creating-sub').textContent(), 'Téléchargement du serveur...');
  assert.equal(await page.locator('#modal-progress').evaluate((e) => e.style.width), '20%');
  releaseJar();

  await expectText(page.locator('#modal-creating-sub'), 'Serveur créé !');
  assert.equal(await page.locator('#modal-progress').evaluate((e) => e.style.width), '100%');
  assert.equal(await modal.isVisible(), true);
  await page.clock.runFor(699);
  assert.equal(await modal.isVisible(), true);
  await page.clock.runFor(1);
  assert.equal(await modal.isVisible(), false);
  await waitToast(page, 'Serveur "Nouveau" créé !');
  assert.equal(await shownToastClass(page), 'toast show toast-success');
  assert.equal(await page.locator('#page-dashboard').getAttribute('class'), 'page active');
  assert.equal(await page.locator('#config-server-name').inputValue(), '');
  assert.equal(await page.locator('#btn-create-server').isDisabled(), false);
  const card = page.locator('.server-card').filter({ has: page.getByText('Nouveau', { exact: true }) });
  await expectText(card.locator('.server-card-actions'), 'Hors ligne');
  assert.equal(await card.locator('.server-meta').textContent(), 'Vanilla • 1.21.5 • 4 Go RAM • max 20 joueurs');

  const record = z.record('Nouveau');
  assert.equal(record.status, 'offline');
  assert.deepEqual(readFileSync(join(z.dir('Nouveau'), 'server.jar')), JAR);
});
