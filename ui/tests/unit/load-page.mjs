// What the unit tests read of the page besides its modules, which they import directly:
// the markup, a local-storage stand-in, and the form's values as the markup sets them.
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const uiDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

export function readMarkup() {
  return readFileSync(join(uiDir, 'index.html'), 'utf8');
}

// A Storage stand-in on globalThis.localStorage; returns its backing map.
export function installStorage(initial = {}) {
  const map = new Map(Object.entries(initial));
  globalThis.localStorage = {
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => map.set(k, String(v)),
    removeItem: (k) => map.delete(k),
    clear: () => map.clear(),
  };
  return map;
}

const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', '#39': "'" };
function unescapeHtml(s) {
  return s.replace(/&(amp|lt|gt|quot|#39);/g, (_, e) => ENTITIES[e]);
}

function attr(tag, name) {
  const m = tag.match(new RegExp(`\\s${name}(?:="([^"]*)")?(?=[\\s>/])`));
  if (!m) return undefined;
  return m[1] === undefined ? '' : unescapeHtml(m[1]);
}

// The values the form's controls hold when the page loads, read from the markup:
// control id → value text, or a boolean for checkboxes and for the selected network card.
export function markupControlValues(html) {
  const values = {};
  for (const m of html.matchAll(/<select\b[^>]*>[\s\S]*?<\/select>/g)) {
    const id = attr(m[0].match(/<select\b[^>]*>/)[0], 'id');
    const options = [...m[0].matchAll(/<option\b[^>]*>/g)].map((o) => o[0]);
    const chosen = options.find((o) => attr(o, 'selected') !== undefined) || options[0];
    values[id] = chosen ? attr(chosen, 'value') : '';
  }
  for (const m of html.matchAll(/<input\b[^>]*>/g)) {
    const id = attr(m[0], 'id');
    if (!id) continue;
    if (attr(m[0], 'type') === 'checkbox') values[id] = attr(m[0], 'checked') !== undefined;
    else values[id] = attr(m[0], 'value') ?? '';
  }
  values['net-playit'] = /class="net-card selected" id="net-playit"/.test(html);
  return values;
}
