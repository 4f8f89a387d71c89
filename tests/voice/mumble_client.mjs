// A small Mumble control-channel client over Node's TLS: frames are a
// 2-byte type and a 4-byte length, big-endian, then the protobuf body, read
// and written with the npm protocol package's message types.

import dgram from 'node:dgram';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import tls from 'node:tls';
import { createRequire } from 'node:module';

import { ClientCrypt } from './voice_crypt.mjs';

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

// A port no other test process holds, free on 127.0.0.1 for TCP and UDP
// alike (a server binds both on one endpoint number). It is taken below the
// kernel's ephemeral range, so no outgoing connection's source port and no
// bind to port 0 can take it before the server binds it, and claimed
// machine-wide with an abstract unix socket held until this process ends,
// as the Python tests' harness does, so parallel tests never share one.
const portClaims = [];

function firstEphemeralPort() {
	return Number(fs.readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]);
}

function listens(server, where) {
	return new Promise((resolve) => {
		server.once('error', () => resolve(false));
		server.listen(where, () => resolve(true));
	});
}

async function bindable(port) {
	const tcp = net.createServer();
	const tcpFree = await listens(tcp, { port, host: '127.0.0.1', exclusive: true });
	if (tcpFree) {
		await new Promise((resolve) => tcp.close(resolve));
	}
	if (!tcpFree) {
		return false;
	}
	const udp = dgram.createSocket('udp4');
	const udpFree = await new Promise((resolve) => {
		udp.once('error', () => resolve(false));
		udp.bind({ port, address: '127.0.0.1', exclusive: true }, () => resolve(true));
	});
	await new Promise((resolve) => udp.close(resolve));
	return udpFree;
}

export async function freePort() {
	const low = 10000;
	const high = Math.max(firstEphemeralPort(), 20000);
	for (let attempt = 0; attempt < 1000; ++attempt) {
		const port = low + Math.floor(Math.random() * (high - low));
		const claim = net.createServer();
		if (!(await listens(claim, { path: `\0quovan-test-port-${port}` }))) {
			continue;
		}
		if (await bindable(port)) {
			claim.unref();
			portClaims.push(claim);
			return port;
		}
		await new Promise((resolve) => claim.close(resolve));
	}
	throw new Error('no free port to claim');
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

// Mumble's variable-length integers, for the non-negative values the tests
// send and read.
export function varint(value) {
	if (value < 0x80) {
		return Buffer.from([value]);
	}
	if (value < 0x4000) {
		return Buffer.from([0x80 | (value >> 8), value & 0xff]);
	}
	if (value < 0x200000) {
		return Buffer.from([0xc0 | (value >> 16), (value >> 8) & 0xff, value & 0xff]);
	}
	const out = Buffer.alloc(5);
	out[0] = 0xf0;
	out.writeUInt32BE(value, 1);
	return out;
}

export function readVarint(bytes, at) {
	const first = bytes[at];
	if ((first & 0x80) === 0) {
		return { value: first, next: at + 1 };
	}
	if ((first & 0xc0) === 0x80) {
		return { value: ((first & 0x3f) << 8) | bytes[at + 1], next: at + 2 };
	}
	if ((first & 0xe0) === 0xc0) {
		return { value: ((first & 0x1f) << 16) | (bytes[at + 1] << 8) | bytes[at + 2], next: at + 3 };
	}
	return { value: bytes.readUInt32BE(at + 1), next: at + 5 };
}

// An Opus voice packet as a client sends it: header (codec 4, target),
// sequence number, one frame with its length, then positional bytes.
export function opusPacket(sequence, frame, { target = 0, positional = Buffer.alloc(0) } = {}) {
	return Buffer.concat([Buffer.from([0x80 | target]), varint(sequence), varint(frame.length), frame, positional]);
}

// A voice packet as a server relays it: the sender's session after the
// header, then the sender's packet without its header.
export function parseRelayed(packet) {
	const session = readVarint(packet, 1);
	const sequence = readVarint(packet, session.next);
	const length = readVarint(packet, sequence.next);
	const frameEnd = length.next + (length.value & 0x1fff);
	return {
		codec: packet[0] >> 5,
		target: packet[0] & 0x1f,
		session: session.value,
		sequence: sequence.value,
		frame: packet.subarray(length.next, frameEnd),
		positional: packet.subarray(frameEnd),
	};
}

// Raw UDPTunnel frames: the body is the voice packet itself.
export function tunnelFrame(packet) {
	const header = Buffer.alloc(6);
	header.writeUInt16BE(1, 0);
	header.writeUInt32BE(packet.length, 2);
	return Buffer.concat([header, packet]);
}

// The voice side of a client: a UDP socket to the server's port, sealed
// with the keys of the server's CryptSetup.
export class VoiceUdp {
	constructor(port, cryptSetup, { host = '127.0.0.1', localAddress } = {}) {
		this.port = port;
		this.host = host;
		this.crypt = cryptSetup ? new ClientCrypt(cryptSetup) : null;
		this.packets = [];
		this.raw = [];
		this.waiters = [];
		this.socket = dgram.createSocket('udp4');
		this.socket.on('message', (message) => {
			this.raw.push(message);
			const plain = this.crypt && this.crypt.decrypt(message);
			if (plain) {
				this.packets.push(plain);
			}
			this.waiters.splice(0).forEach((wake) => wake());
		});
		this.bound = new Promise((resolve) => this.socket.bind(0, localAddress, resolve));
	}

	async send(plain) {
		await this.sendRaw(this.crypt.encrypt(plain));
	}

	async sendRaw(bytes) {
		await this.bound;
		await new Promise((resolve, reject) => this.socket.send(bytes, this.port, this.host, (e) => (e ? reject(e) : resolve())));
	}

	// A UDP ping (kind 1) with a timestamp.
	ping(timestamp) {
		return this.send(Buffer.concat([Buffer.from([0x20]), varint(timestamp)]));
	}

	async until(predicate, what, timeoutMs = 10000) {
		const deadline = Date.now() + timeoutMs;
		while (!predicate()) {
			const left = deadline - Date.now();
			if (left <= 0) {
				throw new Error(`timed out waiting for ${what}; ${this.packets.length} packets, ${this.raw.length} datagrams`);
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

	// The decrypted voice packets (kind 4) received so far.
	voice() {
		return this.packets.filter((p) => p[0] >> 5 === 4);
	}

	close() {
		this.socket.close();
	}
}
