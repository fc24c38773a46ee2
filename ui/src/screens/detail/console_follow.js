// The console box following its end. A line out of sight has an estimated height until it is
// drawn (content-visibility in the style sheet), so a line that wraps is taller once in view
// and a scroll to the end lands short of it. The box scrolls again each time lines in view
// are laid out, and on the frames after a scroll, until its bottom holds; and again when the
// page comes back into view. A scroll by the user away from the end ends that until the page
// scrolls to the end again, with the next lines.

// Frames in a row the bottom must hold before the box stops checking it.
const HELD_FRAMES = 3;
// Frames the box checks at most after a scroll (the layout settles in a few).
const MAX_FRAMES = 120;
const USER_INPUTS = ['wheel', 'keydown', 'pointerdown', 'touchstart'];

let box = null;
let following = true;
// Whether the user has turned the wheel, pressed a key or the pointer in the box since the
// page last scrolled it: a scroll then is the user's.
let userMoved = false;
let frames = 0;
let held = 0;

export function distanceToEnd(node) {
  return node.scrollHeight - node.clientHeight - node.scrollTop;
}

function toEnd() {
  box.scrollTop = box.scrollHeight;
}

function onFrame() {
  if (!following || !box || !box.isConnected || frames >= MAX_FRAMES) {
    frames = 0;
    return;
  }
  frames++;
  if (distanceToEnd(box) > 1) {
    toEnd();
    held = 0;
  } else if (++held >= HELD_FRAMES) {
    frames = 0;
    return;
  }
  requestAnimationFrame(onFrame);
}

function settle() {
  held = 0;
  if (frames === 0) {
    frames = 1;
    requestAnimationFrame(onFrame);
  } else {
    frames = 1;
  }
}

function onUserInput() {
  userMoved = true;
}

function onScroll() {
  if (userMoved) following = distanceToEnd(box) <= 1;
}

// A line in view was just laid out at its real height.
function onLaidOut(event) {
  if (!following || event.skipped || distanceToEnd(box) <= 1) return;
  toEnd();
  settle();
}

function onVisibility() {
  if (document.hidden || !following || !box || !box.isConnected) return;
  toEnd();
  settle();
}

function watch(node) {
  if (box === node) return;
  const listeners = [['scroll', onScroll], ['contentvisibilityautostatechange', onLaidOut],
    ...USER_INPUTS.map((type) => [type, onUserInput])];
  if (box) for (const [type, listener] of listeners) box.removeEventListener(type, listener, true);
  else document.addEventListener('visibilitychange', onVisibility);
  box = node;
  for (const [type, listener] of listeners) node.addEventListener(type, listener, { capture: true, passive: true });
}

// Scrolls the box to its last line and keeps it there while its lines are laid out.
export function followEnd(node) {
  watch(node);
  following = true;
  userMoved = false;
  toEnd();
  settle();
}
