// The drive: Nextcloud on Docker, installed in the background.

import { cloudIcon } from '../icons.js';
import { orDefault } from '../text.js';

export const nextcloud = {
  name: 'Drive', color: '#0ea5e9', port: '8080', portNote: 'TCP/HTTPS — Nextcloud',
  installLabel: 'Drive',
  icon: {
    card: cloudIcon,
    library: cloudIcon,
  },
  library: {
    available: true, category: 'Stockage personnel',
    players: 'Famille (multi-comptes)', ram_min: 2, ram_rec: 4, difficulty: 'Facile', difficulty_color: 'green',
    description: "Ton propre stockage de fichiers en ligne, hébergé sur ton PC. Crée des comptes pour ta famille, partagez photos et fichiers, accédez-y depuis un navigateur ou l'appli mobile Nextcloud. Installation automatique via Docker.",
    perf_note: "L'espace de stockage = l'espace disque disponible sur ton PC. La vitesse de transfert dépend de ta connexion internet (upload).",
    features: ['Interface web type Drive', 'App mobile Android/iOS', 'Comptes multiples (famille)', 'Tunnel playit en HTTPS', 'Installation Docker automatique'],
  },
  create: {
    title: 'Drive',
    marker: 'data-nc-only',
    ranges: { ram: [2, 16, 4], players: [1, 50, 10] },
    reset: { 'nc-admin-password': '', 'nc-admin-user': 'admin' },
    fields: [
      ['version', null, 'fixed', 'latest'],
      ['server_type', null, 'fixed', 'Nextcloud Docker'],
      ['admin_user', 'nc-admin-user', 'text', 'admin'],
      ['admin_password', 'nc-admin-password', 'text'],
    ],
    refuse: (values) => (String(values['nc-admin-password'] ?? '').length < 8
      ? "Choisis un mot de passe admin d'au moins 8 caractères." : ''),
    background: {
      start: '⏳ Installation du Drive démarrée — Docker peut prendre plusieurs minutes...',
      success: (name) => `✓ Drive "${name}" prêt !`,
      error: 'Erreur Drive : ',
    },
  },
  detail: {
    mods: false,
    sections: ['nc-info-section', 'nc-access-section'],
    info: (rec, g) => ({
      'nc-info-port': g.port,
      'nc-info-admin-user': String(orDefault(rec.admin_user, 'admin')),
    }),
    summary: (rec, g) => `Drive — Port local : ${g.port} | Géré par Docker (docker compose)`,
    unsetRam: 4,
    // Its containers run on their own: a running drive is ready.
    readyWhenOnline: true,
  },
  readyMarkers: [['apache', 'configured'], ['resuming normal operations']],
  options: {
    marker: 'data-options-nc',
    settings: 'account',
    userField: 'opt-nc-admin-user',
    passwordField: 'opt-nc-admin-pass',
    userShown: 'nc-info-admin-user',
  },
};
