#pragma once

// AES-128/192/256 over several independent 16-byte blocks in one call. OCB2
// runs each whole block of a packet through AES on its own, so with the
// processor's AES instructions the blocks' rounds overlap instead of each
// block waiting for the one before; elsewhere each block goes through
// mbedtls in turn. A relay seals a copy for every listener of every packet,
// which is most of svNetwork's own work under a busy channel.

#include <mbedtls/aes.h>

#include <cstddef>
#include <cstdint>

// `count` blocks, in place. As mbedtls_aes_crypt_ecb: MBEDTLS_AES_ENCRYPT
// with a key set by mbedtls_aes_setkey_enc, MBEDTLS_AES_DECRYPT with one set
// by mbedtls_aes_setkey_dec.
void AesBlocks(mbedtls_aes_context& key, int mode, uint8_t* blocks, size_t count);
