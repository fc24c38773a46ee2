// The games' icons.

// Icon bodies: what follows the opening <svg> attributes, drawn in colour c.

// The Minecraft blocks.
export function blockIcon(c) {
  return `fill="${c}"><rect x="9" y="2" width="6" height="6"/><rect x="2" y="9" width="6" height="6"/><rect x="16" y="9" width="6" height="6"/><rect x="9" y="16" width="6" height="6"/></svg>`;
}

// The opening of a line-drawn icon in colour c.
export function lineIcon(c) {
  return `fill="none" stroke="${c}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">`;
}

// The drive's cloud.
export function cloudIcon(c) {
  return lineIcon(c) + '<path d="M17.5 19H7a5 5 0 1 1 1.1-9.9A6 6 0 0 1 19.6 11 4 4 0 0 1 17.5 19z"/></svg>';
}

// The plain capsule of a game without an icon of its own.
export function capsuleIcon(c) {
  return `fill="none" stroke="${c}" stroke-width="2"><rect x="3" y="6" width="18" height="6" rx="3"/></svg>`;
}
