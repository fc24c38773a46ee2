// ready: shared harness of the page's end-to-end tests (temp root, stand-ins, test host, chromium).
//
//   const z = await startZelvin({ servers: { Alpha: { record: {...} } }, stubs: { cmd: 'exit 0' } });
//   await z.open();                 // page at 1200×760 (options: viewport, clock, hash)
//   ... z.page, z.root, z.record('Alpha'), z.invoke('list_servers'), await z.answered() ...
//   await z.close();
import { spawn, execFileSync } from 'node:child_process';
import { createServer } from 'node:https';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, rmSync, chmodSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

export const VIEWPORT = { width: 1200, height: 760 };
export const SMALL_VIEWPORT = { width: 900, height: 600 };
// A loopback address where nothing answers: the public services then fail at once.
export const DEAD_SERVICES = 'https://127.0.0.1:9';
// How long a test waits for a state that must come: far above what a loaded machine takes.
export const STATE_WAIT = 120000;

const CHROMIUM_ARGS = ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run'];

// Object keys sorted at every level, as the native side's JSON keeps them.
function sortKeys(value) {
  if (Array.isArray(value)) return value.map(sortKeys);
  if (value === null || typeof value !== 'object') return value;
  return Object.fromEntries(Object.keys(value).sort().map((k) => [k, sortKeys(value[k])]));
}

// zelvin.json as the product writes it: two-space indent, sorted keys, no final newline.
export function renderRecord(record) {
  return JSON.stringify(sortKeys(record), null, 2);
}

// A fresh temp folder with the given prefix.
export function makeTemp(prefix = 'zelvin-e2e-') {
  return mkdtempSync(join(tmpdir(), prefix));
}

// Writes an executable sh stand-in named `name` into `bin` (the script body after the shebang).
export function writeStub(bin, name, body) {
  const file = join(bin, name);
  writeFileSync(file, `#!/bin/sh\n${body}\n`);
  chmodSync(file, 0o755);
  return file;
}

// ROOT/servers/<name>
export function serverDir(root, name) {
  return join(root, 'servers', name);
}

// Seeds a server folder: its zelvin.json (object, raw text, or omitted) and extra files {relpath: text}.
export function seedServer(root, name, { record, raw, files = {} } = {}) {
  const dir = serverDir(root, name);
  mkdirSync(dir, { recursive: true });
  if (raw !== undefined) writeFileSync(join(dir, 'zelvin.json'), raw);
  else if (record !== undefined) writeFileSync(join(dir, 'zelvin.json'), renderRecord(record));
  for (const [rel, text] of Object.entries(files)) {
    mkdirSync(join(dir, rel, '..'), { recursive: true });
    writeFileSync(join(dir, rel), text);
  }
  return dir;
}

// Rewrites install_progress.json as the installs write it (compact, with a time stamp).
export function writeProgress(root, name, step, msg) {
  const text = JSON.stringify({ msg, step, ts: Math.floor(Date.now() / 1000) });
  writeFileSync(join(serverDir(root, name), 'install_progress.json'), text);
}

// The server's zelvin.json parsed, or null when there is none.
export function readRecord(root, name) {
  const file = join(serverDir(root, name), 'zelvin.json');
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : null;
}

// Polls fn() until it returns a truthy value (returned) or the deadline passes (throws).
export async function waitFor(fn, { timeout = STATE_WAIT, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await fn();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, interval));
  }
}

// Answers the page's commands named in `answers` in place of the host; the others go on to
// it. An answer is a function of the call's arguments: its value (or the value of the
// promise it returns) is the command's answer, TO_HOST hands the call on to the host, and
// what it throws is the rejection text. The object may change between steps of a test.
// Returns the function that ends the answering.
export const TO_HOST = Symbol('to the host');
export async function answerCommands(page, answers) {
  const handler = async (route) => {
    const call = JSON.parse(route.request().postData() || '{}');
    const answer = answers[call.cmd];
    if (!answer) return route.continue();
    let reply;
    try {
      const value = await answer(call.args || {});
      if (value === TO_HOST) return route.continue();
      reply = { ok: true, value: value === undefined ? null : value };
    } catch (e) {
      reply = { ok: false, error: String(e) };
    }
    return route.fulfill({ contentType: 'application/json', body: JSON.stringify(reply) }).catch(() => {});
  };
  await page.route('**/invoke', handler);
  return () => page.unroute('**/invoke', handler);
}

// Lets the host answer the page's `cmd` calls but keeps each answer from the page until
// release(): `answered` resolves once the host has answered one, so that a test can act
// while the host has done the call and the page still waits for it.
export async function holdAnswers(page, cmd) {
  const answered = gate();
  const released = gate();
  const handed = gate();
  const handler = async (route) => {
    if (JSON.parse(route.request().postData() || '{}').cmd !== cmd) return route.fallback();
    const response = await route.fetch({ timeout: STATE_WAIT });
    answered.open();
    await released.opened;
    await route.fulfill({ response }).catch(() => {});
    handed.open();
  };
  await page.route('**/invoke', handler);
  return {
    answered: answered.opened,
    // The held answer is handed over before the route goes: a call still held when its
    // route goes would be sent to the host again.
    async release() {
      released.open();
      await handed.opened;
      await page.unroute('**/invoke', handler);
    },
  };
}

// A promise and the function that settles it: holds an answer until a test lets it go.
export function gate() {
  let open;
  const opened = new Promise((resolve) => { open = resolve; });
  return { opened, open };
}

// In the page: keeps each showing of the toast, its text and class, so that a test sees it
// whether it has hidden again since or still shows the text of an earlier showing.
function recordToasts() {
  window.__toasts = [];
  const watch = () => {
    const toast = document.getElementById('toast');
    if (!toast) return;
    new MutationObserver(() => {
      if (!toast.classList.contains('show')) return;
      window.__shownToastClass = toast.className;
      window.__toasts.push({ text: toast.textContent, cls: toast.className });
    }).observe(toast, { attributes: true, attributeFilter: ['class'], childList: true });
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', watch);
  else watch();
}

// In the page: keeps every command the page sends, in order, and the ones under way. A call
// counts as under way from its request until the page's own code has its answer: the count
// drops in the same run of promise jobs in which the page's code goes on, so a check made
// from the test (a task of its own) never falls between an answer and the call it leads to.
function watchCalls() {
  const sent = [];
  const open = new Map();
  let next = 0;
  const send = window.fetch.bind(window);
  window.fetch = (input, init) => {
    const url = new URL(typeof input === 'string' ? input : input.url, location.href);
    if (url.pathname !== '/invoke' || !init || typeof init.body !== 'string') return send(input, init);
    let call;
    try {
      call = JSON.parse(init.body);
    } catch {
      call = { cmd: null };
    }
    const id = next++;
    sent.push(call);
    open.set(id, call.cmd);
    const done = () => open.delete(id);
    return send(input, init).then((response) => {
      const body = response.json.bind(response);
      response.json = () => body().finally(done);
      return response;
    }, (e) => { done(); throw e; });
  };
  Object.defineProperty(window, '__zelvinCalls', { value: { sent, open } });
}

// The commands the page has sent so far, in order: [{cmd, args}]. Every call that the page's
// timers and handlers start is in it once the step that started them has returned.
export function sentCalls(page) {
  return page.evaluate(() => window.__zelvinCalls.sent);
}

// How many of `calls` are `cmd` calls.
export const count = (calls, cmd) => calls.filter((c) => c.cmd === cmd).length;

// Waits until every call under way has been answered and taken in by the page (all but
// `held`, the ones a test holds back), then answers sentCalls(page).
export async function answeredCalls(page, { held = 0, timeout = STATE_WAIT } = {}) {
  const open = () => page.evaluate(() => [...window.__zelvinCalls.open.values()]);
  let last = [];
  try {
    await waitFor(async () => (last = await open()).length <= held, { timeout, what: 'the calls under way' });
  } catch (e) {
    throw new Error(`calls still under way: ${last.join(', ')} (${held} held)`);
  }
  return sentCalls(page);
}

// The toast's class when it was last shown ('toast show', 'toast show toast-error'…).
export async function shownToastClass(page) {
  return page.evaluate(() => window.__shownToastClass ?? null);
}

// Waits for a showing of the toast whose text is `want` (or matches it, a RegExp), among those
// since the one the last waitToast took; takes it and answers its {text, cls}.
export async function waitToast(page, want, { timeout = STATE_WAIT } = {}) {
  const pattern = want instanceof RegExp ? { source: want.source, flags: want.flags } : null;
  let shown = [];
  try {
    return await waitFor(async () => {
      const seen = await page.evaluate(([text, re]) => {
        const matches = (t) => (re ? new RegExp(re.source, re.flags).test(t) : t === text);
        const from = window.__toastsTaken || 0;
        const at = window.__toasts.findIndex((s, i) => i >= from && matches(s.text));
        if (at < 0) return { shown: window.__toasts.slice(from).map((s) => s.text) };
        window.__toastsTaken = at + 1;
        return { toast: window.__toasts[at] };
      }, [pattern ? null : want, pattern]);
      shown = seen.shown || shown;
      return seen.toast;
    }, { timeout, what: `the toast ${want}` });
  } catch {
    throw new Error(`no toast ${want}; shown since the last one waited for: ${JSON.stringify(shown)}`);
  }
}

// Waits until the locator's text equals `want` (or matches it, a RegExp); fails with the last text.
export async function expectText(locator, want, { timeout = STATE_WAIT } = {}) {
  let last;
  const ok = (t) => (want instanceof RegExp ? want.test(t) : t === want);
  try {
    await waitFor(async () => ok((last = (await locator.textContent({ timeout })) ?? '')), { timeout });
    return last;
  } catch (e) {
    throw new Error(`text ${JSON.stringify(last)} never became ${want}`);
  }
}

// A loopback HTTPS stand-in for the public services, its self-signed certificate made now
// (pass `--services-base url --ca-bundle caFile` to the host). handler(req, res) answers.
export async function startTlsStandIn(dir, handler) {
  const key = join(dir, 'tls-key.pem');
  const caFile = join(dir, 'tls-cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', key, '-out', caFile, '-days', '2', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1'],
  { stdio: 'ignore' });
  const server = createServer({ key: readFileSync(key), cert: readFileSync(caFile) }, handler);
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const url = `https://127.0.0.1:${server.address().port}`;
  return { url, caFile, server, close: () => { server.closeAllConnections(); return new Promise((r) => server.close(r)); } };
}

// Starts the test host on ROOT (port 0) with bin first on PATH; resolves with {proc, url, token}.
export function startHost({ root, bin, args = [], env = {} }) {
  const exe = process.env.ZELVIN_TESTHOST;
  if (!exe) throw new Error('ZELVIN_TESTHOST is not set');
  const proc = spawn(exe, ['--root', root, '--page', '--port', '0', ...args], {
    env: { ...process.env, ...env, PATH: `${bin}:${process.env.PATH}` },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: proc.stdout });
    const timer = setTimeout(() => reject(new Error(`test host did not start: ${stderr}`)), STATE_WAIT);
    proc.once('exit', (code) => { clearTimeout(timer); reject(new Error(`test host exited (${code}): ${stderr}`)); });
    lines.once('line', (line) => {
      clearTimeout(timer);
      const m = /^listening (http:\/\/127\.0\.0\.1:\d+) token (\S+)$/.exec(line);
      if (!m) return reject(new Error(`unexpected first line: ${line}`));
      proc.stdout.resume();  // keep draining so the host never blocks on a full pipe
      resolve({ proc, url: m[1], token: m[2] });
    });
  });
}

// Root + bin + test host + chromium; open() loads the page. One per test file (or per test).
export async function startZelvin({ servers = {}, stubs = {}, hostArgs = [], env = {} } = {}) {
  const base = makeTemp();
  const root = join(base, 'root');
  const bin = join(base, 'bin');
  mkdirSync(join(root, 'servers'), { recursive: true });
  mkdirSync(bin);
  for (const [name, seed] of Object.entries(servers)) seedServer(root, name, seed);
  for (const [name, body] of Object.entries(stubs)) writeStub(bin, name, body);

  // The tunnel agent's user folders and local interface: inside the temp folder and on a
  // closed loopback port, unless a test sets its own (a later option wins).
  const userEnv = { LOCALAPPDATA: join(base, 'Local'), APPDATA: join(base, 'Roaming'), ...env };
  const host = await startHost({ root, bin, args: ['--playit-local-port', '9', ...hostArgs], env: userEnv });
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS,
  });
  const z = {
    base, root, bin, host, browser, url: host.url, token: host.token, context: null, page: null,
    // Opens (or reopens) the page in a fresh context, once the load's calls have been
    // answered: what a test does next comes after the load. clock: the page runs on
    // Playwright's clock, held from the start: its timers fire only when the test moves it on.
    async open({ viewport = VIEWPORT, clock = false, hash = '' } = {}) {
      if (z.context) await z.context.close();
      z.context = await browser.newContext({ viewport });
      z.context.setDefaultTimeout(STATE_WAIT);
      z.page = await z.context.newPage();
      await z.page.addInitScript(recordToasts);
      await z.page.addInitScript(watchCalls);
      z.pageErrors = [];
      z.page.on('pageerror', (e) => z.pageErrors.push(e));
      z.consoleErrors = [];  // texts the page logged as errors (a failed load logs "loadDashboard: ...")
      z.page.on('console', (m) => { if (m.type() === 'error') z.consoleErrors.push(m.text()); });
      if (clock) {
        const now = Date.now();
        await z.page.clock.install({ time: now });
        await z.page.clock.pauseAt(now + 1000);
      }
      await z.page.goto(`${host.url}/index.html${hash}`);
      await answeredCalls(z.page);
      return z.page;
    },
    // The page's commands, as sentCalls and answeredCalls tell them.
    sent: () => sentCalls(z.page),
    answered: (options) => answeredCalls(z.page, options),
    // Calls a command straight on the host (not through the page): {ok, value|error}.
    async invoke(cmd, args = {}) {
      const res = await fetch(`${host.url}/invoke`, {
        method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Zelvin-Token': host.token },
        body: JSON.stringify({ cmd, args }),
      });
      return res.json();
    },
    seed: (name, seed) => seedServer(root, name, seed),
    record: (name) => readRecord(root, name),
    progress: (name, step, msg) => writeProgress(root, name, step, msg),
    dir: (name) => serverDir(root, name),
    stub: (name, body) => writeStub(bin, name, body),
    // Closes the browser, kills the host by its pid, removes the temp folders.
    async close() {
      await browser.close().catch(() => {});
      if (host.proc.exitCode === null) {
        const gone = new Promise((r) => host.proc.once('exit', r));
        host.proc.kill('SIGKILL');
        await gone;
      }
      rmSync(base, { recursive: true, force: true });
    },
  };
  return z;
}
