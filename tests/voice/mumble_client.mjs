// A small Mumble control-channel client over Node's TLS: frames are a
// 2-byte type and a 4-byte length, big-endian, then the protobuf body, read
// and written with the npm protocol package's message types.

import net from 'node:net';
import path from 'node:path';
import tls from 'node:tls';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
let proto = null;

// The package lives in the folder the test was given (installed from the
// lock file into the build tree).
export function loadProtocol(modulesFolder) {
	proto = require(path.resolve(modulesFolder, '@tf2pickup-org/mumble-protocol'));
	return proto;
}

export const TYPES = [
	'Version', 'UDPTunnel', 'Authenticate', 'Ping', 'Reject', 'ServerSync', 'ChannelRemove', 'ChannelState',
	'UserRemove', 'UserState', 'BanList', 'TextMessage', 'PermissionDenied', 'ACL', 'QueryUsers', 'CryptSetup',
	'ContextActionModify', 'ContextAction', 'UserList', 'VoiceTarget', 'PermissionQuery', 'CodecVersion',
	'UserStats', 'RequestBlob', 'ServerConfig', 'SuggestConfig',
];

export function encodeFrame(typeName, fields) {
	const type = TYPES.indexOf(typeName);
	const body = Buffer.from(proto[typeName].toBinary(proto[typeName].create(fields)));
	const header = Buffer.alloc(6);
	header.writeUInt16BE(type, 0);
	header.writeUInt32BE(body.length, 2);
	return Buffer.concat([header, body]);
}

export class MumbleClient {
	constructor(port, { host = '127.0.0.1', localAddress } = {}) {
		this.frames = [];
		this.closed = false;
		this.waiters = [];
		this.buffer = Buffer.alloc(0);
		this.socket = tls.connect({ port, host, localAddress, rejectUnauthorized: false });
		this.connected = new Promise((resolve, reject) => {
			this.socket.once('secureConnect', resolve);
			this.socket.once('error', reject);
		});
		this.socket.on('error', () => {});
		this.socket.on('data', (chunk) => this.onData(chunk));
		this.socket.on('close', () => {
			this.closed = true;
			this.wake();
		});
	}

	onData(chunk) {
		this.buffer = Buffer.concat([this.buffer, chunk]);
		while (this.buffer.length >= 6) {
			const length = this.buffer.readUInt32BE(2);
			if (this.buffer.length < 6 + length) {
				break;
			}
			const type = this.buffer.readUInt16BE(0);
			const body = this.buffer.subarray(6, 6 + length);
			this.buffer = this.buffer.subarray(6 + length);
			const name = TYPES[type];
			const message = name && proto[name] && name !== 'UDPTunnel' ? proto[name].fromBinary(body) : null;
			this.frames.push({ type: name, body: Buffer.from(body), message });
		}
		this.wake();
	}

	wake() {
		for (const waiter of this.waiters.splice(0)) {
			waiter();
		}
	}

	send(typeName, fields) {
		this.socket.write(encodeFrame(typeName, fields));
	}

	sendRaw(bytes) {
		this.socket.write(bytes);
	}

	// Resolves when the predicate holds, or rejects after the deadline.
	async until(predicate, what, timeoutMs = 10000) {
		const deadline = Date.now() + timeoutMs;
		while (!predicate()) {
			const left = deadline - Date.now();
			if (left <= 0) {
				throw new Error(`timed out waiting for ${what}; got ${this.frames.map((f) => f.type).join(',')}`);
			}
			await new Promise((resolve) => {
				const timer = setTimeout(resolve, left);
				this.waiters.push(() => {
					clearTimeout(timer);
					resolve();
				});
			});
		}
	}

	// The first frame of the type not yet taken (and that the predicate
	// accepts), after waiting for it.
	async next(typeName, predicate = () => true, timeoutMs = undefined) {
		const wanted = (f) => f.type === typeName && !f.taken && predicate(f.message);
		await this.until(() => this.frames.some(wanted), typeName, timeoutMs);
		const frame = this.frames.find(wanted);
		frame.taken = true;
		return frame;
	}

	async waitClosed(timeoutMs) {
		await this.until(() => this.closed, 'the connection to close', timeoutMs);
	}

	// Version then Authenticate, as Mumble 1.3 sends them; resolves on ServerSync.
	async join(username, { tokens = [], opus = true } = {}) {
		await this.connected;
		this.send('Version', { versionV1: 0x10304, release: '1.3.4', os: 'Linux', osVersion: 'test' });
		this.send('Authenticate', { username, tokens, celtVersions: [-2147483637], opus });
		return this.next('ServerSync');
	}

	close() {
		this.socket.destroy();
	}
}

// A loopback port nothing listens on now.
export function freePort() {
	return new Promise((resolve, reject) => {
		const server = net.createServer();
		server.once('error', reject);
		server.listen(0, '127.0.0.1', () => {
			const { port } = server.address();
			server.close(() => resolve(port));
		});
	});
}

// Retries until a TLS connection to the port is accepted.
export async function waitUntilListening(port, timeoutMs = 20000) {
	const deadline = Date.now() + timeoutMs;
	for (;;) {
		const attempt = new MumbleClient(port);
		try {
			await attempt.connected;
			attempt.close();
			return;
		} catch (error) {
			attempt.close();
			if (Date.now() > deadline) {
				throw new Error(`nothing listens on ${port}: ${error}`);
			}
			await new Promise((resolve) => setTimeout(resolve, 50));
		}
	}
}
