import { test } from 'node:test';
import assert from 'node:assert/strict';
import { screens } from '../../src/navigation.js';
import * as startup from '../../src/main.js';

test('start-up connects every entry the screens call one another through', () => {
  for (const [name, entry] of Object.entries(screens)) assert.equal(typeof entry, 'function', name);
  // What the page's tests call through import('/main.js').
  assert.deepEqual(Object.keys(startup).sort(), ['navTo', 'showToast']);
});
