// How the Options tab's game controls become the values a game's record keeps: [control id,
// record key, default, how it is saved] per field.

function leadingNumber(v, parse, def) {
  if (v === undefined || v === null) return def;
  const n = parse(String(v));
  return Number.isFinite(n) ? n : def;
}

export function gameSettingsConfig(fields, values) {
  const config = {};
  for (const [id, key, def, save] of fields) {
    const v = values[id];
    if (save === 'decimal') config[key] = leadingNumber(v, parseFloat, def);
    else if (save === 'whole') config[key] = leadingNumber(v, (t) => parseInt(t, 10), def);
    else if (save === 'flag') config[key] = v === true;
    else config[key] = v === undefined || v === null ? def : String(v);
  }
  return config;
}
