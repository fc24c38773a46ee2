// Server records as list_servers answers them.

import { gameInfo } from './games/index.js';
import { isPlainObject } from './text.js';

// The usable records of a listing: entries that aren't objects with a name are skipped, so
// one bad record doesn't blank the dashboard. A listing that isn't a list is a failure.
export function serverRecords(list) {
  if (!Array.isArray(list)) throw new Error('réponse inattendue de list_servers');
  return list.filter((s) => isPlainObject(s) && typeof s.name === 'string' && s.name !== '');
}

export function statusOf(rec) {
  return rec.status || 'offline';
}

export function gameOf(rec) {
  return rec.game || 'minecraft';
}

export function typeLabel(rec) {
  const info = gameInfo(rec.game);
  return (info && info.typeLabel) || rec.server_type || 'Vanilla';
}
