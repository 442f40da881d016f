// The peer of the relay benchmark: the same chat relay on the npm package `ws`.
// Every text is stored and relayed to all other open connections; {"type":"getHistory"}
// replays the history to the asker followed by the closing tip; binary frames are dropped.
import { WebSocketServer } from 'ws';

const port = Number(process.argv[2] ?? 7100);
const tip = JSON.stringify({ msgType: 'tip', content: '以上是历史消息' });
const history = [];
const server = new WebSocketServer({ host: '127.0.0.1', port, path: '/chat' });

server.on('connection', (socket) => {
  socket.on('message', (data, isBinary) => {
    if (isBinary) return;
    const textData = data.toString('utf8');
    if (!textData) return;
    let type;
    try {
      type = JSON.parse(textData)?.type;
    } catch {
      type = undefined;
    }
    if (type === 'getHistory') {
      if (history.length === 0) return;
      for (const stored of history) socket.send(stored);
      socket.send(tip);
      return;
    }
    history.push(textData);
    for (const client of server.clients) {
      if (client !== socket && client.readyState === 1) client.send(textData);
    }
  });
});
server.on('listening', () => console.log(`ws relay listening on port ${port}`));
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(0));
