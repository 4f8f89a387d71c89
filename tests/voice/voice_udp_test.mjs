// Voice over UDP and the tunnel, end to end. The test client seals its
// datagrams with its own OCB2 (voice_crypt.mjs): first against Debian's
// mumble-server, where a second client hearing the first proves that
// encryption on its own, then against QuovanServer with the control channel
// and the game channel on one port.
//
//   node --test voice_udp_test.mjs   (VOICE_BIN_DIR, VOICE_CLIENT_MODULES set)

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, describe, test } from 'node:test';

import { VoiceUdp, freePort, opusPacket, parseRelayed, tunnelFrame, waitUntilListening } from './mumble_client.mjs';
import { ocb2 } from './voice_crypt.mjs';
import { BIN_DIR, HAS_MURMUR, Running, connect, folder, startMurmur } from './voice_harness.mjs';

const GAME_SECRET = 'voice-udp-secret';
const udps = [];
// Open sockets would keep the test process alive after the last test.
after(() => udps.forEach((u) => u.close()));

// A joined control connection and its UDP side; resolves once a UDP ping
// came back, so the server has bound the client's address.
async function talker(port, name, { udp = true, tokens = [] } = {}) {
	const control = connect(port);
	const sync = await control.join(name, { tokens });
	const setup = control.frames.find((f) => f.type === 'CryptSetup').message;
	const voice = new VoiceUdp(port, setup);
	udps.push(voice);
	if (udp) {
		await bindUdp(voice);
	}
	return { control, voice, session: sync.message.session };
}

// Pings until one comes back (the first may be lost while the server binds).
async function bindUdp(voice) {
	const deadline = Date.now() + 10000;
	while (!voice.packets.some((p) => p[0] >> 5 === 1)) {
		assert.ok(Date.now() < deadline, 'no UDP ping came back');
		await voice.ping(Date.now() % 100000);
		await voice.until(() => voice.packets.some((p) => p[0] >> 5 === 1), 'the UDP ping', 300).catch(() => {});
	}
}

let sequence = 0;
const frame = (text) => Buffer.from(text.padEnd(24, '.'));

// Sends the packet until the listener has one whose frame matches (and
// that the predicate accepts), then returns that packet, decrypted as
// relayed.
async function heardBy(listener, send, text, timeoutMs = 10000, accept = () => true) {
	const wanted = frame(text);
	const matches = () => listener.voice().map(parseRelayed).find((p) => p.frame.equals(wanted) && accept(p));
	const deadline = Date.now() + timeoutMs;
	while (!matches()) {
		assert.ok(Date.now() < deadline, `"${text}" never arrived`);
		await send(opusPacket(++sequence, wanted));
		await listener.until(matches, text, 250).catch(() => {});
	}
	return matches();
}

// Waits a moment of voice flowing, then says whether anything with the text
// reached the listener.
async function silentFor(listener, text, waitMs = 400) {
	await new Promise((resolve) => setTimeout(resolve, waitMs));
	const wanted = frame(text);
	return !listener.voice().map(parseRelayed).some((p) => p.frame.equals(wanted));
}

const tunnelled = (control, text) => control.frames.some((f) => f.type === 'UDPTunnel' &&
	parseRelayed(f.body).frame.equals(frame(text)));

describe('the client crypt', () => {
	test('agrees with the published OCB2-AES-128 vectors', () => {
		const counting = (n) => Buffer.from([...Array(n).keys()]);
		for (const [length, cipher, tag] of [
			[0, '', 'bf3108130773ad5ec70ec69e7875a7b0'],
			[8, 'c636b3a868f429bb', 'a45f5fdea5c088d1d7c8be37cabc8c5c'],
			[16, '52e48f5d19fe2d9869f0c4a4b3d2be57', 'f7ee49ae7aa5b5e6645db6b3966136f9'],
			[40, 'f75d6bc8b4dc8d66b836a2b08b32a6369f1cd3c5228d79fd6c267f5f6aa7b231c7dfb9d59951ae9c',
				'9db0cdf880f73e3e10d4eb3217766688'],
		]) {
			const sealed = ocb2(counting(16), counting(16), counting(length), false);
			assert.equal(sealed.output.toString('hex'), cipher);
			assert.equal(sealed.tag.toString('hex'), tag);
			assert.ok(ocb2(counting(16), counting(16), sealed.output, true).output.equals(counting(length)));
		}
	});
});

describe('against mumble-server', { skip: !HAS_MURMUR && 'mumble-server is not installed' }, () => {
	test('a second client hears the first over UDP', async () => {
		const { murmur, port } = await startMurmur('murmur-udp');
		const a = await talker(port, 'peer-a');
		const b = await talker(port, 'peer-b');
		const heard = await heardBy(b.voice, (p) => a.voice.send(p), 'through murmur');
		assert.equal(heard.session, a.session);
		assert.equal(heard.codec, 4);
		murmur.stop();
	});
});

describe('against QuovanServer', () => {
	let port;
	let server;

	test('starts with TCP and UDP on one port', async () => {
		port = await freePort();
		const cwd = folder('udp-main', {
			'resources/[test]/mutetest/kymanifest.lua':
				"ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n",
			// Mutes player 7's voice clients once one has joined.
			'resources/[test]/mutetest/server.lua': `
Ostra.CreateThread(function()
	for _ = 1, 2400 do
		MumbleSetPlayerMuted(7, true)
		if MumbleIsPlayerMuted(7) then
			print('muted 7: true')
			return
		end
		Ostra.Wait(50)
	end
end)
`,
			'resources/[managers]/sessionmanager/kymanifest.lua': "ky_version 'cerulean'\ngame 'gta5'\n",
			'server.cfg': 'set sv_maxClients 32\nset mumble_adminPass "udp-admin"\nensure mutetest\n' +
				`set sv_secret "${GAME_SECRET}"\n` +
				`endpoint_add_tcp "127.0.0.1:${port}"\nendpoint_add_udp "127.0.0.1:${port}"\n`,
		});
		server = new Running(path.join(BIN_DIR, 'QuovanServer'), ['+exec', 'server.cfg'], cwd);
		await server.waitFor('Made a self-signed TLS certificate');
		await waitUntilListening(port);
	});

	test('the server-list ping from a fresh address gets its reply byte for byte', async () => {
		const a = await talker(port, 'ping-a');
		const pinger = new VoiceUdp(port, null);
		udps.push(pinger);
		const request = Buffer.from([0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8]);
		await pinger.sendRaw(request);
		await pinger.until(() => pinger.raw.length > 0, 'the ping reply');
		const expected = Buffer.from([0, 1, 4, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 1, 0, 0, 0, 64, 0, 0x02, 0x32, 0x80]);
		assert.equal(pinger.raw[0].toString('hex'), expected.toString('hex'));
		a.control.close();
	});

	test('channel members hear each other over UDP, positional bytes only with a shared context', async () => {
		const a = await talker(port, 'udp-a');
		const b = await talker(port, 'udp-b');
		const c = await talker(port, 'udp-c');
		const positional = Buffer.from('0123456789ab');
		const send = (p) => a.voice.send(Buffer.concat([p, positional]));

		for (const listener of [b, c]) {
			const heard = await heardBy(listener.voice, send, 'to the channel');
			assert.equal(heard.session, a.session);
			assert.equal(heard.codec, 4);
			assert.equal(heard.target, 3);
			assert.equal(heard.positional.length, 0, 'no contexts: no positional bytes');
		}
		assert.ok(await silentFor(a.voice, 'to the channel'), 'the sender never hears itself');

		for (const client of [a, b]) {
			client.control.send('UserState', { pluginContext: Buffer.from('game\0') });
		}
		// The contexts travel over TCP, the voice over UDP: wait for them.
		const shared = await heardBy(b.voice, send, 'with contexts', 10000, (p) => p.positional.length > 0);
		assert.ok(shared.positional.equals(positional));
		const other = await heardBy(c.voice, send, 'after contexts');
		assert.equal(other.positional.length, 0);
		[a, b, c].forEach((t) => t.control.close());
	});

	test('a client without UDP gets voice tunnelled, and tunnelled voice is relayed', async () => {
		const a = await talker(port, 'tun-a');
		const d = await talker(port, 'tun-d', { udp: false });
		const deadline = Date.now() + 10000;
		while (!tunnelled(d.control, 'to d')) {
			assert.ok(Date.now() < deadline, 'no tunnelled voice');
			await a.voice.send(opusPacket(++sequence, frame('to d')));
			await d.control.until(() => tunnelled(d.control, 'to d'), 'the tunnel', 250).catch(() => {});
		}
		const heard = await heardBy(a.voice, async (p) => d.control.sendRaw(tunnelFrame(p)), 'from d');
		assert.equal(heard.session, d.session);
		[a, d].forEach((t) => t.control.close());
	});

	test('whisper targets, loopback, listeners and deaf clients', async () => {
		const a = await talker(port, 'w-a');
		const b = await talker(port, 'w-b');
		const c = await talker(port, 'w-c');
		const deaf = await talker(port, 'w-deaf');
		const away = await talker(port, 'w-away');
		deaf.control.send('UserState', { selfDeaf: true });
		await a.control.next('UserState', (m) => m.session === deaf.session && m.selfDeaf);
		away.control.send('ChannelState', { parent: 0, name: 'w-room', temporary: true });
		const room = await away.control.next('ChannelState', (m) => m.name === 'w-room');
		await away.control.until(() => away.control.frames.some((f) => f.type === 'UserState' &&
			f.message.session === away.session && f.message.channelId === room.message.channelId), 'the move');

		a.control.send('VoiceTarget', { id: 1, targets: [{ session: [c.session] }] });
		a.control.send('VoiceTarget', { id: 2, targets: [{ channelId: 0, children: true }] });
		const whisper = (target) => (p) => { p[0] = 0x80 | target; return a.voice.send(p); };

		await heardBy(c.voice, whisper(1), 'to c alone');
		for (const other of [b, deaf, away]) {
			assert.ok(await silentFor(other.voice, 'to c alone', 50));
		}

		await heardBy(away.voice, whisper(2), 'to the tree');
		await heardBy(b.voice, whisper(2), 'to the tree');
		assert.ok(await silentFor(deaf.voice, 'to the tree'));

		const back = await heardBy(a.voice, whisper(31), 'loopback');
		assert.equal(back.target, 0);
		assert.equal(back.session, a.session);
		assert.ok(await silentFor(b.voice, 'loopback', 50));

		assert.ok(await silentFor(away.voice, 'before listening', 0));
		away.control.send('UserState', { listeningChannelAdd: [0] });
		await heardBy(away.voice, (p) => a.voice.send(p), 'to listeners');
		assert.ok(await silentFor(deaf.voice, 'to listeners'));
		[a, b, c, deaf, away].forEach((t) => t.control.close());
	});

	test('a stock ENet game client connects on the same port while voice flows', async () => {
		const a = await talker(port, 'game-a');
		const b = await talker(port, 'game-b');
		const peer = new Running('/usr/bin/python3',
			[path.join(path.dirname(fileURLToPath(import.meta.url)), 'game_peer.py'), String(port), GAME_SECRET]);
		const before = b.voice.voice().length;
		const deadline = Date.now() + 30000;
		while (!peer.output.includes('game still connected') && !peer.output.includes('game disconnected')) {
			assert.ok(Date.now() < deadline, `the game client never finished:\n${peer.output}`);
			assert.equal(peer.child.exitCode, null, `the game client failed:\n${peer.output}`);
			await a.voice.send(opusPacket(++sequence, frame('beside the game')));
			await new Promise((resolve) => setTimeout(resolve, 20));
		}
		assert.ok(peer.output.includes('game connected\ngame still connected'), peer.output);
		assert.ok(b.voice.voice().length > before, 'voice flowed meanwhile');
		[a, b].forEach((t) => t.control.close());
	});

	test('seven undecryptable datagrams from a voice host leave the address to the game channel', async () => {
		const unbound = await talker(port, 'unbound', { udp: false });
		const noisy = new VoiceUdp(port, null);
		udps.push(noisy);
		for (let i = 0; i < 7; i++) {
			await noisy.sendRaw(Buffer.alloc(40, 0x5a));
		}
		await noisy.sendRaw(Buffer.from([0, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9]));
		const fresh = new VoiceUdp(port, null);
		udps.push(fresh);
		await fresh.sendRaw(Buffer.from([0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8]));
		await fresh.until(() => fresh.raw.length > 0, 'the fresh address\'s reply');
		await new Promise((resolve) => setTimeout(resolve, 300));
		assert.equal(noisy.raw.length, 0, 'the noisy address is no voice client until the purge');
		unbound.control.close();
	});

	test('a burst to a crowded channel reaches every listener whole, each listener\'s copies in nonce order', async () => {
		const a = await talker(port, 'crowd-talker');
		const listeners = [];
		for (let i = 0; i < 20; i++) {
			listeners.push(await talker(port, `crowd-${i}`));
		}
		for (const listener of listeners) {
			await heardBy(listener.voice, (p) => a.voice.send(p), 'crowd warm-up');
		}
		const before = listeners.map((l) => ({ datagrams: l.voice.raw.length, opened: l.voice.packets.length }));
		// Sent at once, so that the server relays them in few services of
		// hundreds of copies, which its senders share out.
		const first = sequence + 1;
		const burst = [];
		for (let i = 0; i < 25; i++) {
			burst.push(a.voice.send(opusPacket(++sequence, frame('crowd burst'))));
		}
		await Promise.all(burst);
		// Its end: a last packet, sent until every listener has it.
		for (const listener of listeners) {
			await heardBy(listener.voice, (p) => a.voice.send(p), 'crowd end');
		}
		// Voice that waited over 150 ms at the server's socket is dropped for
		// every listener alike (a machine can be that busy), so the claim is:
		// every listener heard the same packets, in the order sent, and each
		// copy carried that listener's next nonce.
		const wanted = frame('crowd burst');
		const heard = (l) => l.voice.voice().map(parseRelayed).filter((p) => p.frame.equals(wanted)).map((p) => p.sequence);
		const relayed = heard(listeners[0]);
		assert.ok(relayed.length > 0, 'the burst was relayed');
		assert.ok(relayed.every((s, k) => s >= first && s < first + 25 && (k === 0 || s > relayed[k - 1])),
			`in the order sent, once each: ${relayed}`);
		for (const [i, listener] of listeners.entries()) {
			assert.deepEqual(heard(listener), relayed, `listener ${i} heard what listener 0 heard`);
			const datagrams = listener.voice.raw.slice(before[i].datagrams);
			assert.equal(listener.voice.packets.length - before[i].opened, datagrams.length, `listener ${i}: every copy opens`);
			datagrams.forEach((d, k) => k > 0 && assert.equal(d[0], (datagrams[k - 1][0] + 1) & 0xff,
				`listener ${i}: copy ${k} carries the next nonce`));
		}
		[a, ...listeners].forEach((t) => t.control.close());
	});

	test('a sender over its allowance is cut', async () => {
		const a = await talker(port, 'burst-a');
		const b = await talker(port, 'burst-b');
		await heardBy(b.voice, (p) => a.voice.send(p), 'warm-up');
		const before = b.voice.voice().length;
		// 80 packets of about 1000 bytes, each charged its length and 32:
		// far beyond the 22500 bytes a second allows. Sent at once, not one
		// send after the other: on a busy machine awaited sends spread over a
		// second, and the allowance refills meanwhile. The once-a-second
		// refill may still fall inside the burst: at most 21 packets pass on
		// a full allowance, and 18 more on the refill.
		const burst = [];
		for (let i = 0; i < 80; i++) {
			burst.push(a.voice.send(opusPacket(++sequence, Buffer.alloc(990, 0x61))));
		}
		await Promise.all(burst);
		await new Promise((resolve) => setTimeout(resolve, 500));
		const relayed = b.voice.voice().length - before;
		assert.ok(relayed > 0 && relayed <= 39, `relayed ${relayed} of 80`);
		[a, b].forEach((t) => t.control.close());
	});

	test('a client whose packets stop decrypting is asked to resync, at most once per 5 s', async () => {
		const a = await talker(port, 'resync-a');
		const started = Date.now();
		while (Date.now() - started < 7000) {
			await a.voice.sendRaw(Buffer.alloc(30, 0x11));
			await new Promise((resolve) => setTimeout(resolve, 100));
		}
		const requests = a.control.frames.filter((f) => f.type === 'CryptSetup' && f.body.length === 0);
		assert.equal(requests.length, 1, 'one request after 5 s without a good packet');
		a.control.close();
	});

	test('nothing of a muted or kicked client is relayed', async () => {
		const admin = await talker(port, 'k-admin', { tokens: ['udp-admin'] });
		const listener = await talker(port, 'k-listener');
		const player = await talker(port, '[7] player');
		const kicked = await talker(port, 'k-kicked');
		await heardBy(listener.voice, (p) => kicked.voice.send(p), 'before the kick');

		await server.waitFor('muted 7: true');
		for (let i = 0; i < 5; i++) {
			await player.voice.send(opusPacket(++sequence, frame('after the mute')));
		}
		assert.ok(await silentFor(listener.voice, 'after the mute'));

		admin.control.send('UserRemove', { session: kicked.session, reason: 'out' });
		await listener.control.next('UserRemove', (m) => m.session === kicked.session);
		for (let i = 0; i < 5; i++) {
			await kicked.voice.send(opusPacket(++sequence, frame('after the kick')));
		}
		assert.ok(await silentFor(listener.voice, 'after the kick'));
		[admin, listener, player, kicked].forEach((t) => t.control.close());
		server.stop();
	});
});
