// The page around the game: a mouse plays as a finger does, and a browser without WebAssembly or
// WebGL gets a clear message instead of a blank page.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, nodeCenter, serveWeb, waitGame, waitNode, waitScene } from './support.mjs';

let server, browser, url;
before(async () => {
  server = await serveWeb();
  browser = await launchBrowser();
  url = `http://127.0.0.1:${server.port}/`;
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

test('a mouse on a desktop-sized window plays as a finger does', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  await page.goto(url);
  await waitGame(page);
  await waitScene(page, 'MainMenu');
  const skip = await waitNode(page, 'SKIP FOR NOW');
  await page.mouse.click(skip.x, skip.y);
  await page.waitForFunction(() => Module.UTF8ToString(Module.ccall('kw_node_rect', 'number', ['string'], ['SKIP FOR NOW'])) === '',
                             null, { timeout: 10000 });
  assert.equal(await nodeCenter(page, 'SKIP FOR NOW'), null);
  await context.close();
});

test('sound starts with the first touch, as browsers require', async () => {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2,
                                             isMobile: true, hasTouch: true });
  const page = await context.newPage();
  await page.goto(url);
  await waitGame(page);
  await waitScene(page, 'MainMenu');
  // Headless Chromium lets sound start without a gesture; a phone's browser holds the game's
  // audio suspended until one, as here.
  await page.evaluate(() => Module.SDL2.audioContext.suspend());
  assert.equal(await page.evaluate(() => Module.SDL2.audioContext.state), 'suspended');
  const skip = await waitNode(page, 'SKIP FOR NOW');
  await page.touchscreen.tap(skip.x, skip.y);
  await page.waitForFunction(() => Module.SDL2.audioContext.state === 'running', null, { timeout: 10000 });
  await context.close();
});

for (const [missing, hide, message] of [
  ['WebAssembly', () => { delete window.WebAssembly; }, /needs WebAssembly/],
  ['WebGL', () => {
    const plain = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return /webgl/.test(kind) ? null : plain.call(this, kind, ...rest);
    };
  }, /needs WebGL/],
]) {
  test(`without ${missing} the page says what is missing`, async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.addInitScript(hide);
    await page.goto(url);
    await page.waitForFunction(() => document.getElementById('cover').className === 'failed', null, { timeout: 10000 });
    assert.match(await page.textContent('#status'), message);
    assert.equal(await page.evaluate(() => typeof window.kwTimes), 'undefined', 'the game did not start');
    await context.close();
  });
}
