// The baseline for keelwright-server's message rate: a plain WebSocket server that answers each
// text with one 2.5 KB text (the size of a snapshot reply). Usage: node relay.js [PORT]
// (port 0 picks a free one); prints "listening on 127.0.0.1:PORT".
'use strict';
const { WebSocketServer } = require('ws');

const answer = JSON.stringify({ type: 'snapshot', json: 'x'.repeat(2500 - 40), seq: 1 });
const wss = new WebSocketServer({ host: '127.0.0.1', port: Number(process.argv[2] || 0), maxPayload: 65536 });
wss.on('listening', () => console.log(`listening on 127.0.0.1:${wss.address().port}`));
wss.on('connection', (ws) => {
  ws.on('message', () => ws.send(answer));
  ws.on('error', () => {});
});
process.on('SIGTERM', () => wss.close(() => process.exit(0)));
