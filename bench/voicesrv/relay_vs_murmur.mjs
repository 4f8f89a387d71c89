// Voice relay against Debian's mumble-server, side by side in one run: for
// each size, N clients join one channel and each sends 20 ms Opus frames
// (50 packets/s, 60-byte frames carrying the send time) over UDP for the
// given seconds. The figures: relayed copies received per second by all
// clients, the p99 relay latency and the server's CPU. The load runs in
// worker processes (one per 32 clients) so that it stays off the server's
// thread; each worker decrypts one copy in eight for the latency sample
// and counts every datagram.
//
//   node relay_vs_murmur.mjs BIN_DIR CLIENT_MODULES [SIZES] [SECONDS]

import { fork, spawn } from 'node:child_process';
import dgram from 'node:dgram';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { MumbleClient, freePort, loadProtocol, opusPacket, readVarint, varint, waitUntilListening } from
	'../../tests/voice/mumble_client.mjs';
import { ClientCrypt } from '../../tests/voice/voice_crypt.mjs';

const FRAME_BYTES = 60;
const SEND_INTERVAL_MS = 20;
const CLIENTS_PER_WORKER = 32;
const SAMPLE_EVERY = 8;
const now = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One worker's clients: joined, UDP bound, then talking on command.
async function worker(modules) {
	loadProtocol(modules);
	const clients = [];
	const latencies = [];
	process.on('message', async (command) => {
		if (command.cmd === 'join') {
			for (const name of command.names) {
				const control = new MumbleClient(command.port);
				await control.join(name);
				const crypt = new ClientCrypt(control.frames.find((f) => f.type === 'CryptSetup').message);
				const socket = dgram.createSocket('udp4');
				const client = { control, crypt, socket, received: 0, bound: false };
				socket.on('message', (packet) => {
					client.received++;
					if (!client.bound) {
						// The ping's answer: the address is bound.
						client.bound = true;
						crypt.decrypt(packet);
						return;
					}
					// One in eight keeps the nonce close enough to follow.
					if (client.received % SAMPLE_EVERY !== 0) {
						return;
					}
					const plain = crypt.decrypt(packet);
					if (plain && plain[0] >> 5 === 4) {
						const session = readVarint(plain, 1);
						const sequence = readVarint(plain, session.next);
						const length = readVarint(plain, sequence.next);
						latencies.push(now() - plain.readDoubleBE(length.next));
					}
				});
				await new Promise((resolve) => socket.bind(0, '127.0.0.1', resolve));
				clients.push(client);
				while (!client.bound) {
					socket.send(crypt.encrypt(Buffer.concat([Buffer.from([0x20]), varint(1)])), command.port, '127.0.0.1');
					await sleep(50);
				}
			}
			process.send({ ready: true });
		} else if (command.cmd === 'go') {
			latencies.length = 0;
			for (const client of clients) {
				client.received = 0;
			}
			const end = now() + command.seconds * 1000;
			let sequence = 0;
			while (now() < end) {
				const tick = now();
				sequence++;
				for (const client of clients) {
					const frame = Buffer.alloc(FRAME_BYTES);
					frame.writeDoubleBE(now(), 0);
					client.socket.send(client.crypt.encrypt(opusPacket(sequence, frame)), command.port, '127.0.0.1');
				}
				await sleep(Math.max(0, SEND_INTERVAL_MS - (now() - tick)));
			}
			await sleep(500);
			const received = clients.reduce((sum, c) => sum + c.received, 0);
			clients.forEach((c) => {
				c.socket.close();
				c.control.close();
			});
			// Exiting before the message is through would lose a large one.
			process.send({ received, latencies }, () => process.exit(0));
		}
	});
}

function cpuSeconds(pid) {
	const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
	return (Number(fields[11]) + Number(fields[12])) / 100;
}

async function startQuovan(binDir, scratch, port, clients) {
	const cwd = fs.mkdtempSync(path.join(scratch, 'quovan-'));
	fs.writeFileSync(path.join(cwd, 'server.cfg'), `set mumble_maxClientsPerIP ${clients + 8}\n` +
		`set sv_maxClients ${Math.min(1023, clients)}\n` +
		`endpoint_add_tcp "127.0.0.1:${port}"\nendpoint_add_udp "127.0.0.1:${port}"\n`);
	const child = spawn(path.join(binDir, 'QuovanServer'), ['+exec', 'server.cfg'], { cwd, stdio: 'ignore' });
	await waitUntilListening(port, 30000);
	return child;
}

async function startMurmur(binDir, scratch, port, clients) {
	const cwd = fs.mkdtempSync(path.join(scratch, 'murmur-'));
	fs.chmodSync(cwd, 0o777);
	const ini = path.join(cwd, 'murmur.ini');
	// The same per-user bandwidth as QuovanServer's built-in 144000.
	fs.writeFileSync(ini, `database=${cwd}/murmur.sqlite\nhost=127.0.0.1\nport=${port}\nlogfile=\n` +
		`users=${clients + 8}\nbandwidth=144000\nbonjour=false\nautobanAttempts=0\n`);
	const child = spawn('/usr/sbin/murmurd', ['-fg', '-ini', ini], { cwd, stdio: 'ignore' });
	await waitUntilListening(port, 30000);
	return child;
}

async function measure(start, binDir, modules, scratch, clients, seconds) {
	const port = await freePort();
	const server = await start(binDir, scratch, port, clients);
	const script = fileURLToPath(import.meta.url);
	const workers = [];
	for (let first = 0; first < clients; first += CLIENTS_PER_WORKER) {
		const child = fork(script, ['--worker', modules]);
		const names = Array.from({ length: Math.min(CLIENTS_PER_WORKER, clients - first) }, (_, i) => `bench-${first + i}`);
		const ready = new Promise((resolve) => child.once('message', resolve));
		child.send({ cmd: 'join', port, names });
		await ready;
		workers.push(child);
	}
	await sleep(500);
	const cpuBefore = cpuSeconds(server.pid);
	const results = workers.map((child) => new Promise((resolve) => child.once('message', resolve)));
	workers.forEach((child) => child.send({ cmd: 'go', port, seconds }));
	const done = await Promise.all(results);
	const cpu = cpuSeconds(server.pid) - cpuBefore;
	server.kill('SIGKILL');
	const latencies = done.flatMap((r) => r.latencies).sort((a, b) => a - b);
	return {
		rate: done.reduce((sum, r) => sum + r.received, 0) / seconds,
		p99: latencies.length ? latencies[Math.min(latencies.length - 1, Math.floor(0.99 * latencies.length))] : NaN,
		cpu: (100 * cpu) / seconds,
		expected: clients * (clients - 1) * (1000 / SEND_INTERVAL_MS),
	};
}

async function main() {
	const [binArg, modules, sizesArg, secondsArg] = process.argv.slice(2);
	const sizes = (sizesArg || '16,64,256').split(',').map(Number);
	const seconds = Number(secondsArg || 30);
	const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quovan-voice-relay-'));
	fs.chmodSync(scratch, 0o711);
	const binDir = path.resolve(binArg);
	console.log(`relayed voice copies per second, ${seconds} s per run (ratio: QuovanServer / mumble-server)`);
	console.log('| clients | offered copies/s | Quovan copies/s | murmur copies/s | ratio | Quovan p99 ms | murmur p99 ms | Quovan CPU % | murmur CPU % |');
	console.log('|---|---|---|---|---|---|---|---|---|');
	let status = 0;
	for (const clients of sizes) {
		const ours = await measure(startQuovan, binDir, modules, scratch, clients, seconds);
		const theirs = await measure(startMurmur, binDir, modules, scratch, clients, seconds);
		const ratio = ours.rate / theirs.rate;
		if (!(ratio >= 1.0)) {
			status = 1;
		}
		console.log(`| ${clients} | ${ours.expected} | ${ours.rate.toFixed(0)} | ${theirs.rate.toFixed(0)} | ${ratio.toFixed(2)} | ` +
			`${ours.p99.toFixed(2)} | ${theirs.p99.toFixed(2)} | ${ours.cpu.toFixed(0)} | ${theirs.cpu.toFixed(0)} |`);
	}
	fs.rmSync(scratch, { recursive: true, force: true });
	process.exit(status);
}

if (process.argv[2] === '--worker') {
	worker(process.argv[3]);
} else {
	main();
}
