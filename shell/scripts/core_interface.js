// The shell's script interface, in the page before the page's own script runs.
// window.__ZELVIN__.core.invoke(cmd, args) sends one call and returns a promise that
// resolves with the answer's JSON value or rejects with the error text itself (a string).
// The whole file is one function expression; the shell calls it with its transport,
// transport(id, body, settle), which carries the call's JSON text to the native side.
// The answer comes back through settle(id, ok, jsonText): called by the transport itself
// or by the native side through window.__zelvin_settle.
(function (transport) {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__ZELVIN__')) return;

  const pending = new Map();
  let nextId = 1;
  const parse = JSON.parse;
  const stringify = JSON.stringify;

  function settle(id, ok, text) {
    const call = pending.get(id);
    if (call === undefined) return;
    pending.delete(id);
    let value;
    try {
      value = parse(text);
    } catch (e) {
      call.reject(String(e));
      return;
    }
    if (ok) call.resolve(value);
    else call.reject(value);
  }

  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      let body;
      try {
        body = stringify({ cmd, args: args === undefined ? {} : args });
      } catch (e) {
        reject(String(e));
        return;
      }
      const id = nextId++;
      pending.set(id, { resolve, reject });
      try {
        transport(id, body, settle);
      } catch (e) {
        pending.delete(id);
        reject(String(e));
      }
    });
  }

  const opener = Object.freeze({
    openUrl: (url) => invoke('plugin:opener|open_url', { url }),
    openPath: (path) => invoke('plugin:opener|open_path', { path }),
    revealItemInDir: (path) => invoke('plugin:opener|reveal_item_in_dir', { path }),
  });
  Object.defineProperty(window, '__zelvin_settle', { value: settle });
  Object.defineProperty(window, '__ZELVIN__', {
    value: Object.freeze({ core: Object.freeze({ invoke }), opener }),
    enumerable: true,
  });
})
