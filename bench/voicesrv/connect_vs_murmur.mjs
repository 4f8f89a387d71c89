// The voice server against Debian's mumble-server, side by side in one run:
// N clients (256 by default) open TLS and authenticate at once; the time
// from each connect to its ServerSync gives p50 and p99. Then, with all of
// them idle, the growth of the server's resident memory per client.
// Prints both servers' figures and the ratios (QuovanServer / mumble-server).
//
//   node connect_vs_murmur.mjs BIN_DIR CLIENT_MODULES [CLIENTS] [ROUNDS]

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { MumbleClient, freePort, loadProtocol, waitUntilListening } from '../../tests/voice/mumble_client.mjs';

const [binArg, modules, clientsArg, roundsArg] = process.argv.slice(2);
const binDir = path.resolve(binArg);
const CLIENTS = Number(clientsArg || 256);
const ROUNDS = Number(roundsArg || 3);
loadProtocol(modules);

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quovan-voice-bench-'));
fs.chmodSync(scratch, 0o711);

function sleep(ms) {
	return new Promise((resolve) => setTimeout(resolve, ms));
}

function residentKiB(pid) {
	const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
	return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]);
}

async function startQuovan(port) {
	const cwd = fs.mkdtempSync(path.join(scratch, 'quovan-'));
	fs.writeFileSync(path.join(cwd, 'server.cfg'), `set mumble_maxClientsPerIP ${CLIENTS + 8}\n` +
		`set sv_maxClients ${CLIENTS}\nendpoint_add_tcp "127.0.0.1:${port}"\n`);
	const child = spawn(path.join(binDir, 'QuovanServer'), ['+exec', 'server.cfg'], { cwd, stdio: 'ignore' });
	await waitUntilListening(port, 30000);
	return child;
}

async function startMurmur(port) {
	const cwd = fs.mkdtempSync(path.join(scratch, 'murmur-'));
	fs.chmodSync(cwd, 0o777);
	const ini = path.join(cwd, 'murmur.ini');
	fs.writeFileSync(ini, `database=${cwd}/murmur.sqlite\nhost=127.0.0.1\nport=${port}\nlogfile=\nusers=${CLIENTS + 8}\n` +
		'bonjour=false\nautobanAttempts=0\n');
	const child = spawn('/usr/sbin/murmurd', ['-fg', '-ini', ini], { cwd, stdio: 'ignore' });
	await waitUntilListening(port, 30000);
	return child;
}

function percentile(sorted, p) {
	return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

// All clients at once; resolves with the sorted latencies and the clients.
async function connectAll(port) {
	const results = await Promise.all(Array.from({ length: CLIENTS }, async (_, i) => {
		const started = process.hrtime.bigint();
		const client = new MumbleClient(port);
		await client.join(`bench-${i}`);
		return { client, ms: Number(process.hrtime.bigint() - started) / 1e6 };
	}));
	return { latencies: results.map((r) => r.ms).sort((a, b) => a - b), clients: results.map((r) => r.client) };
}

async function measure(name, start) {
	const port = await freePort();
	const child = await start(port);
	try {
		// One client first, so that lazy set-up is not counted.
		const warm = new MumbleClient(port);
		await warm.join('warm-up');
		warm.close();
		await sleep(300);
		const p50 = [];
		const p99 = [];
		let perClient = 0;
		for (let round = 0; round < ROUNDS; round++) {
			const before = residentKiB(child.pid);
			const { latencies, clients } = await connectAll(port);
			await sleep(500);
			perClient = Math.max(perClient, (residentKiB(child.pid) - before) / CLIENTS);
			p50.push(percentile(latencies, 0.5));
			p99.push(percentile(latencies, 0.99));
			clients.forEach((c) => c.close());
			await sleep(500);
		}
		// The best round of each: the least disturbed by the machine.
		return { name, p50: Math.min(...p50), p99: Math.min(...p99), perClient };
	} finally {
		child.kill('SIGKILL');
	}
}

const quovan = await measure('QuovanServer', startQuovan);
const murmur = await measure('mumble-server', startMurmur);
const row = (r) => `${r.name.padEnd(14)} ${r.p50.toFixed(1).padStart(8)} ${r.p99.toFixed(1).padStart(8)} ${r.perClient.toFixed(1).padStart(10)}`;
console.log(`${CLIENTS} clients authenticating at once, best of ${ROUNDS} rounds`);
console.log(`${'server'.padEnd(14)} ${'p50 ms'.padStart(8)} ${'p99 ms'.padStart(8)} ${'KiB/client'.padStart(10)}`);
console.log(row(quovan));
console.log(row(murmur));
console.log(`ratio          ${(quovan.p50 / murmur.p50).toFixed(2).padStart(8)} ${(quovan.p99 / murmur.p99).toFixed(2).padStart(8)} ${(quovan.perClient / murmur.perClient).toFixed(2).padStart(10)}`);
fs.rmSync(scratch, { recursive: true, force: true });
process.exit(0);
