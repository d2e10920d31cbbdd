// The page as a player meets it on a phone: it loads, the menu answers taps, a practice battle is
// played to its result by taps, and the profile is still there after a reload.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { battle, launchBrowser, openPhone, playBattle, profile, scene, serveWeb, tap, waitNode, waitScene } from './support.mjs';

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

test('the canvas fills the phone at its device pixels', async () => {
  const { context, page } = await openPhone(browser, url);
  await waitScene(page, 'MainMenu');
  const size = await page.evaluate(() => {
    const c = Module.canvas, box = c.getBoundingClientRect();
    return { width: c.width, height: c.height, cssWidth: box.width, cssHeight: box.height,
             title: document.title, icon: document.querySelector('link[rel=icon]').href };
  });
  assert.deepEqual([size.cssWidth, size.cssHeight], [390, 844]);
  assert.deepEqual([size.width, size.height], [780, 1688]);
  assert.equal(size.title, 'KeelWright');
  assert.match(size.icon, /icon\.svg$/);
  assert.deepEqual(page.kwErrors, []);
  await context.close();
});

test('a practice battle is played by taps to its result, and the profile survives a reload', async () => {
  const { context, page } = await openPhone(browser, url);
  await waitScene(page, 'MainMenu');
  const start = await profile(page);
  await tap(page, 'SKIP FOR NOW');
  await tap(page, 'PRACTICE AGAINST AI');
  await tap(page, 'EASY');
  await tap(page, 'CLASSIC');
  await tap(page, 'START PRACTICE');
  await waitScene(page, 'Battle');
  const end = await playBattle(page);
  assert.equal(end.finished, true);
  await waitNode(page, end.winner === 0 ? 'Victory' : 'Defeat');
  const played = await profile(page);
  assert.equal(played.wins + played.losses, start.wins + start.losses + 1);
  await tap(page, 'FLEET COMMAND');
  await waitScene(page, 'MainMenu');

  // Whatever the game stored is in IndexedDB once the copies settle; a reload starts from it.
  await page.evaluate(() => Module.persistIdle());
  await page.reload();
  await page.waitForFunction(() => window.kwTimes && Module._kw_frame_count() > 0, null, { timeout: 60000 });
  await waitScene(page, 'MainMenu');
  const reloaded = await profile(page);
  assert.deepEqual(reloaded, played);
  // The lessons were skipped before the reload: no welcome again.
  assert.equal(await scene(page), 'MainMenu');
  assert.equal(await battle(page), null);
  assert.deepEqual(page.kwErrors, []);
  await context.close();
});
