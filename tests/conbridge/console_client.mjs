// A developer console for the tests: connects to the bridge, and turns lines
// on stdin into tag messages and the messages it receives into JSON lines on
// stdout. Ends when stdin ends.
//
//   node console_client.mjs <host> <port>
//   stdin:  "ppcr" | "cmnd <command text>"
//           | "ppcr+cmnd <command text>" (both messages in one write)
//           | "split <command text>" (a CMND written in three pieces, the
//             first inside its header, 50 ms apart)
//   stdout: {"tag": "AINF", "commandLine"} | {"tag": "CHAN", "channels": [...]}
//           | {"tag": "CVAR", "name"} | {"tag": "PRNT", "channel", "text"}
import net from 'node:net';
import readline from 'node:readline';

const [host, port] = process.argv.slice(2);

function message(tag, body) {
  const header = Buffer.alloc(10);
  header.write(tag, 0, 'latin1');
  header.writeUInt16BE(0x00d3, 4);
  header.writeUInt32BE(10 + body.length, 6);
  return Buffer.concat([header, body]);
}

const text = (bytes) => bytes.toString('utf8').replace(/\0[\s\S]*$/, '');
let channelsByHash = new Map();

function decode(bytes) {
  const tag = bytes.toString('latin1', 0, 4);
  switch (tag) {
    case 'AINF':
      return { tag, commandLine: text(bytes.subarray(97)) };
    case 'CHAN': {
      const channels = [];
      for (let i = 0, count = bytes.readUInt32BE(10); i < count; i++) {
        const record = bytes.subarray(14 + 58 * i, 72 + 58 * i);
        const name = text(record.subarray(24, 54));
        channels.push(name);
        channelsByHash.set(record.readUInt32LE(0), name);
      }
      return { tag, channels };
    }
    case 'CVAR':
      return { tag, name: text(bytes.subarray(12, 76)) };
    case 'PRNT': {
      const hash = bytes.readUInt32LE(12);
      return { tag, channel: channelsByHash.get(hash) ?? null, hash, text: text(bytes.subarray(40)) };
    }
    default:
      return { tag, length: bytes.length };
  }
}

const socket = net.connect(Number(port), host);
socket.setNoDelay(true);
let pending = Buffer.alloc(0);
socket.on('data', (chunk) => {
  pending = Buffer.concat([pending, chunk]);
  while (pending.length >= 10) {
    const length = pending.readUInt32BE(6);
    if (length < 10 || pending.length < length) break;
    process.stdout.write(JSON.stringify(decode(pending.subarray(0, length))) + '\n');
    pending = pending.subarray(length);
  }
});
socket.on('error', (error) => {
  console.error(error.message);
  process.exit(1);
});
socket.on('close', () => process.exit(0));
socket.on('connect', () => console.log(JSON.stringify({ tag: 'connected' })));

const command = (text) => message('CMND', Buffer.concat([Buffer.alloc(2), Buffer.from(text), Buffer.alloc(1)]));

// Lines are acted on one after another, a split write included.
let queue = Promise.resolve();
readline.createInterface({ input: process.stdin }).on('line', (line) => {
  queue = queue.then(async () => {
    if (line === 'ppcr') {
      socket.write(message('PPCR', Buffer.alloc(0)));
    } else if (line.startsWith('cmnd ')) {
      socket.write(command(line.slice(5)));
    } else if (line.startsWith('ppcr+cmnd ')) {
      socket.write(Buffer.concat([message('PPCR', Buffer.alloc(0)), command(line.slice(10))]));
    } else if (line.startsWith('split ')) {
      const bytes = command(line.slice(6));
      for (const [from, to] of [[0, 7], [7, 14], [14, bytes.length]]) {
        socket.write(bytes.subarray(from, to));
        await new Promise((done) => setTimeout(done, 50));
      }
    }
  });
}).on('close', () => { queue.then(() => socket.end()); });
