// Valheim: in the library, coming soon.

export const valheim = {
  name: 'Valheim', color: '#a78bfa', port: '2456', portRange: '2456-2458', portNote: 'UDP — Valheim',
  library: {
    available: false, category: 'Survie / RPG',
    players: '1 – 10', ram_min: 2, ram_rec: 4, difficulty: 'Facile', difficulty_color: 'green',
    description: 'RPG de survie Viking. Combats des monstres, construis des longhouses et explore un monde mythique nordique.',
    perf_note: 'Serveur très léger — parfait pour les petites configs. Idéal pour jouer entre amis.',
    features: ["Jusqu'à 10 joueurs", 'Léger et performant', 'Co-op survie & exploration'],
  },
};
