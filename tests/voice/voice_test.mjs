// The voice server end to end, with a Mumble client written over Node's
// TLS and the npm protocol package. The client first proves its framing
// against Debian's mumble-server, then talks to the real QuovanServer.
//
//   node --test voice_test.mjs   (VOICE_BIN_DIR, VOICE_CLIENT_MODULES set)

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { describe, test } from 'node:test';

import { encodeFrame, freePort, waitUntilListening } from './mumble_client.mjs';
import { BIN_DIR, HAS_MURMUR, Running, connect, folder, proto, startMurmur, startQuovan } from './voice_harness.mjs';

const GREETING = ['Version', 'CryptSetup', 'CodecVersion', 'ChannelState', 'UserState', 'ServerSync', 'ServerConfig'];

// The greeting's message types in order, each kind once.
function greetingKinds(client) {
	const kinds = [];
	for (const frame of client.frames) {
		if (kinds.at(-1) !== frame.type) {
			kinds.push(frame.type);
		}
	}
	return kinds;
}

describe('against mumble-server', { skip: !HAS_MURMUR && 'mumble-server is not installed' }, () => {
	test('its greeting arrives in the known order', async () => {
		const { murmur, port } = await startMurmur();

		const client = connect(port);
		const sync = await client.join('peer-test');
		assert.equal(sync.message.welcomeText, 'peer');
		await client.next('ServerConfig');
		const crypt = client.frames.find((f) => f.type === 'CryptSetup').message;
		assert.equal(crypt.key.length, 16);
		assert.equal(crypt.serverNonce.length, 16);
		assert.equal(crypt.clientNonce.length, 16);
		for (const kind of GREETING) {
			assert.ok(client.frames.some((f) => f.type === kind), kind);
		}
		client.close();
		murmur.stop();
	});
});

describe('against QuovanServer', () => {
	const resources = {
		'resources/[test]/voicetest/kymanifest.lua':
			"ky_version 'cerulean'\ngame 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n",
		'resources/[test]/voicetest/server.lua': `
MumbleCreateChannel(5)
MumbleCreateChannel(5)
MumbleCreateChannel(0)
print('voice channels made')
Ostra.CreateThread(function()
	for _ = 1, 400 do
		MumbleSetPlayerMuted(7, true)
		if MumbleIsPlayerMuted(7) then
			print('player 7 muted, player 8 muted: ' .. tostring(MumbleIsPlayerMuted(8)))
			return
		end
		Ostra.Wait(50)
	end
end)
`,
	};

	let port;
	let server;

	test('starts with a voice resource', async () => {
		port = await freePort();
		const cwd = folder('main', {
			...resources,
			// A short TCP idle time-out, which voice streams must outlive.
			'server.cfg': `set mumble_adminPass "Sesame-Admin"\nset mumble_logLevel 3\nensure voicetest\n` +
				'set sv_tcpConnectionTimeoutSeconds 2\n' +
				`endpoint_add_tcp "127.0.0.1:${port}"\n`,
		});
		server = new Running(path.join(BIN_DIR, 'QuovanServer'), ['+exec', 'server.cfg'], cwd);
		await server.waitFor('voice channels made');
		await waitUntilListening(port);
	});

	test('greets an authenticated client in order, byte for byte', async () => {
		const client = connect(port);
		await client.join('greeted');
		await client.next('ServerConfig');
		assert.deepEqual(greetingKinds(client), GREETING);
		const version = client.frames[0].message;
		assert.equal(version.versionV1, 0x10400);
		assert.equal(version.release, '0.2.17');
		assert.equal(version.os, 'Halvard Core');
		const crypt = client.frames.find((f) => f.type === 'CryptSetup').message;
		assert.deepEqual([crypt.key.length, crypt.serverNonce.length, crypt.clientNonce.length], [16, 16, 16]);
		const sync = client.frames.find((f) => f.type === 'ServerSync');
		assert.deepEqual(sync.body, Buffer.concat([Buffer.from([0x08, sync.message.session, 0x10, 0x80, 0xe5, 0x08, 0x1a, 19]),
			Buffer.from('Welcome to Brantle!')]));
		const config = client.frames.find((f) => f.type === 'ServerConfig');
		assert.deepEqual(config.body, Buffer.from([0x18, 0x01, 0x20, 0x80, 0x04, 0x28, 0x00]));
		const root = client.frames.find((f) => f.type === 'ChannelState').message;
		assert.deepEqual([root.channelId, root.name, root.description], [0, 'Root', 'The root.']);
		const game = client.frames.filter((f) => f.type === 'ChannelState' && f.message.name === 'Game Channel 5');
		assert.equal(game.length, 1);
		assert.equal(game[0].message.parent, 0);
		assert.equal(game[0].message.description, 'Permanent channel.');
		client.close();
	});

	test('a second client appears to the first', async () => {
		const first = connect(port);
		await first.join('first');
		const second = connect(port);
		const sync = await second.join('second');
		await first.until(() => first.frames.some((f) => f.type === 'UserState' && f.message.name === 'second'),
			'the second user');
		const seen = second.frames.filter((f) => f.type === 'UserState').map((f) => f.message.name);
		assert.ok(seen.includes('first') && seen.includes('second'), seen.join());
		assert.ok(sync.message.session > 0);

		second.close();
		const removed = await first.next('UserRemove');
		assert.equal(removed.message.session, sync.message.session);
		first.close();
	});

	test('a name in use and an invalid name are rejected and closed', async () => {
		const holder = connect(port);
		await holder.join('holder');
		for (const [name, type, reason] of [
			['holder', proto.Reject_RejectType.UsernameInUse, 'Username already in use'],
			['', proto.Reject_RejectType.InvalidUsername, 'Invalid username'],
			['x'.repeat(128), proto.Reject_RejectType.InvalidUsername, 'Invalid username'],
		]) {
			const client = connect(port);
			await client.connected;
			client.send('Version', { versionV1: 0x10304 });
			client.send('Authenticate', { username: name, opus: true });
			const reject = await client.next('Reject');
			assert.equal(reject.message.type, type);
			assert.equal(reject.message.reason, reason);
			await client.waitClosed();
		}
		holder.close();
	});

	test('temporary channels are made, joined and removed, and refused by the rules', async () => {
		const maker = connect(port);
		const sync = await maker.join('maker');
		const watcher = connect(port);
		await watcher.join('watcher');

		maker.send('ChannelState', { parent: 0, name: 'party', temporary: true });
		const created = await watcher.next('ChannelState', (m) => m.name === 'party');
		const id = created.message.channelId;
		await watcher.until(() => watcher.frames.some((f) => f.type === 'UserState' &&
			f.message.session === sync.message.session && f.message.channelId === id), 'the move into party');

		for (const [fields, reason] of [
			[{ parent: 0, name: 'kept' }, 'Only temporary channels are supported by Brantle'],
			[{ parent: 0, name: 'party', temporary: true }, 'Channel already exists'],
			[{ parent: id, name: 'inner', temporary: true }, 'Parent channel is temporary channel'],
			[{ channelId: 0, name: 'rename' }, 'Not supported by Brantle'],
			[{ parent: 0, name: 'n'.repeat(513), temporary: true }, 'Channel name too long'],
		]) {
			maker.send('ChannelState', fields);
			const denied = await maker.next('PermissionDenied');
			assert.equal(denied.message.reason, reason);
			assert.equal(denied.message.type, proto.PermissionDenied_DenyType.Text);
		}

		maker.send('UserState', { channelId: 0 });
		const remove = await watcher.next('ChannelRemove', (m) => m.channelId === id);
		assert.equal(remove.message.channelId, id);
		maker.close();
		watcher.close();
	});

	test('the admin token makes an admin who kicks and bans', async () => {
		const admin = connect(port);
		await admin.join('admin', { tokens: ['sesame-ADMIN'] });
		const user = connect(port);
		const userSync = await user.join('user');
		const target = connect(port, { localAddress: '127.0.0.2' });
		const targetSync = await target.join('target');

		for (const [client, permissions] of [[admin, 0x30d3e], [user, 0xd0e]]) {
			client.send('PermissionQuery', { channelId: 0 });
			assert.equal((await client.next('PermissionQuery')).message.permissions, permissions);
		}

		user.send('UserRemove', { session: targetSync.message.session });
		assert.equal((await user.next('PermissionDenied')).message.reason, 'Permission denied');

		admin.send('UserRemove', { session: userSync.message.session, reason: 'kicked' });
		for (const client of [admin, user, target]) {
			const removed = await client.next('UserRemove');
			assert.equal(removed.message.session, userSync.message.session);
			assert.equal(removed.message.reason, 'kicked');
		}
		// The kicked client is closed once its next bytes are handled.
		user.send('Ping', { timestamp: 1n });
		await user.waitClosed();

		admin.send('UserRemove', { session: targetSync.message.session, reason: 'banned', ban: true });
		for (const client of [admin, target]) {
			await client.next('UserRemove', (m) => m.session === targetSync.message.session && m.ban);
		}
		target.send('Ping', { timestamp: 1n });
		await target.waitClosed();

		const again = connect(port, { localAddress: '127.0.0.2' });
		await again.connected;
		again.send('Version', { versionV1: 0x10304 });
		again.send('Authenticate', { username: 'target', opus: true });
		assert.equal((await again.next('Reject')).message.reason, 'You were banned from the server');
		await again.waitClosed();

		const elsewhere = connect(port);
		await elsewhere.join('elsewhere');

		admin.send('BanList', { query: true });
		const list = (await admin.next('BanList')).message;
		assert.equal(list.bans.length, 1);
		assert.deepEqual([...list.bans[0].address], [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 127, 0, 0, 2]);
		assert.equal(list.bans[0].mask, 128);
		admin.close();
		elsewhere.close();
	});

	test('the mute natives act on the client named with the player prefix', async () => {
		const player = connect(port);
		const sync = await player.join('[7] Seven');
		await server.waitFor('player 7 muted, player 8 muted: false');
		const later = connect(port);
		await later.join('later');
		const seven = later.frames.find((f) => f.type === 'UserState' && f.message.session === sync.message.session);
		assert.equal(seven.message.mute, true);
		player.close();
		later.close();
	});

	test('HTTP on the same port answers while voice clients are connected', async () => {
		const client = connect(port);
		await client.join('listener');
		for (const args of [['--http2', `https://127.0.0.1:${port}/nope`], ['--http1.1', `https://127.0.0.1:${port}/nope`],
			[`http://127.0.0.1:${port}/nope`]]) {
			const result = spawnSync('curl', ['-sk', '--max-time', '10', ...args], { encoding: 'utf8' });
			assert.equal(result.status, 0, result.stderr);
			assert.equal(result.stdout, 'Route /nope not found.');
		}
		client.send('Ping', { timestamp: 5n });
		assert.equal((await client.next('Ping')).message.timestamp, 5n);
		client.close();
	});

	test('an idle voice client outlives the TCP idle time-out', async () => {
		const client = connect(port);
		await client.join('quiet');
		await new Promise((resolve) => setTimeout(resolve, 5000));
		assert.equal(client.closed, false);
		client.send('Ping', { timestamp: 9n });
		assert.equal((await client.next('Ping')).message.timestamp, 9n);
		client.close();
	});

	test('writes debug lines at log level 3', () => {
		assert.match(server.output, /\[\s*voicesrv\] DEBUG: Authenticate message received/);
		assert.match(server.output, /\[\s*voicesrv\] INFO: User admin authenticated - \[\d+\] admin@127\.0\.0\.1:\d+:\d+/);
		assert.doesNotMatch(server.output, /esame-admin/i);
		server.stop();
	});
});

describe('QuovanServer with limits', () => {
	test('per-host limit, full server, nothing logged at level 0 and only warnings at 1', async () => {
		const port = await freePort();
		const server = await startQuovan('limits', port, 'set mumble_maxClientsPerIP 2\nset sv_maxClients 1');
		const first = connect(port);
		await first.join('first');

		const full = connect(port);
		await full.connected;
		full.send('Version', { versionV1: 0x10304 });
		full.send('Authenticate', { username: 'second', opus: true });
		const reject = await full.next('Reject');
		assert.equal(reject.message.type, proto.Reject_RejectType.ServerFull);
		assert.equal(reject.message.reason, 'Server is full (max 2 users)');
		await full.waitClosed();

		const waiting = connect(port);
		await waiting.connected;
		waiting.send('Version', { versionV1: 0x10304 });
		await waiting.next('Version');
		const refused = connect(port);
		await refused.connected;
		refused.send('Version', { versionV1: 0x10304 });
		await refused.waitClosed();
		assert.equal(refused.frames.length, 0);
		await server.waitFor('IP 127.0.0.1 already has 2 Mumble connections active, rejecting client. ' +
			'This limit can be changed using the mumble_maxClientsPerIP ConVar.');

		// Each unhandled message is followed by a Ping whose answer shows it
		// was handled.
		first.send('CodecVersion', { alpha: 1, beta: 1, preferAlpha: true });
		first.send('Ping', { timestamp: 1n });
		await first.next('Ping');
		assert.doesNotMatch(server.output, /voicesrv\] (WARN|INFO|DEBUG):/);

		// The console takes the new level on its own thread: ask until it shows.
		server.child.stdin.write('mumble_logLevel 1\n');
		const deadline = Date.now() + 10000;
		for (let ping = 10n; !server.output.includes('WARN: Message 21 not handled'); ping++) {
			assert.ok(Date.now() < deadline, server.output);
			first.send('CodecVersion', { alpha: 1, beta: 1, preferAlpha: true });
			first.send('Ping', { timestamp: ping });
			await first.next('Ping');
			await new Promise((resolve) => setTimeout(resolve, 50));
		}
		first.send('UserStats', { session: 999 });
		first.send('Ping', { timestamp: 2n });
		await first.next('Ping');
		assert.doesNotMatch(server.output, /voicesrv\] (INFO|DEBUG):/);
		server.stop();
	});

	test('mumble_disableServer closes Mumble streams while HTTP still answers', async () => {
		const port = await freePort();
		const server = await startQuovan('disabled', port, '', ['+set', 'mumble_disableServer', 'true']);
		const client = connect(port);
		await client.connected;
		client.sendRaw(encodeFrame('Version', { versionV1: 0x10304, release: '1.3.4', os: 'Linux' }));
		await client.waitClosed();
		assert.equal(client.frames.length, 0);
		const result = spawnSync('curl', ['-sk', '--max-time', '10', `https://127.0.0.1:${port}/nope`], { encoding: 'utf8' });
		assert.equal(result.stdout, 'Route /nope not found.');
		assert.doesNotMatch(server.output, /voicesrv\]/);
		server.stop();
	});
});
