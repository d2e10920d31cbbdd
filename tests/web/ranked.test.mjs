// A browser and a desktop client meet in the ranked queue of keelwright-server and play a whole
// battle. The desktop client is the native player of keelwright-loadtest: ranked captains that
// sign in to the same local cloud and answer every turn (two, the fewest it runs: the first to
// queue meets the browser).
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { authUrl, battlePhone, desktopBuild, launchBrowser, openPhone, playBattle, serveWeb, startCloud, startMatchServer,
         startProgram, tap, waitNode, waitScene } from './support.mjs';

let web, cloud, server, desktop, browser;
before(async () => {
  [web, cloud] = await Promise.all([serveWeb(), startCloud()]);
  server = await startMatchServer(cloud.port);
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await desktop?.stop();
  await Promise.all([web?.stop(), server?.stop(), cloud?.stop()]);
});

test('a browser and a desktop client play a ranked battle through keelwright-server', async () => {
  const ws = `ws://127.0.0.1:${server.port}/keel-ranked/keelwright`;
  const { context, page } = await openPhone(browser,
    `http://127.0.0.1:${web.port}/?cloud=127.0.0.1:${cloud.port}&server=${encodeURIComponent(ws)}`, battlePhone);
  await waitScene(page, 'MainMenu');
  await tap(page, 'SKIP FOR NOW');
  await tap(page, 'CLASSIC');
  await tap(page, 'RANKED');
  await tap(page, 'FIND MATCH');

  desktop = await startProgram(join(desktopBuild, 'server/match/keelwright-loadtest'),
    ['--url', ws, '--players', '2', '--seconds', '60', '--type', 'ranked', '--auth', authUrl(cloud.port),
     '--mode', 'classic', '--think', '30', '--threads', '1'], null);

  await waitScene(page, 'Battle', 60).catch((e) => {
    throw new Error(`${e.message}\ndesktop client: ${desktop.output()}\nserver: ${server.output()}`);
  });
  const end = await playBattle(page, 400);
  assert.equal(end.finished, true);
  assert.equal(end.connectionLost, false);
  assert.ok(end.winner === 0 || end.winner === 1);
  await waitNode(page, end.winner === 0 ? 'Victory' : 'Defeat');
  assert.deepEqual(page.kwErrors, []);
  await context.close();
});
