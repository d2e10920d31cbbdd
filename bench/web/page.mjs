// The browser version's numbers on this machine, in headless Chromium (WebGL on SwiftShader):
//   node bench/web/page.mjs            (after scripts/web --build-only and npm ci in tests/web)
// - transfer: bytes on the wire for the page, its script, its WebAssembly and its packed files,
//   gzip-compressed by the server as a web host sends them (and their sizes unpacked);
// - time to the first frame and to a usable menu (the main menu open with its first dialog up),
//   from the start of navigation, median of several cold loads;
// - one battle frame of the scene of bench/engine/battle_frame.cpp at 1080 × 1920, for comparing
//   with `bench_battle_frame --benchmark_filter='BM_BattleFrame/1080/1920'` (the desktop's
//   software renderer).
import { launchBrowser, serveWeb } from '../../tests/web/support.mjs';

const loads = Number(process.env.KW_BENCH_LOADS || 5);
const web = await serveWeb();
const browser = await launchBrowser();
const base = `http://127.0.0.1:${web.port}/`;
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

try {
  const firstFrame = [], menu = [];
  let transfer = null;
  for (let i = 0; i < loads; ++i) {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2,
                                               isMobile: true, hasTouch: true });
    const page = await context.newPage();
    const files = [];
    page.on('requestfinished', async (request) => {
      const sizes = await request.sizes();
      const response = await request.response();
      files.push({ url: request.url().replace(base, ''), wire: sizes.responseBodySize,
                   size: (await response.body()).length });
    });
    const start = Date.now();
    await page.goto(base);
    await page.waitForFunction(() => window.kwTimes && Module._kw_frame_count() > 0, null, { polling: 'raf', timeout: 60000 });
    firstFrame.push(Date.now() - start);
    await page.waitForFunction(() => Module.UTF8ToString(Module._kw_scene()) === 'MainMenu' &&
                                     Module.UTF8ToString(Module.ccall('kw_node_rect', 'number', ['string'], ['SKIP FOR NOW'])) !== '',
                               null, { polling: 'raf', timeout: 60000 });
    menu.push(Date.now() - start);
    if (!transfer) {
      await page.waitForTimeout(500);
      transfer = files;
    }
    await context.close();
  }
  const wire = transfer.reduce((n, f) => n + f.wire, 0), size = transfer.reduce((n, f) => n + f.size, 0);
  console.log('transfer (bytes on the wire / unpacked):');
  for (const f of transfer) console.log(`  ${f.url.padEnd(24)} ${String(f.wire).padStart(9)} / ${f.size}`);
  console.log(`  ${'total'.padEnd(24)} ${String(wire).padStart(9)} / ${size}`);
  console.log(`first frame: median ${median(firstFrame)} ms of ${firstFrame.join(', ')}`);
  console.log(`usable menu: median ${median(menu)} ms of ${menu.join(', ')}`);

  // WebGL at the device's pixels, then SDL's software renderer (which draws at CSS pixels).
  for (const renderer of ['', '&renderer=software']) {
    const context = await browser.newContext({ viewport: { width: 540, height: 960 }, deviceScaleFactor: 2 });
    const page = await context.newPage();
    await page.goto(`${base}bench.html?frames=300${renderer}`);
    await page.waitForFunction(() => window.kwBench, null, { timeout: 300000 });
    console.log('battle frame in the browser:', JSON.stringify(await page.evaluate(() => window.kwBench)));
    await context.close();
  }
} finally {
  await browser.close();
  await web.stop();
}
