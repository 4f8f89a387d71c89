// What the voice tests share: the scratch folder, child processes that are
// killed when the tests end, server folders, and starting QuovanServer or
// Debian's mumble-server on a free port.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after } from 'node:test';

import { MumbleClient, freePort, loadProtocol, waitUntilListening } from './mumble_client.mjs';

export const proto = loadProtocol(process.env.VOICE_CLIENT_MODULES);
export const BIN_DIR = process.env.VOICE_BIN_DIR;
export const SCRATCH = fs.mkdtempSync(path.join(process.env.VOICE_SCRATCH_DIR || os.tmpdir(), 'quovan-voice-'));
after(() => fs.rmSync(SCRATCH, { recursive: true, force: true }));

const processes = [];
const clients = [];
// Folders outside SCRATCH, removed with it.
const openFolders = [];
after(() => {
	clients.forEach((c) => c.close());
	processes.forEach((p) => p.kill('SIGKILL'));
	openFolders.forEach((f) => fs.rmSync(f, { recursive: true, force: true }));
});

// A child process whose output the test reads.
export class Running {
	constructor(command, args, cwd) {
		this.output = '';
		this.child = spawn(command, args, { cwd, stdio: ['pipe', 'pipe', 'pipe'] });
		processes.push(this.child);
		const collect = (chunk) => {
			this.output += chunk.toString().replace(/\x1b\[[0-9;]*m/g, '');
		};
		this.child.stdout.on('data', collect);
		this.child.stderr.on('data', collect);
	}

	async waitFor(text, timeoutMs = 20000) {
		const deadline = Date.now() + timeoutMs;
		while (!this.output.includes(text)) {
			assert.ok(Date.now() < deadline, `no "${text}" in:\n${this.output}`);
			assert.equal(this.child.exitCode, null, `exited early:\n${this.output}`);
			await new Promise((resolve) => setTimeout(resolve, 25));
		}
	}

	stop() {
		this.child.kill('SIGKILL');
	}
}

export function connect(port, options) {
	const client = new MumbleClient(port, options);
	clients.push(client);
	return client;
}

export function folder(name, files) {
	const root = path.join(SCRATCH, name);
	fs.mkdirSync(root, { recursive: true });
	for (const [relative, text] of Object.entries(files)) {
		fs.mkdirSync(path.dirname(path.join(root, relative)), { recursive: true });
		fs.writeFileSync(path.join(root, relative), text);
	}
	return root;
}

export async function startQuovan(name, port, config, args = []) {
	const cwd = folder(name, { 'server.cfg': `${config}\nendpoint_add_tcp "127.0.0.1:${port}"\n` });
	const server = new Running(path.join(BIN_DIR, 'QuovanServer'), [...args, '+exec', 'server.cfg'], cwd);
	await server.waitFor('Made a self-signed TLS certificate');
	await waitUntilListening(port);
	return server;
}

export const HAS_MURMUR = fs.existsSync('/usr/sbin/murmurd');

// mumble-server with its own ini on a free port; resolves to { murmur, port }.
export async function startMurmur(name = 'murmur') {
	const port = await freePort();
	// murmurd drops to its own user, which may not reach into the scratch
	// folder (a clone under a private folder, root's home): its folder is
	// made in the system's temporary folder, open to every user.
	const root = fs.mkdtempSync(path.join(os.tmpdir(), `quovan-${name}-`));
	openFolders.push(root);
	fs.chmodSync(root, 0o777);
	fs.writeFileSync(path.join(root, 'murmur.ini'),
		`database=${root}/murmur.sqlite\nhost=127.0.0.1\nport=${port}\nlogfile=\nwelcometext=peer\nbonjour=false\n`);
	const murmur = new Running('/usr/sbin/murmurd', ['-fg', '-ini', path.join(root, 'murmur.ini')], root);
	await murmur.waitFor('Server listening on');
	await waitUntilListening(port, 30000);
	return { murmur, port };
}
