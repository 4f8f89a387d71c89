#pragma once

// OCB2 over AES-128, for one nonce: the mode voice datagrams are sealed in,
// with the full 16-byte tag (the voice packet keeps three of its bytes).

#include <mbedtls/aes.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace ky
{
using CryptBlock = std::array<uint8_t, 16>;

void Ocb2Encrypt(mbedtls_aes_context& encryptKey, const CryptBlock& nonce, const uint8_t* plain, uint8_t* cipher,
                 size_t length, CryptBlock& tag);
void Ocb2Decrypt(mbedtls_aes_context& encryptKey, mbedtls_aes_context& decryptKey, const CryptBlock& nonce,
                 const uint8_t* cipher, uint8_t* plain, size_t length, CryptBlock& tag);
}
