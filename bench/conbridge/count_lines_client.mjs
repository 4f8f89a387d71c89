// The benchmark's developer console: registers on the bridge, then counts
// the PRNT messages whose text starts with the producers' prefix. Prints
// {"ready": true} once registered, and {"lines": n} when n reaches the
// expected count or the deadline passes; then ends.
//
//   node count_lines_client.mjs <port> <prefix> <expected> <deadline ms>
import net from 'node:net';

const [port, prefix, expectedText, deadlineText] = process.argv.slice(2);
const expected = Number(expectedText);
const marker = Buffer.from(prefix);
const kTextOffset = 40;

let lines = 0;
let ready = false;
let pending = Buffer.alloc(0);

function finish() {
  process.stdout.write(JSON.stringify({ lines }) + '\n');
  process.exit(0);
}

const socket = net.connect(Number(port), '127.0.0.1');
socket.on('connect', () => {
  const header = Buffer.alloc(10);
  header.write('PPCR', 0, 'latin1');
  header.writeUInt16BE(0x00d3, 4);
  header.writeUInt32BE(10, 6);
  socket.write(header);
});
socket.on('data', (chunk) => {
  pending = pending.length ? Buffer.concat([pending, chunk]) : chunk;
  let offset = 0;
  while (pending.length - offset >= 10) {
    const length = pending.readUInt32BE(offset + 6);
    if (length < 10 || pending.length - offset < length) break;
    const tag = pending.toString('latin1', offset, offset + 4);
    if (tag === 'CHAN' && !ready) {
      ready = true;
      process.stdout.write(JSON.stringify({ ready }) + '\n');
    } else if (tag === 'PRNT' &&
               pending.subarray(offset + kTextOffset, offset + kTextOffset + marker.length).equals(marker)) {
      lines += 1;
    }
    offset += length;
  }
  pending = pending.subarray(offset);
  if (lines >= expected) finish();
});
socket.on('error', (error) => {
  console.error(error.message);
  process.exit(1);
});
socket.on('close', finish);
setTimeout(finish, Number(deadlineText));
