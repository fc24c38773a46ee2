// The scripts the shell puts into the page, run against a stand-in window: the interface's
// invoke and settle, and the opener's link interception.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const scripts = new URL('../../shell/scripts/', import.meta.url);
const coreSource = readFileSync(new URL('core_interface.js', scripts), 'utf8');
const clickSource = readFileSync(new URL('opener_click.js', scripts), 'utf8');
const webview2Source = readFileSync(new URL('webview2_transport.js', scripts), 'utf8');

// A window with the two scripts in it; `transport` defaults to one that keeps each call.
function openPage(transport) {
  const sent = [];
  const listeners = [];
  const window = vm.createContext({ URL, console });
  window.window = window;
  window.addEventListener = (type, listener) => listeners.push({ type, listener });
  vm.runInContext(coreSource, window)(
    transport || ((id, body, settle) => sent.push({ id, call: JSON.parse(body), settle })),
  );
  vm.runInContext(clickSource, window);
  const click = (event) => listeners.filter((l) => l.type === 'click').forEach((l) => l.listener(event));
  return { window, sent, click };
}

const plain = (value) => JSON.parse(JSON.stringify(value));

test('invoke sends the name and arguments and settles with the answer', async () => {
  const { window, sent } = openPage();
  const { invoke } = window.__ZELVIN__.core;
  const first = invoke('rename_server', { oldName: 'a', newName: 'b' });
  const second = invoke('list_servers');
  assert.deepEqual(plain(sent.map((s) => s.call)), [
    { cmd: 'rename_server', args: { oldName: 'a', newName: 'b' } },
    { cmd: 'list_servers', args: {} },
  ]);
  assert.notEqual(sent[0].id, sent[1].id);

  // Answers come in any order; a text that is the error rejects as that very string.
  window.__zelvin_settle(sent[1].id, true, '[{"name":"Été"}]');
  sent[0].settle(sent[0].id, false, JSON.stringify('Serveur "a" introuvable.'));
  assert.deepEqual(plain(await second), [{ name: 'Été' }]);
  await assert.rejects(first, (e) => e === 'Serveur "a" introuvable.');

  // Unknown or already settled calls are ignored.
  window.__zelvin_settle(sent[0].id, true, '"late"');
  window.__zelvin_settle(999, true, '"stray"');
});

test('invoke rejects with a text when the call cannot be sent', async () => {
  const { window, sent } = openPage();
  await assert.rejects(window.__ZELVIN__.core.invoke('update_server_meta', { updates: 1n }), (e) => typeof e === 'string');
  assert.equal(sent.length, 0);

  const broken = openPage(() => {
    throw new Error('canal fermé');
  });
  await assert.rejects(broken.window.__ZELVIN__.core.invoke('list_servers'), (e) => e === 'Error: canal fermé');
});

test('the WebView2 transport posts {id, body} and settles on the answer messages', async () => {
  const posted = [];
  const listeners = [];
  const window = vm.createContext({ console });
  window.window = window;
  window.chrome = {
    webview: {
      postMessage: (message) => posted.push(message),
      addEventListener: (type, listener) => listeners.push({ type, listener }),
    },
  };
  vm.runInContext(`${coreSource}(${webview2Source});`, window);
  const answer = (data) => listeners.filter((l) => l.type === 'message').forEach((l) => l.listener({ data }));

  const listed = window.__ZELVIN__.core.invoke('list_servers');
  const deleted = window.__ZELVIN__.core.invoke('delete_server', { name: 'a' });
  assert.deepEqual(plain(posted.map((p) => ({ id: typeof p.id, call: JSON.parse(p.body) }))), [
    { id: 'number', call: { cmd: 'list_servers', args: {} } },
    { id: 'number', call: { cmd: 'delete_server', args: { name: 'a' } } },
  ]);

  // Messages that are not answers are left alone; an answer's payload is its JSON text.
  answer('hello');
  answer(null);
  answer({ id: String(posted[0].id), ok: true, payload: '1' });
  answer({ id: posted[1].id, ok: false, payload: JSON.stringify('Serveur "a" introuvable.') });
  answer({ id: posted[0].id, ok: true, payload: '[]' });
  assert.deepEqual(plain(await listed), []);
  await assert.rejects(deleted, (e) => e === 'Serveur "a" introuvable.');
});

test('the interface cannot be replaced by the page', () => {
  const { window } = openPage();
  const bridge = window.__ZELVIN__;
  const settle = window.__zelvin_settle;
  vm.runInContext("try { window.__ZELVIN__ = {}; } catch (e) {} try { window.__zelvin_settle = null; } catch (e) {}" +
                  "try { window.__ZELVIN__.core.invoke = null; } catch (e) {}", window);
  assert.equal(window.__ZELVIN__, bridge);
  assert.equal(window.__zelvin_settle, settle);
  assert.equal(typeof window.__ZELVIN__.core.invoke, 'function');
});

test('the opener module calls the opener commands', () => {
  const { window, sent } = openPage();
  window.__ZELVIN__.opener.openUrl('https://playit.gg');
  window.__ZELVIN__.opener.revealItemInDir('/srv/a');
  window.__ZELVIN__.opener.openPath('/srv/a');
  assert.deepEqual(plain(sent.map((s) => s.call)), [
    { cmd: 'plugin:opener|open_url', args: { url: 'https://playit.gg' } },
    { cmd: 'plugin:opener|reveal_item_in_dir', args: { path: '/srv/a' } },
    { cmd: 'plugin:opener|open_path', args: { path: '/srv/a' } },
  ]);
});

function link(href, target = '') {
  const resolved = href === null ? '' : new URL(href, 'zelvin://localhost/index.html').href;
  return { localName: 'a', target, href: resolved, getAttribute: (name) => (name === 'href' ? href : null) };
}

test('the click script opens outside links with the default handler', () => {
  const span = { localName: 'span' };
  const body = { localName: 'body' };
  const cases = [
    { name: '_blank https', path: [link('https://a.example/', '_blank')], opens: 'https://a.example/' },
    { name: 'inside the link', path: [span, link('https://a.example/x', '_blank'), body], opens: 'https://a.example/x' },
    { name: 'mailto', path: [link('mailto:ami@example.org', '_blank')], opens: 'mailto:ami@example.org' },
    { name: 'tel', path: [link('tel:+33612345678', '_blank')], opens: 'tel:+33612345678' },
    { name: 'Ctrl, no target', path: [link('https://a.example/')], event: { ctrlKey: true }, opens: 'https://a.example/' },
    { name: 'Shift, no target', path: [link('http://127.0.0.1:8080/')], event: { shiftKey: true }, opens: 'http://127.0.0.1:8080/' },
    { name: 'no target', path: [link('https://a.example/')] },
    { name: 'Alt', path: [link('https://a.example/', '_blank')], event: { altKey: true } },
    { name: 'Meta', path: [link('https://a.example/', '_blank')], event: { metaKey: true } },
    { name: 'middle button', path: [link('https://a.example/', '_blank')], event: { button: 1 } },
    { name: 'already cancelled', path: [link('https://a.example/', '_blank')], event: { defaultPrevented: true } },
    { name: 'file', path: [link('file:///etc/passwd', '_blank')] },
    { name: 'inside the page', path: [link('#aide', '_blank')] },
    { name: 'javascript', path: [link('javascript:alert(1)', '_blank')] },
    { name: 'no address', path: [link(null, '_blank')] },
    { name: 'no link', path: [span, body] },
  ];
  for (const c of cases) {
    const { sent, click } = openPage();
    let prevented = false;
    click({
      button: 0, defaultPrevented: false, altKey: false, metaKey: false, ctrlKey: false, shiftKey: false,
      ...c.event,
      composedPath: () => c.path,
      preventDefault: () => { prevented = true; },
    });
    const opened = sent.filter((s) => s.call.cmd === 'plugin:opener|open_url').map((s) => s.call.args.url);
    assert.deepEqual(opened, c.opens ? [c.opens] : [], c.name);
    assert.equal(prevented, Boolean(c.opens), c.name);
  }
});
