// The WebView2 window's transport for the script interface (an expression, handed to
// core_interface.js): each call goes to the native side as the web message {id, body};
// each answer comes back as the web message {id, ok, payload}, payload being the answer's
// JSON text, and settles its call.
(function (view) {
  'use strict';
  view.addEventListener('message', function (event) {
    const answer = event.data;
    if (answer !== null && typeof answer === 'object' && typeof answer.id === 'number') {
      window.__zelvin_settle(answer.id, answer.ok === true, answer.payload);
    }
  });
  return function (id, body) {
    view.postMessage({ id: id, body: body });
  };
})(window.chrome.webview)
