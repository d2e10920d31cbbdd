// The page as a player meets it on a phone: it loads, the menu answers taps, a practice battle is
// played to its result by taps, and the profile is still there after a reload.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { battle, battlePhone, compareBlocks, desktopBuild, freshFolder, launchBrowser, openPhone, playBattle, profile, root, scene,
         serveWeb, tap, waitNode, waitScene, waitText } from './support.mjs';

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

// The desktop game's headless picture of its first screen, at the phone's drawing-buffer size.
function desktopMenu(lang) {
  const dir = freshFolder('kw-web-menu-');
  const shot = join(dir, 'menu.png');
  const run = spawnSync(join(desktopBuild, 'src/ui/keelwright'),
    ['--headless', '--frames', '120', '--size', '780x1688', '--screenshot', shot], {
      env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy', LC_ALL: '', LC_MESSAGES: '',
             LANG: lang, KEELWRIGHT_RESOURCES: join(root, 'resources'), KEELWRIGHT_DATA_DIR: join(dir, 'data'), KEELWRIGHT_CONFIG_DIR: join(dir, 'config') },
      timeout: 60000 });
  assert.equal(run.status, 0, String(run.stderr));
  return readFileSync(shot).toString('base64');
}

// The same screen in the browser and on the desktop, compared in 12 × 12 blocks of mean colour:
// hinting and the browser's blending move single glyph pixels, which leaves a block's mean within
// about 6 of 255 here; moving the layout by 4 pixels puts hundreds of blocks far past 16 (checked
// below on the desktop picture itself), so no block may differ by more than 16.
for (const [name, lang, query] of [['English', 'en_US.UTF-8', ''], ['Hebrew', 'he_IL.UTF-8', '?lang=he']]) {
  test(`the ${name} main menu matches the desktop game's picture of it`, async () => {
    const desktop = desktopMenu(lang);
    const { context, page } = await openPhone(browser, url + query);
    await waitScene(page, 'MainMenu');
    // The welcome dialog has finished opening.
    await waitNode(page, 'SKIP FOR NOW');
    await page.waitForTimeout(1500);
    const shot = (await page.locator('#canvas').screenshot()).toString('base64');
    if (process.env.KW_WEB_PICTURES) {
      writeFileSync(join(process.env.KW_WEB_PICTURES, `menu-${name}-desktop.png`), Buffer.from(desktop, 'base64'));
      writeFileSync(join(process.env.KW_WEB_PICTURES, `menu-${name}-browser.png`), Buffer.from(shot, 'base64'));
    }
    const same = await compareBlocks(page, desktop, shot);
    assert.equal(same.blocks, 9100, JSON.stringify(same));
    assert.equal(same.off, 0, `blocks differing: ${JSON.stringify(same)}`);
    const moved = await compareBlocks(page, desktop, desktop, { shift: 4 });
    assert.ok(moved.off > 100, `a 4-pixel shift must show: ${JSON.stringify(moved)}`);
    await context.close();
  });
}

test('a practice battle is played by taps to its result, and the profile survives a reload', async () => {
  const { context, page } = await openPhone(browser, url, battlePhone);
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

// Both lessons in both languages: the nodes keep their English names, the texts and the mirrored
// layout are Hebrew.
for (const [lesson, button, language, query] of [['classic', 'START CLASSIC TUTORIAL', 'English', ''],
                                                 ['card', 'START CARD TUTORIAL', 'English', ''],
                                                 ['classic', 'START CLASSIC TUTORIAL', 'Hebrew', '?lang=he'],
                                                 ['card', 'START CARD TUTORIAL', 'Hebrew', '?lang=he']]) {
  test(`the ${lesson} lesson is played by taps to its end in ${language}`, async () => {
    const { context, page } = await openPhone(browser, url + query);
    await waitScene(page, 'MainMenu');
    await tap(page, button);
    await waitScene(page, 'Battle');
    const end = await playBattle(page, 180);
    assert.equal(end.finished, true);
    await waitNode(page, 'Tutorial Complete');
    if (query) await waitText(page, /[\u05d0-\u05ea]/);  // Hebrew letters on the screen
    assert.deepEqual(page.kwErrors, []);
    await context.close();
  });
}

test('a campaign battle from the map is played by taps and the map comes back', async () => {
  const { context, page } = await openPhone(browser, url, battlePhone);
  await waitScene(page, 'MainMenu');
  await tap(page, 'SKIP FOR NOW');
  await tap(page, 'OPEN MAP');
  await waitScene(page, 'CampaignMap');
  await tap(page, 'BRIEFING');
  await tap(page, 'DEPLOY');
  await waitScene(page, 'Battle');
  const end = await playBattle(page, 300);
  assert.equal(end.finished, true);
  await tap(page, 'RETURN TO MAP');
  await waitScene(page, 'CampaignMap');
  assert.deepEqual(page.kwErrors, []);
  await context.close();
});

test('the depot opens from the menu, turns its pages by taps and leads back', async () => {
  const { context, page } = await openPhone(browser, url);
  await waitScene(page, 'MainMenu');
  await tap(page, 'SKIP FOR NOW');
  await tap(page, 'OPEN DEPOT');
  await waitScene(page, 'DeckAndShop');
  await waitText(page, /^8 \/ 8 CARDS/);
  await tap(page, 'COSMETICS');
  await page.waitForFunction(() => !JSON.parse(Module.UTF8ToString(Module._kw_texts())).some((t) => /CARDS {5}·/.test(t)),
                             null, { timeout: 10000 });
  await tap(page, 'BACK');
  await waitScene(page, 'MainMenu');
  assert.deepEqual(page.kwErrors, []);
  await context.close();
});
