// The game library, the game choice with its search, and the form each game card opens.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startZelvin } from './harness.mjs';

let z;
before(async () => { z = await startZelvin({ hostArgs: ['--services-base', 'https://127.0.0.1:9'] }); });
after(() => z?.close());

const shownGames = (page) => page.$$eval('#games-grid .game-card',
  (cards) => cards.filter((c) => getComputedStyle(c).display !== 'none').map((c) => c.dataset.game));

test('the library shows the seven games; a create button leads to the game choice with its search emptied', async () => {
  const page = await z.open();
  await page.locator('.nav-item[data-page="library"]').click();
  const cards = page.locator('#library-grid .library-card');
  assert.equal(await cards.count(), 7);
  const expected = [
    ['Minecraft Java Edition', 'Disponible', 'Créer un serveur Minecraft Java Edition'],
    ['Palworld', 'Disponible', 'Créer un serveur Palworld'],
    ['ARK: Survival Evolved', 'Disponible', 'Créer un serveur ARK: Survival Evolved'],
    ['Drive', 'Disponible', 'Créer un serveur Drive'],
    ['Rust', 'Bientôt', 'Bientôt disponible'],
    ['Valheim', 'Bientôt', 'Bientôt disponible'],
    ['Terraria', 'Bientôt', 'Bientôt disponible'],
  ];
  for (const [i, [name, badge, button]] of expected.entries()) {
    const card = cards.nth(i);
    assert.equal(await card.locator('.lib-name').textContent(), name);
    assert.equal(await card.locator('.lib-badge').textContent(), badge);
    assert.equal((await card.locator('.lib-btn').textContent()).trim(), button);
    assert.equal(await card.locator('.lib-btn').isDisabled(), badge === 'Bientôt', name);
    assert.equal(await card.evaluate((e) => e.classList.contains('library-card-soon')), badge === 'Bientôt', name);
  }
  const specs = await cards.nth(0).locator('.lib-spec').allTextContents();
  assert.deepEqual(specs, ['Joueurs1 – 100+', 'RAM minimum2 Go', 'RAM recommandée4 Go', 'ComplexitéFacile']);

  // A typed search is emptied by the way back to the game choice.
  await page.locator('.nav-item[data-page="new"]').click();
  await page.locator('#game-search').fill('dino');
  assert.deepEqual(await shownGames(page), ['ark']);
  await page.locator('.nav-item[data-page="library"]').click();
  await cards.nth(3).locator('.lib-btn').click();
  assert.equal(await page.locator('#page-new').getAttribute('class'), 'page active');
  assert.equal(await page.locator('#game-search').inputValue(), '');
  assert.equal((await shownGames(page)).length, 7);
});

test('the game search filters the seven cards by keywords and name', async () => {
  const page = await z.open();
  await page.locator('.nav-item[data-page="new"]').click();
  const cases = [
    ['DINO', ['ark']],
    ['survie', ['minecraft', 'palworld', 'ark']],
    ['drive', ['nextcloud']],
    ['valheim', ['valheim']],
    ['ark: surv', ['ark']],
    [' minecraft', []],
    ['', ['minecraft', 'palworld', 'ark', 'nextcloud', 'terraria', 'rust', 'valheim']],
  ];
  for (const [query, games] of cases) {
    await page.locator('#game-search').fill(query);
    assert.deepEqual(await shownGames(page), games, `query ${JSON.stringify(query)}`);
  }
  // A coming-soon card does nothing when clicked.
  await page.locator('.game-card[data-game="valheim"]').click();
  assert.equal(await page.locator('#page-new').getAttribute('class'), 'page active');
});

test('each creatable game card opens its form with its title, sections and sliders', async () => {
  const page = await z.open();
  const markers = { minecraft: 'data-mc-only', palworld: 'data-pw-only', ark: 'data-ark-only', nextcloud: 'data-nc-only' };
  const cases = [
    // game, title, RAM min/max/value, RAM labels, players max/value
    ['palworld', 'Palworld', ['4', '32', '16'], ['4 Go', '32 Go'], ['32', '16']],
    ['minecraft', 'Minecraft', ['1', '16', '4'], ['1 Go', '16 Go'], ['100', '20']],
    ['nextcloud', 'Drive', ['2', '16', '4'], ['2 Go', '16 Go'], ['50', '10']],
    ['ark', 'ARK: Survival', ['8', '64', '20'], ['8 Go', '64 Go'], ['70', '20']],
  ];
  for (const [game, title, ram, ramLabels, players] of cases) {
    await page.locator('.nav-item[data-page="new"]').click();
    await page.locator(`.game-card[data-game="${game}"]`).click();
    assert.equal(await page.locator('#page-config').getAttribute('class'), 'page active', game);
    assert.equal(await page.locator('.nav-item.active').count(), 0);
    assert.equal(await page.locator('#config-game-title').textContent(), title);
    assert.equal(await page.locator('#config-current-game').inputValue(), game);
    for (const [other, marker] of Object.entries(markers)) {
      const shown = await page.$$eval(`[${marker}]`, (els) => els.map((e) => e.offsetParent !== null));
      assert.ok(shown.length > 0);
      assert.ok(shown.every((s) => s === (other === game)), `${marker} in the ${game} form`);
    }
    const slider = (id) => page.locator(id).evaluate((e) => [e.min, e.max, e.value]);
    assert.deepEqual(await slider('#ram-slider'), ram, game);
    assert.equal(await page.locator('#ram-val').textContent(), ram[2]);
    assert.deepEqual([await page.locator('#ram-min-label').textContent(), await page.locator('#ram-max-label').textContent()], ramLabels);
    assert.deepEqual((await slider('#players-slider')).slice(1), players, game);
    assert.equal(await page.locator('#players-max-label').textContent(), players[0]);
    assert.equal(await page.locator('#players-val').textContent(), players[1]);
    // Moving a slider writes its value at once.
    await page.locator('#ram-slider').fill(ram[1]);
    assert.equal(await page.locator('#ram-val').textContent(), ram[1]);
    // Passwords are never shown: every password control is masked and no placeholder holds one.
    const placeholders = await page.$$eval('input', (els) => els.map((e) => e.placeholder).join('\n'));
    assert.ok(!placeholders.includes('TrivonKalex590') && !placeholders.includes('MervaxQuil847'));
    assert.equal(await page.getByText('TrivonKalex590').count(), 0);
    // The back button returns to the game choice.
    await page.locator('#page-config .btn-back').click();
    assert.equal(await page.locator('#page-new').getAttribute('class'), 'page active');
  }
  const types = await page.$$eval('#pw-admin-password, #ark-admin-password, #ark-rcon-password, #nc-admin-password, #config-rcon-password',
    (els) => els.map((e) => e.type));
  assert.deepEqual(types, ['password', 'password', 'password', 'password', 'password']);
});
