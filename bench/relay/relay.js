// The baseline for keelwright-server's message rate: a plain WebSocket server that answers each
// text with one 2.5 KB text (the size of a snapshot reply). Usage: node relay.js [PORT] [--pairs]
// (port 0 picks a free one); prints "listening on 127.0.0.1:PORT". With --pairs it pairs connections
// in the order they arrive, tells each whether it moves first ("0") or second ("1"), and answers each
// message to both of the pair, as a battle server sends a snapshot to both players; when one of a
// pair leaves, the other is closed.
'use strict';
const { WebSocketServer } = require('ws');

const answer = JSON.stringify({ type: 'snapshot', json: 'x'.repeat(2500 - 40), seq: 1 });
const wss = new WebSocketServer({ host: '127.0.0.1', port: Number(process.argv[2] || 0), maxPayload: 65536 });
wss.on('listening', () => console.log(`listening on 127.0.0.1:${wss.address().port}`));
const pairs = process.argv.includes('--pairs');
let waiting = null;
wss.on('connection', (ws) => {
  ws.on('error', () => {});
  if (!pairs) {
    ws.on('message', () => ws.send(answer));
    return;
  }
  if (waiting) {
    ws.partner = waiting;
    waiting.partner = ws;
    waiting.send('0');
    ws.send('1');
    waiting = null;
  } else {
    waiting = ws;
  }
  ws.on('message', () => {
    ws.send(answer);
    if (ws.partner) ws.partner.send(answer);
  });
  ws.on('close', () => {
    if (waiting === ws) waiting = null;
    if (ws.partner) ws.partner.close();
  });
});
process.on('SIGTERM', () => wss.close(() => process.exit(0)));
