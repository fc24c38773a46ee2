// Small helpers over the document's elements; a missing element is skipped.

export function setText(id, val) {
  const el = document.getElementById(id);
  if (!el) return;
  el.textContent = val ? String(val) : '';
}

export function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

export function byId(id) {
  return document.getElementById(id);
}

export function setValue(id, value) {
  const node = byId(id);
  if (node) node.value = value;
}

export function setChecked(id, on) {
  const node = byId(id);
  if (node) node.checked = on;
}

export function show(id, visible) {
  const node = byId(id);
  if (node) node.style.display = visible ? '' : 'none';
}
