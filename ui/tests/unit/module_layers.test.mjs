// The page's modules follow its layering, as include_layers checks the native side:
//   shared modules (ui/src/*.js, ui/src/games/)  import only shared modules;
//   a screen (ui/src/screens/NAME.js or ui/src/screens/NAME/)  imports shared modules and
//     its own files, never another screen: screens reach one another through navigation's
//     `screens`, which start-up connects;
//   start-up (ui/src/main.js)  may import anything, and nothing imports it.
// And no module, nor style sheet (ui/styles/), passes 400 lines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, posix } from 'node:path';
import { fileURLToPath } from 'node:url';

const srcDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'src');
const stylesDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'styles');
const MAX_LINES = 400;

// Every file under dir whose name ends with `ext`: path relative to dir (with /) → text.
function readTree(dir, ext = '.js', prefix = '') {
  const files = {};
  for (const entry of readdirSync(join(dir, prefix), { withFileTypes: true })) {
    const rel = prefix ? `${prefix}/${entry.name}` : entry.name;
    if (entry.isDirectory()) Object.assign(files, readTree(dir, ext, rel));
    else if (entry.name.endsWith(ext)) files[rel] = readFileSync(join(dir, rel), 'utf8');
  }
  return files;
}

function lineCount(text) {
  return text.split('\n').length - (text.endsWith('\n') ? 1 : 0);
}

// The specifiers a module imports, statically, re-exports or imports dynamically (comment
// lines aside).
function importsOf(source) {
  const text = source.replace(/^\s*\/\/.*$/gm, '');
  const found = [];
  const patterns = [
    /^\s*(?:import|export)\b[^'"`;]*?\bfrom\s*['"]([^'"]+)['"]/gm,
    /^\s*import\s*['"]([^'"]+)['"]/gm,
    /\bimport\s*\(\s*['"]([^'"]+)['"]\s*\)/g,
  ];
  for (const pattern of patterns) for (const m of text.matchAll(pattern)) found.push(m[1]);
  return found;
}

// 'start-up', 'shared', or the screen's name.
function layerOf(path) {
  if (path === 'main.js') return 'start-up';
  const m = /^screens\/([^/]+?)(?:\.js$|\/)/.exec(path);
  return m ? `screen ${m[1]}` : 'shared';
}

// One text per broken rule, for a tree given as path → text.
export function layeringViolations(files) {
  const violations = [];
  for (const [path, text] of Object.entries(files)) {
    const lines = lineCount(text);
    if (lines > MAX_LINES) violations.push(`${path}: ${lines} lines (at most ${MAX_LINES})`);
    const from = layerOf(path);
    for (const spec of importsOf(text)) {
      if (!spec.startsWith('./') && !spec.startsWith('../')) {
        violations.push(`${path}: imports "${spec}", not a module of the page`);
        continue;
      }
      const target = posix.normalize(posix.join(posix.dirname(path), spec));
      if (!Object.hasOwn(files, target)) {
        violations.push(`${path}: imports "${spec}", which is no module of the page`);
        continue;
      }
      const to = layerOf(target);
      if (to === 'start-up') violations.push(`${path}: imports start-up`);
      else if (to !== 'shared' && to !== from && from !== 'start-up') {
        violations.push(`${path}: ${from} imports ${to} (${spec})`);
      }
    }
  }
  return violations;
}

test('the page modules import along the layers and stay small', () => {
  const files = readTree(srcDir);
  assert.ok(Object.keys(files).length > 10, 'the page modules were found');
  assert.deepEqual(layeringViolations(files), []);
});

test('the style sheets stay small', () => {
  const sheets = readTree(stylesDir, '.css');
  assert.ok(Object.keys(sheets).length > 10, 'the style sheets were found');
  const long = Object.entries(sheets).filter(([, text]) => lineCount(text) > MAX_LINES).map(([path, text]) => `${path}: ${lineCount(text)} lines`);
  assert.deepEqual(long, []);
});

test('each rule of the layering is caught', () => {
  const shared = { 'dom.js': 'export const a = 1;\n', 'games/index.js': "import { a } from '../dom.js';\n" };
  const cases = [
    // a tab importing the detail screen
    [{ 'screens/options.js': "import { showServerDetail } from './detail/page.js';\n", 'screens/detail/page.js': '' },
      ['screens/options.js: screen options imports screen detail (./detail/page.js)']],
    // a screen re-exporting another's function, or loading it later
    [{ 'screens/library.js': "export { loadDashboard } from './dashboard.js';\n", 'screens/dashboard.js': '' },
      ['screens/library.js: screen library imports screen dashboard (./dashboard.js)']],
    [{ 'screens/network.js': "const m = import('./detail/console.js');\n", 'screens/detail/console.js': '' },
      ['screens/network.js: screen network imports screen detail (./detail/console.js)']],
    // a shared module importing a screen, and anything importing start-up
    [{ 'records.js': "import {\n  loadDashboard,\n} from './screens/dashboard.js';\n", 'screens/dashboard.js': '' },
      ['records.js: shared imports screen dashboard (./screens/dashboard.js)']],
    [{ 'screens/dashboard.js': "import { navTo } from '../main.js';\n", 'main.js': '' },
      ['screens/dashboard.js: imports start-up']],
    // outside the page's modules
    [{ 'dom.js': "import x from 'lodash';\n" }, ['dom.js: imports "lodash", not a module of the page']],
    [{ 'dom.js': "import { y } from './nowhere.js';\n" }, ['dom.js: imports "./nowhere.js", which is no module of the page']],
    // too long
    [{ 'text.js': 'x;\n'.repeat(MAX_LINES + 1) }, [`text.js: ${MAX_LINES + 1} lines (at most ${MAX_LINES})`]],
  ];
  for (const [tree, expected] of cases) {
    assert.deepEqual(layeringViolations({ ...shared, ...tree }), expected, JSON.stringify(Object.keys(tree)));
  }
  // What is allowed: a screen's own files, shared modules from anywhere, everything from start-up.
  assert.deepEqual(layeringViolations({
    ...shared,
    'screens/detail/page.js': "import { a } from '../../dom.js';\nimport { b } from './console.js';\n",
    'screens/detail/console.js': "import { GAMES } from '../../games/index.js';\n",
    'main.js': "import { b } from './screens/detail/console.js';\nimport { a } from './dom.js';\n",
  }), []);
});
