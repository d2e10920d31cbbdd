// Serves the browser build on loopback: node src/web/serve.mjs DIR [PORT]. Port 0 (the default)
// takes a free one; the address is printed once listening. Files go out gzip-compressed to
// browsers that accept it, as a web host would send them.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { gzipSync } from 'node:zlib';

const root = resolve(process.argv[2] || 'build-web');
const port = Number(process.argv[3] || 0);
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.svg': 'image/svg+xml',
  '.png': 'image/png', '.json': 'application/json', '.css': 'text/css',
};
const compressed = new Map();  // path -> gzip bytes, made once per file

const server = createServer(async (req, res) => {
  try {
    const url = new URL(req.url, 'http://localhost');
    let path = decodeURIComponent(url.pathname);
    if (path.endsWith('/')) path += 'index.html';
    const file = normalize(join(root, path));
    if (file !== root && !file.startsWith(root + sep)) throw Object.assign(new Error('outside'), { code: 'ENOENT' });
    const type = types[extname(file)];
    if (!type) throw Object.assign(new Error('type'), { code: 'ENOENT' });
    let body = await readFile(file);
    const headers = { 'Content-Type': type, 'Cache-Control': 'no-cache' };
    if (/\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
      if (!compressed.has(file) || compressed.get(file).size !== body.length)
        compressed.set(file, { size: body.length, gz: gzipSync(body, { level: 9 }) });
      body = compressed.get(file).gz;
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = body.length;
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : body);
  } catch (e) {
    res.writeHead(e.code === 'ENOENT' || e.code === 'EISDIR' ? 404 : 500, { 'Content-Type': 'text/plain' });
    res.end(e.code === 'ENOENT' || e.code === 'EISDIR' ? 'not found\n' : 'error\n');
  }
});
server.listen(port, '127.0.0.1', () => {
  console.log(`KeelWright is served at http://127.0.0.1:${server.address().port}/`);
});
