// Shared fixtures of the browser tests: the page served on loopback, headless Chromium as a touch
// phone, and helpers that read the game's probe and tap its nodes with real touch events.
import { spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const webBuild = process.env.KW_WEB_BUILD || join(root, 'build-web');
export const desktopBuild = process.env.KW_DESKTOP_BUILD || join(root, 'build');

// A phone held upright: 390 × 844 CSS pixels at a device pixel ratio of 2, touch first. Battles are
// played on one at ratio 1 (`battlePhone`): a quarter of the pixels for the processor to draw
// (the machine has no graphics card), the same layout and touches.
export const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
export const battlePhone = { deviceScaleFactor: 1 };

// Starts a program of ours and resolves once it printed a line matching `ready` (its port in
// the first group; at once when `ready` is null). Bounded: a program that never gets ready fails the test after `seconds`.
export function startProgram(command, args, ready, { seconds = 30, env = {} } = {}) {
  return new Promise((resolvePromise, reject) => {
    const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    const timer = setTimeout(() => {
      child.kill('SIGTERM');
      reject(new Error(`${command} did not get ready in ${seconds} s:\n${output}`));
    }, seconds * 1000);
    const look = (chunk) => {
      output += chunk;
      const m = ready ? ready.exec(output) : [''];
      if (m) {
        clearTimeout(timer);
        resolvePromise({ child, port: Number(m[1]), output: () => output, stop: () => stopProgram(child) });
      }
    };
    child.stdout.on('data', look);
    child.stderr.on('data', look);
    if (!ready) look('');
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${command} exited (${code}) before it was ready:\n${output}`));
    });
  });
}

export function stopProgram(child) {
  return new Promise((done) => {
    if (child.exitCode !== null || child.signalCode !== null) return done();
    const force = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => {
      clearTimeout(force);
      done();
    });
    child.kill('SIGTERM');
  });
}

export function serveWeb() {
  return startProgram('node', [join(root, 'src/web/serve.mjs'), webBuild, '0'], /127\.0\.0\.1:(\d+)\//);
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.KW_CHROMIUM || '/usr/bin/chromium',
    // WebGL on the processor (SwiftShader): the machine has no graphics card.
    args: ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox'],
  });
}

export function freshFolder(prefix) {
  return mkdtempSync(join(tmpdir(), prefix));
}

// One phone's page. Console errors and page crashes are collected for the assertions.
export async function openPhone(browser, url, options = {}) {
  const context = await browser.newContext({ ...phone, ...options });
  const page = await context.newPage();
  page.kwErrors = [];
  page.on('pageerror', (e) => page.kwErrors.push(e.message));
  page.on('console', (m) => {
    if (process.env.KW_WEB_VERBOSE) console.log(`[page] ${m.text()}`);
  });
  await page.goto(url);
  await waitGame(page);
  return { context, page };
}

export async function waitGame(page, seconds = 60) {
  await page.waitForFunction(() => window.kwTimes && Module._kw_frame_count() > 0, null, { timeout: seconds * 1000 });
}

export async function scene(page) {
  return page.evaluate(() => Module.UTF8ToString(Module._kw_scene()));
}

export async function waitScene(page, name, seconds = 30) {
  try {
    await page.waitForFunction((n) => Module.UTF8ToString(Module._kw_scene()) === n, name, { timeout: seconds * 1000 });
  } catch (e) {
    throw new Error(`scene ${name} did not open in ${seconds} s (showing ${JSON.stringify(await texts(page))})`);
  }
  // The scene's first frames have laid it out.
  const frame = await page.evaluate(() => Module._kw_frame_count());
  await page.waitForFunction((f) => Module._kw_frame_count() > f + 2, frame, { timeout: seconds * 1000 });
}

// Where a named node is, in CSS pixels of the page, or null while it is not showing.
export async function nodeCenter(page, name) {
  return page.evaluate((n) => {
    const text = Module.UTF8ToString(Module.ccall('kw_node_rect', 'number', ['string'], [n]));
    if (!text) return null;
    const [x, y, w, h] = text.split(',').map(Number);
    const canvas = Module.canvas;
    const box = canvas.getBoundingClientRect();
    const scale = canvas.width / box.width;
    return { x: box.left + (x + w / 2) / scale, y: box.top + (y + h / 2) / scale };
  }, name);
}

export async function waitNode(page, name, seconds = 20) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const at = await nodeCenter(page, name);
    if (at) return at;
    if (Date.now() > deadline) throw new Error(`"${name}" did not show in ${seconds} s (scene ${await scene(page)})`);
    await page.waitForTimeout(100);
  }
}

// A finger's tap on the named node, then a few frames for the game to take it in.
export async function tap(page, name, seconds = 20) {
  const at = await waitNode(page, name, seconds);
  await tapAt(page, at);
}

export async function tapAt(page, at) {
  const frame = await page.evaluate(() => Module._kw_frame_count());
  await page.touchscreen.tap(at.x, at.y);
  await page.waitForFunction((f) => Module._kw_frame_count() > f + 2, frame, { timeout: 10000 });
}

export async function battle(page) {
  return page.evaluate(() => {
    const text = Module.UTF8ToString(Module._kw_battle());
    if (!text) return null;
    const b = JSON.parse(text);
    if (b.target) {
      const canvas = Module.canvas;
      const box = canvas.getBoundingClientRect();
      const scale = canvas.width / box.width;
      b.target = { x: box.left + b.target[0] / scale, y: box.top + b.target[1] / scale };
    }
    return b;
  });
}

export async function texts(page) {
  return page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._kw_texts())));
}

// Waits for a text showing that matches `pattern`; resolves to the match.
export async function waitText(page, pattern, seconds = 30) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    for (const t of await texts(page)) {
      const m = pattern.exec(t);
      if (m) return m;
    }
    if (Date.now() > deadline) throw new Error(`no text like ${pattern} in ${seconds} s: ${JSON.stringify(await texts(page))}`);
    await page.waitForTimeout(150);
  }
}

export function startCloud() {
  return startProgram(join(desktopBuild, 'server/cloud/keelwright-cloud'),
                      ['--listen', '127.0.0.1:0', '--quiet', '--rules', join(root, 'cloud/database.rules.json')],
                      /listening on http:\/\/127\.0\.0\.1:(\d+)/);
}

// keelwright-server on a free port, checking sign-ins with the local cloud's accounts service.
export function startMatchServer(cloudPort, extra = []) {
  return startProgram(join(desktopBuild, 'server/match/keelwright-server'),
                      ['--listen', '127.0.0.1:0', '--threads', '1', '--auth', authUrl(cloudPort), ...extra],
                      /listening on 127\.0\.0\.1:(\d+)/);
}

export function authUrl(cloudPort) {
  return `http://127.0.0.1:${cloudPort}/identitytoolkit.googleapis.com?key=local-api-key`;
}

// Compares two PNG pictures of one size in blocks of `block` × `block` pixels: the share of
// blocks whose mean colour differs by more than `level` (0-255, the largest of the three
// channels), and the same for the picture `b` shifted right by `shift` pixels, as a measure of
// what a layout change looks like.
export async function compareBlocks(page, a, b, { block = 12, level = 16, shift = 0 } = {}) {
  return page.evaluate(async ({ a, b, block, level, shift }) => {
    const load = async (png, dx) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + png;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, dx, 0);
      return { w: img.width, h: img.height, px: g.getImageData(0, 0, img.width, img.height).data };
    };
    const [x, y] = [await load(a, 0), await load(b, shift)];
    if (x.w !== y.w || x.h !== y.h) return { sizes: [x.w, x.h, y.w, y.h] };
    const mean = (img, bx, by) => {
      const m = [0, 0, 0];
      for (let j = by; j < by + block; ++j)
        for (let i = bx; i < bx + block; ++i)
          for (let k = 0; k < 3; ++k) m[k] += img.px[(j * img.w + i) * 4 + k];
      return m.map((v) => v / (block * block));
    };
    let blocks = 0, off = 0, worst = 0;
    for (let by = 0; by + block <= x.h; by += block)
      for (let bx = 0; bx + block <= x.w; bx += block) {
        const p = mean(x, bx, by), q = mean(y, bx, by);
        const d = Math.max(...p.map((v, k) => Math.abs(v - q[k])));
        worst = Math.max(worst, d);
        ++blocks;
        if (d > level) ++off;
      }
    return { blocks, off, share: off / blocks, worst };
  }, { a, b, block, level, shift });
}

export async function profile(page) {
  return page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._kw_profile())));
}

// Places the fleet and, on every turn of ours, fires at the next uncharted cell (or where a lesson
// asks, after tapping the card it asks for) until the battle ends; `seconds` bounds the battle.
export async function playBattle(page, seconds = 240) {
  await tap(page, 'AUTO-PLACE');
  await tap(page, 'DEPLOY FLEET');
  const deadline = Date.now() + seconds * 1000;
  let shots = 0;
  for (;;) {
    const b = await battle(page);
    if (!b) throw new Error(`the battle closed (scene ${await scene(page)})`);
    if (b.finished) return { ...b, shots };
    if (Date.now() > deadline) throw new Error(`the battle did not end in ${seconds} s: ${JSON.stringify(b)}`);
    if (!b.placing && b.myTurn && !b.locked && !b.dialog && b.card) {
      await tap(page, b.card);
    } else if (!b.placing && b.myTurn && !b.locked && !b.dialog && b.target) {
      await tapAt(page, b.target);
      ++shots;
    } else {
      await page.waitForTimeout(100);
    }
  }
}
