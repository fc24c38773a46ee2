// Minecraft Java Edition: created with a chosen server type and version, its settings in
// server.properties.

import { blockIcon } from '../icons.js';

export const minecraft = {
  name: 'Minecraft Java Edition', color: '#4ade80', port: '25565', portNote: 'TCP — Minecraft',
  installLabel: 'Minecraft',
  icon: { card: blockIcon, library: blockIcon },
  library: {
    available: true, category: 'Survie / Créatif',
    players: '1 – 100+', ram_min: 2, ram_rec: 4, difficulty: 'Facile', difficulty_color: 'green',
    description: 'Le jeu bac-à-sable le plus populaire au monde. Construis, explore et survie dans un monde procédural infini. Supporte les mods, plugins et des centaines de joueurs simultanément.',
    perf_note: "Paper est recommandé pour les serveurs avec 5+ joueurs — jusqu'à 3× plus rapide que Vanilla sur de grandes maps.",
    features: ['Vanilla, Paper, Fabric, Forge', 'Java auto-installé par Zelvin', 'Tunnel playit inclus', 'Support mods & plugins'],
  },
  create: {
    title: 'Minecraft',
    marker: 'data-mc-only',
    ranges: { ram: [1, 16, 4], players: [1, 100, 20] },
    reset: {
      'config-seed': '', 'config-rcon-password': '',
      'toggle-pvp': true, 'toggle-nether': true, 'toggle-end': true, 'toggle-mobs': true, 'toggle-online': true,
      'toggle-hardcore': false, 'toggle-flight': false, 'toggle-whitelist': false,
    },
    fields: [
      ['version', 'config-version', 'text', '1.21.4'],
      ['server_type', 'server-type', 'text'],
      ['difficulty', 'config-difficulty', 'text'],
      ['gamemode', 'config-gamemode', 'text'],
      ['seed', 'config-seed', 'text'],
      ['view_distance', 'view-slider', 'int'],
      ['rcon_password', 'config-rcon-password', 'text'],
      ['pvp', 'toggle-pvp', 'bool'],
      ['nether', 'toggle-nether', 'bool'],
      ['end', 'toggle-end', 'bool'],
      ['spawn_mobs', 'toggle-mobs', 'bool'],
      ['hardcore', 'toggle-hardcore', 'bool'],
      ['allow_flight', 'toggle-flight', 'bool'],
      ['online_mode', 'toggle-online', 'bool'],
      ['whitelist', 'toggle-whitelist', 'bool'],
    ],
    // The version list of each server type: its command, and the list shown when it fails.
    // `vanilla` fills the form when it opens on Vanilla; `other` serves any other type.
    versions: {
      Forge: ['get_forge_versions', ['1.20.1', '1.19.4', '1.18.2', '1.16.5', '1.12.2', '1.7.10']],
      Fabric: ['get_fabric_versions', ['1.21.4', '1.21.1', '1.20.4', '1.20.1', '1.19.4', '1.18.2']],
      Paper: ['get_paper_versions', ['1.21.4', '1.21.1', '1.20.6', '1.20.4', '1.20.1', '1.19.4']],
      other: ['get_minecraft_versions', ['1.21.4', '1.21.1', '1.20.4', '1.19.4', '1.18.2', '1.16.5']],
      vanilla: ['get_minecraft_versions', ['1.21.4', '1.20.4', '1.19.4', '1.18.2', '1.16.5', '1.12.2']],
    },
    modal: {
      title: 'Création du serveur Minecraft',
      steps: [['Vérification de Java...', 5], ['Téléchargement du serveur...', 20]],
    },
  },
  detail: { mods: true, sections: [], unsetRam: 4 },
  // Minecraft prints its start-up time between the two: "Done (3.2s)! For help, type ...".
  readyMarkers: [['done!', 'for help'], [/done \([^)]*\)!/, 'for help']],
  options: {
    marker: 'data-options-mc',
    settings: 'properties',
    load: 'get_server_settings',
    loadError: 'Erreur chargement paramètres : ',
    save: 'update_server_settings',
    // [control id, server.properties keys (the first one is loaded), default text, toggle]
    fields: [
      ['opt-motd', ['motd'], ''],
      ['opt-gamemode', ['gamemode'], 'survival'],
      ['opt-difficulty', ['difficulty'], 'normal'],
      ['opt-max-players', ['max-players'], '20'],
      ['opt-view-distance', ['view-distance'], '10'],
      ['opt-pvp', ['pvp'], 'true', true],
      ['opt-nether', ['allow-nether'], 'true', true],
      ['opt-end', ['allow-end'], 'true', true],
      ['opt-mobs', ['spawn-monsters', 'spawn-animals'], 'true', true],
      ['opt-hardcore', ['hardcore'], 'false', true],
      ['opt-flight', ['allow-flight'], 'false', true],
      ['opt-online', ['online-mode'], 'true', true],
      ['opt-whitelist', ['white-list', 'enforce-whitelist'], 'false', true],
    ],
  },
};
