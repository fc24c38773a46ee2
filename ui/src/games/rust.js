// Rust: in the library, coming soon.

export const rust = {
  name: 'Rust', color: '#f87171', port: '28015', portNote: 'UDP+TCP — Rust',
  library: {
    available: false, category: 'Survie / PvP',
    players: '10 – 200', ram_min: 6, ram_rec: 12, difficulty: 'Intense', difficulty_color: 'red',
    description: 'FPS survie hardcore et PvP. Construis, pille et domine dans un monde post-apocalyptique.',
    perf_note: 'Très demandant en RAM et CPU multi-cœurs. Prévoir au moins 12 Go RAM pour 50+ joueurs.',
    features: ['PvP hardcore', 'Base building', 'Wipe régulier conseillé'],
  },
};
