// The opener's link interception: a primary-button click on a link that would leave the
// page for a new window (target "_blank", or Ctrl or Shift held) to a web, mail or
// telephone address opens it with the system's default handler; the window stays put.
(function () {
  'use strict';
  const opener = window.__ZELVIN__.opener;
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];

  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node && node.localName === 'a');
    if (!link || !link.getAttribute('href')) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href);
    } catch (e) {
      return;
    }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    opener.openUrl(url.href).catch((error) => console.error(error));
  });
})();
