// Voice relay against Debian's mumble-server, side by side in one run: for
// each size, N clients join one channel and each sends an Opus frame every
// FRAME_MS (20 ms unless given: 50 packets/s; 10 ms gives 100 packets/s),
// 60-byte frames carrying the send time, over UDP for the given seconds. The figures: relayed copies received per second by all
// clients, the p99 relay latency and the server's CPU. The load is
// voicesrv_load (C++, one libuv loop per thread, every copy opened and
// timed), kept on cores of its own: the server gets the others.
//
//   node relay_vs_murmur.mjs BIN_DIR LOAD_PROGRAM [SIZES] [SECONDS] [LOAD_THREADS] [FRAME_MS]

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

import { freePort } from '../../tests/voice/mumble_client.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Retries a TCP connection until the port accepts one.
async function waitUntilListening(port, timeoutMs) {
	const deadline = Date.now() + timeoutMs;
	for (;;) {
		const accepted = await new Promise((resolve) => {
			const socket = net.connect(port, '127.0.0.1', () => {
				socket.destroy();
				resolve(true);
			});
			socket.once('error', () => resolve(false));
		});
		if (accepted) {
			return;
		}
		if (Date.now() > deadline) {
			throw new Error(`nothing listens on ${port}`);
		}
		await sleep(100);
	}
}

// The last `loadThreads` cores for the load, the others for the server.
function cores(loadThreads) {
	const count = os.cpus().length;
	const split = Math.max(1, count - loadThreads);
	return { server: `0-${split - 1}`, load: `${split}-${count - 1}` };
}

function cpuSeconds(pid) {
	const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
	return (Number(fields[11]) + Number(fields[12])) / 100;
}

async function startQuovan(binDir, scratch, port, clients, serverCores) {
	const cwd = fs.mkdtempSync(path.join(scratch, 'quovan-'));
	fs.writeFileSync(path.join(cwd, 'server.cfg'), `set mumble_maxClientsPerIP ${clients + 8}\n` +
		`set sv_maxClients ${Math.min(1023, clients)}\n` +
		`endpoint_add_tcp "127.0.0.1:${port}"\nendpoint_add_udp "127.0.0.1:${port}"\n`);
	const child = spawn('taskset', ['-c', serverCores, path.join(binDir, 'QuovanServer'), '+exec', 'server.cfg'],
		{ cwd, stdio: 'ignore' });
	await waitUntilListening(port, 30000);
	return child;
}

async function startMurmur(binDir, scratch, port, clients, serverCores) {
	const cwd = fs.mkdtempSync(path.join(scratch, 'murmur-'));
	fs.chmodSync(cwd, 0o777);
	const ini = path.join(cwd, 'murmur.ini');
	// The same per-user bandwidth as QuovanServer's built-in 144000.
	fs.writeFileSync(ini, `database=${cwd}/murmur.sqlite\nhost=127.0.0.1\nport=${port}\nlogfile=\n` +
		`users=${clients + 8}\nbandwidth=144000\nbonjour=false\nautobanAttempts=0\n`);
	const child = spawn('taskset', ['-c', serverCores, '/usr/sbin/murmurd', '-fg', '-ini', ini], { cwd, stdio: 'ignore' });
	await waitUntilListening(port, 30000);
	return child;
}

async function measure(start, binDir, load, scratch, clients, seconds, loadThreads, frameMs) {
	const port = await freePort();
	const split = cores(loadThreads);
	const server = await start(binDir, scratch, port, clients, split.server);
	try {
		return await talk(server, load, port, clients, seconds, loadThreads, frameMs, split.load);
	} finally {
		server.kill('SIGKILL');
		await new Promise((resolve) => (server.exitCode !== null || server.signalCode ? resolve() : server.once('exit', resolve)));
	}
}

// One run of the load against a started server.
async function talk(server, load, port, clients, seconds, loadThreads, frameMs, loadCores) {
	const generator = spawn('taskset', ['-c', loadCores, load, String(port), String(clients), String(seconds),
		String(loadThreads), String(frameMs)], { stdio: ['ignore', 'pipe', 'inherit'] });
	let cpuBefore = null;
	let cpuAfter = null;
	let result = null;
	for await (const line of readline.createInterface({ input: generator.stdout })) {
		if (line === 'talking') {
			cpuBefore = cpuSeconds(server.pid);
		} else if (line.startsWith('received ')) {
			cpuAfter = cpuSeconds(server.pid);
			const [, received, , failed, , p50, , p99] = line.split(' ');
			result = { received: Number(received), failed: Number(failed), p50: Number(p50), p99: Number(p99) };
		}
	}
	const exitCode = await new Promise((resolve) => (generator.exitCode !== null ? resolve(generator.exitCode) :
		generator.once('exit', resolve)));
	if (exitCode !== 0 || !result || cpuBefore === null) {
		throw new Error(`the load did not finish (exit ${exitCode})`);
	}
	return {
		rate: result.received / seconds,
		p99: result.p99,
		cpu: (100 * (cpuAfter - cpuBefore)) / seconds,
		expected: clients * (clients - 1) * (1000 / frameMs),
	};
}

async function main() {
	const [binArg, load, sizesArg, secondsArg, threadsArg, frameArg] = process.argv.slice(2);
	const sizes = (sizesArg || '16,64,256').split(',').map(Number);
	const seconds = Number(secondsArg || 30);
	const loadThreads = Number(threadsArg || 4);
	const frameMs = Number(frameArg || 20);
	const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quovan-voice-relay-'));
	fs.chmodSync(scratch, 0o711);
	const binDir = path.resolve(binArg);
	console.log(`relayed voice copies per second, ${seconds} s per run, a frame every ${frameMs} ms, ` +
		`load on cores ${cores(loadThreads).load} ` +
		'(ratio: QuovanServer / mumble-server)');
	console.log('| clients | offered copies/s | Quovan copies/s | murmur copies/s | ratio | Quovan p99 ms | murmur p99 ms | Quovan CPU % | murmur CPU % |');
	console.log('|---|---|---|---|---|---|---|---|---|');
	let status = 0;
	try {
		status = await compare(binDir, load, scratch, sizes, seconds, loadThreads, frameMs);
	} finally {
		fs.rmSync(scratch, { recursive: true, force: true });
	}
	process.exit(status);
}

async function compare(binDir, load, scratch, sizes, seconds, loadThreads, frameMs) {
	let status = 0;
	for (const clients of sizes) {
		const ours = await measure(startQuovan, binDir, load, scratch, clients, seconds, loadThreads, frameMs);
		const theirs = await measure(startMurmur, binDir, load, scratch, clients, seconds, loadThreads, frameMs);
		const ratio = ours.rate / theirs.rate;
		if (!(ratio >= 1.0)) {
			status = 1;
		}
		console.log(`| ${clients} | ${ours.expected} | ${ours.rate.toFixed(0)} | ${theirs.rate.toFixed(0)} | ${ratio.toFixed(2)} | ` +
			`${ours.p99.toFixed(2)} | ${theirs.p99.toFixed(2)} | ${ours.cpu.toFixed(0)} | ${theirs.cpu.toFixed(0)} |`);
	}
	return status;
}

main();
