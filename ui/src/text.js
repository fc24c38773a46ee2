// Text helpers shared by every screen: markup escaping, shown values, search matching.

export function esc(str) {
  if (!str) return '';
  return String(str)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

export function isPlainObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

export function shown(v) {
  return v === undefined || v === null || v === '' ? '?' : String(v);
}

export function orDefault(v, fallback) {
  return v === undefined || v === null || v === '' ? fallback : v;
}

export function matchesQuery(texts, query) {
  const q = (query || '').toLowerCase();
  if (q === '') return true;
  return texts.join(' ').toLowerCase().includes(q);
}

export const MASK = '••••••••';
