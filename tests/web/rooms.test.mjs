// Two phones meet in a room through keelwright-cloud: one opens a lobby, the other follows the
// invitation link (?room=CODE) and joins; both play the whole battle by taps.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { battlePhone, launchBrowser, openPhone, playBattle, serveWeb, startCloud, tap, waitNode, waitScene, waitText } from './support.mjs';

let web, cloud, browser;
before(async () => {
  [web, cloud] = await Promise.all([serveWeb(), startCloud()]);
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await Promise.all([web?.stop(), cloud?.stop()]);
});

test('two browser pages meet in a room by its invitation link and play a whole battle', async () => {
  const base = `http://127.0.0.1:${web.port}/?cloud=127.0.0.1:${cloud.port}`;
  const host = await openPhone(browser, base, battlePhone);
  await waitScene(host.page, 'MainMenu');
  await tap(host.page, 'SKIP FOR NOW');
  await tap(host.page, 'ONLINE ROOMS');
  await tap(host.page, 'CREATE ROOM');
  await tap(host.page, 'OPEN LOBBY');
  const [, code] = await waitText(host.page, /^([0-9A-F]{10}) {3}\u2022 {3}OPEN$/);

  // The invitation link opens the lobby with the code filled in.
  const guest = await openPhone(browser, `${base}&room=${code.toLowerCase()}`, battlePhone);
  await waitScene(guest.page, 'MainMenu');
  await waitText(guest.page, /^JOIN WITH AN INVITE CODE$/);
  await waitText(guest.page, new RegExp(`^${code}$`));
  await tap(guest.page, 'JOIN ROOM');
  await waitText(guest.page, /^Leave blank for an open lobby\.$/);
  await tap(guest.page, 'JOIN ROOM');

  await Promise.all([waitScene(host.page, 'Battle', 60), waitScene(guest.page, 'Battle', 60)]);
  const [a, b] = await Promise.all([playBattle(host.page, 400), playBattle(guest.page, 400)]);
  assert.equal(a.finished && b.finished, true);
  assert.equal(a.winner, b.winner, 'both sides see the same winner');
  assert.ok(a.winner === 0 || a.winner === 1);
  await Promise.all([waitNode(host.page, a.winner === 0 ? 'Victory' : 'Defeat'),
                     waitNode(guest.page, b.winner === 1 ? 'Victory' : 'Defeat')]);
  assert.deepEqual([...host.page.kwErrors, ...guest.page.kwErrors], []);
  await Promise.all([host.context.close(), guest.context.close()]);
});
