#include "Ocb2.h"

#include <bit>
#include <cstring>

namespace ky
{
namespace
{
constexpr size_t kBlock = 16;

// Blocks are worked on as two 64-bit words: every relayed copy runs a
// doubling and a few exclusive-ors per block for each listener.
uint64_t LoadBigEndian(const uint8_t* bytes)
{
	uint64_t word;
	std::memcpy(&word, bytes, sizeof(word));
	return std::endian::native == std::endian::little ? std::byteswap(word) : word;
}

void StoreBigEndian(uint8_t* bytes, uint64_t word)
{
	word = std::endian::native == std::endian::little ? std::byteswap(word) : word;
	std::memcpy(bytes, &word, sizeof(word));
}

void XorInto(CryptBlock& target, const uint8_t* bytes)
{
	uint64_t words[2];
	uint64_t other[2];
	std::memcpy(words, target.data(), kBlock);
	std::memcpy(other, bytes, kBlock);
	words[0] ^= other[0];
	words[1] ^= other[1];
	std::memcpy(target.data(), words, kBlock);
}

// A left shift of the big-endian 128-bit value; the bit shifted out folds
// back as 0x87 into the last byte.
CryptBlock Double(const CryptBlock& block)
{
	const uint64_t high = LoadBigEndian(block.data());
	const uint64_t low = LoadBigEndian(block.data() + 8);
	CryptBlock doubled;
	StoreBigEndian(doubled.data(), (high << 1) | (low >> 63));
	StoreBigEndian(doubled.data() + 8, (low << 1) ^ ((high >> 63) ? 0x87 : 0));
	return doubled;
}

CryptBlock Aes(mbedtls_aes_context& key, int mode, const CryptBlock& in)
{
	CryptBlock out;
	mbedtls_aes_crypt_ecb(&key, mode, in.data(), out.data());
	return out;
}

enum class Direction
{
	Seal,
	Open,
};

// Both directions share the shape; they differ in which side of each block
// is the plain one that goes into the checksum.
void Ocb2(Direction direction, mbedtls_aes_context& encryptKey, mbedtls_aes_context* decryptKey,
          const CryptBlock& nonce, const uint8_t* in, uint8_t* out, size_t length, CryptBlock& tag)
{
	CryptBlock delta = Aes(encryptKey, MBEDTLS_AES_ENCRYPT, nonce);
	CryptBlock checksum{};
	while (length > kBlock)
	{
		delta = Double(delta);
		CryptBlock block;
		std::memcpy(block.data(), in, kBlock);
		XorInto(block, delta.data());
		block = direction == Direction::Seal ? Aes(encryptKey, MBEDTLS_AES_ENCRYPT, block)
		                                     : Aes(*decryptKey, MBEDTLS_AES_DECRYPT, block);
		XorInto(block, delta.data());
		std::memcpy(out, block.data(), kBlock);
		XorInto(checksum, direction == Direction::Seal ? in : out);
		in += kBlock;
		out += kBlock;
		length -= kBlock;
	}

	delta = Double(delta);
	CryptBlock lengthBlock{};
	uint32_t bits = uint32_t(length * 8);
	lengthBlock[12] = uint8_t(bits >> 24);
	lengthBlock[13] = uint8_t(bits >> 16);
	lengthBlock[14] = uint8_t(bits >> 8);
	lengthBlock[15] = uint8_t(bits);
	XorInto(lengthBlock, delta.data());
	CryptBlock pad = Aes(encryptKey, MBEDTLS_AES_ENCRYPT, lengthBlock);
	CryptBlock last = pad;
	for (size_t i = 0; i < length; ++i)
	{
		out[i] = in[i] ^ pad[i];
		last[i] = direction == Direction::Seal ? in[i] : out[i];
	}
	XorInto(checksum, last.data());

	CryptBlock doubled = Double(delta);
	XorInto(delta, doubled.data());
	XorInto(checksum, delta.data());
	tag = Aes(encryptKey, MBEDTLS_AES_ENCRYPT, checksum);
}
}

void Ocb2Encrypt(mbedtls_aes_context& encryptKey, const CryptBlock& nonce, const uint8_t* plain, uint8_t* cipher,
                 size_t length, CryptBlock& tag)
{
	Ocb2(Direction::Seal, encryptKey, nullptr, nonce, plain, cipher, length, tag);
}

void Ocb2Decrypt(mbedtls_aes_context& encryptKey, mbedtls_aes_context& decryptKey, const CryptBlock& nonce,
                 const uint8_t* cipher, uint8_t* plain, size_t length, CryptBlock& tag)
{
	Ocb2(Direction::Open, encryptKey, &decryptKey, nonce, cipher, plain, length, tag);
}
}
