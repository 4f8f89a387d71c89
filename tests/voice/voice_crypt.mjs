// The client's side of the UDP voice crypt: OCB2 over AES-128 (Node's
// aes-128-ecb for the single blocks), a 16-byte nonce per direction and a
// 3-byte tag. A packet is: nonce byte 0, three tag bytes, the ciphertext.
// Written for the tests on its own, not shared with the server's code.

import crypto from 'node:crypto';

const BLOCK = 16;

function blockCipher(key, decrypt) {
	const cipher = decrypt
		? crypto.createDecipheriv('aes-128-ecb', key, null)
		: crypto.createCipheriv('aes-128-ecb', key, null);
	cipher.setAutoPadding(false);
	return (block) => cipher.update(block);
}

function xor(a, b) {
	const out = Buffer.alloc(BLOCK);
	for (let i = 0; i < BLOCK; i++) {
		out[i] = a[i] ^ b[i];
	}
	return out;
}

// Times two in GF(2^128), the block read big-endian.
function times2(block) {
	const out = Buffer.alloc(BLOCK);
	let carry = 0;
	for (let i = BLOCK - 1; i >= 0; i--) {
		out[i] = ((block[i] << 1) | carry) & 0xff;
		carry = block[i] >> 7;
	}
	if (carry) {
		out[BLOCK - 1] ^= 0x87;
	}
	return out;
}

// One OCB2 pass: the output bytes and the full 16-byte tag.
export function ocb2(key, nonce, input, decrypt) {
	const encryptBlock = blockCipher(key, false);
	const decryptBlock = blockCipher(key, true);
	const output = Buffer.alloc(input.length);
	let offset = encryptBlock(nonce);
	let sum = Buffer.alloc(BLOCK);
	let at = 0;
	while (input.length - at > BLOCK) {
		offset = times2(offset);
		const chunk = input.subarray(at, at + BLOCK);
		const transformed = xor((decrypt ? decryptBlock : encryptBlock)(xor(chunk, offset)), offset);
		transformed.copy(output, at);
		sum = xor(sum, decrypt ? transformed : chunk);
		at += BLOCK;
	}
	const rest = input.length - at;
	offset = times2(offset);
	const lengthBlock = Buffer.alloc(BLOCK);
	lengthBlock.writeUInt32BE(rest * 8, 12);
	const pad = encryptBlock(xor(lengthBlock, offset));
	const last = Buffer.from(pad);
	for (let i = 0; i < rest; i++) {
		output[at + i] = input[at + i] ^ pad[i];
		last[i] = decrypt ? output[at + i] : input[at + i];
	}
	sum = xor(sum, last);
	offset = xor(offset, times2(offset));
	return { output, tag: encryptBlock(xor(sum, offset)) };
}

// The 15 upper nonce bytes as a little-endian counter.
function carry(nonce, step) {
	for (let i = 1; i < BLOCK; i++) {
		const before = nonce[i];
		nonce[i] = (before + step) & 0xff;
		if ((step > 0 && before !== 0xff) || (step < 0 && before !== 0)) {
			return;
		}
	}
}

export class ClientCrypt {
	// The server's CryptSetup: its server nonce is what the client decrypts
	// with, its client nonce what the client encrypts with.
	constructor({ key, serverNonce, clientNonce }) {
		this.key = Buffer.from(key);
		this.encryptNonce = Buffer.from(clientNonce);
		this.decryptNonce = Buffer.from(serverNonce);
	}

	encrypt(plain) {
		this.encryptNonce[0] = (this.encryptNonce[0] + 1) & 0xff;
		if (this.encryptNonce[0] === 0) {
			carry(this.encryptNonce, 1);
		}
		const { output, tag } = ocb2(this.key, this.encryptNonce, plain, false);
		return Buffer.concat([Buffer.from([this.encryptNonce[0]]), tag.subarray(0, 3), output]);
	}

	// The plain packet, or null when it does not open. Packets are taken in
	// order or after losses; the tests send nothing late.
	decrypt(packet) {
		if (packet.length < 4) {
			return null;
		}
		const nonce = Buffer.from(this.decryptNonce);
		if (packet[0] <= nonce[0]) {
			carry(nonce, 1);
		}
		nonce[0] = packet[0];
		const { output, tag } = ocb2(this.key, nonce, packet.subarray(4), true);
		if (!tag.subarray(0, 3).equals(packet.subarray(1, 4))) {
			return null;
		}
		this.decryptNonce = nonce;
		return output;
	}
}
