// Terraria: in the library, coming soon.

export const terraria = {
  name: 'Terraria', color: '#34d399', port: '7777', portNote: 'TCP — Terraria',
  library: {
    available: false, category: 'Action / Aventure 2D',
    players: '1 – 255', ram_min: 1, ram_rec: 2, difficulty: 'Facile', difficulty_color: 'green',
    description: "Jeu d'action-aventure 2D. Explore des donjons, bats des boss et construis des mondes entiers.",
    perf_note: 'Serveur ultra-léger, parfait même sur des PCs modestes. Supporte des centaines de joueurs.',
    features: ["Jusqu'à 255 joueurs", 'Ultra-léger', 'Mods TModLoader'],
  },
};
