/* Our libssh2 patches to its transport ciphers, against libssh2's own units (their headers are
 * kept beside the library in its cache): OpenSSL's ChaCha20 and Poly1305 give the bytes of the
 * portable code and refuse what is forged; a chacha20-poly1305 packet shorter than its length
 * field is refused instead of wrapping a length; AES-GCM opens the rest of a packet in one call
 * as the reading side now hands it over, and leaves the MAC keys of the key exchange, which it
 * does not use, to be freed. Prints "N passed, N failed". */
#include "libssh2_priv.h"
#include "cipher-chachapoly.h"
#include "mac.h"

#include <openssl/evp.h>
#include <stdio.h>
#include <string.h>

static int passed;
static int failed;

static void check(int condition, const char *what, unsigned seqnr)
{
    if(condition) {
        ++passed;
    }
    else {
        ++failed;
        printf("FAILED: %s (sequence number %u)\n", what, seqnr);
    }
}

enum { kPayload = 1000, kTag = POLY1305_TAGLEN, kPacket = 4 + kPayload + kTag };

/* A packet as libssh2 hands it to the cipher: length field, payload, room for the tag. */
static void plain_packet(unsigned char packet[kPacket])
{
    int i;
    memset(packet, 0, kPacket);
    packet[2] = (unsigned char)(kPayload >> 8);
    packet[3] = (unsigned char)(kPayload & 0xff);
    for(i = 0; i < kPayload; ++i)
        packet[4 + i] = (unsigned char)(i * 7 + 3);
}

static int refused(struct chachapoly_ctx *ctx, const unsigned char *sealed, unsigned seqnr,
                   int flip)
{
    unsigned char copy[kPacket];
    memcpy(copy, sealed, kPacket);
    if(flip >= 0)
        copy[flip] ^= 0x10;
    return chachapoly_crypt(ctx, seqnr, copy, copy, kPayload, 4, 0) ==
           LIBSSH2_ERROR_DECRYPT;
}

static void known_answers(void)
{
    const unsigned seqnrs[] = { 0, 3, 0xfffffffeu };
    unsigned char key[64];
    struct chachapoly_ctx evp, portable;
    size_t i;

    for(i = 0; i < sizeof(key); ++i)
        key[i] = (unsigned char)i;
    chachapoly_init(&evp, key, sizeof(key));
    chachapoly_init(&portable, key, sizeof(key));
    check(evp.main_evp && evp.header_evp && evp.poly_evp,
          "OpenSSL gives ChaCha20 and Poly1305", 0);
    chachapoly_free(&portable); /* the portable code from here on */

    for(i = 0; i < sizeof(seqnrs) / sizeof(seqnrs[0]); ++i) {
        unsigned seqnr = seqnrs[i];
        unsigned char by_evp[kPacket], by_portable[kPacket], opened[kPacket], plain[kPacket];
        unsigned length = 0;

        plain_packet(plain);
        memcpy(by_evp, plain, kPacket);
        memcpy(by_portable, plain, kPacket);
        check(chachapoly_crypt(&evp, seqnr, by_evp, by_evp, kPayload, 4, 1) == 0,
              "sealed through OpenSSL", seqnr);
        chachapoly_crypt(&portable, seqnr, by_portable, by_portable, kPayload, 4, 1);
        check(memcmp(by_evp, by_portable, kPacket) == 0,
              "ciphertext and tag equal to the portable code's", seqnr);
        check(chachapoly_get_length(&evp, &length, seqnr, by_evp, 4) == 0 &&
              length == kPayload, "the length field", seqnr);

        memcpy(opened, by_evp, kPacket);
        check(chachapoly_crypt(&evp, seqnr, opened, opened, kPayload, 4, 0) == 0 &&
              memcmp(opened, plain, 4 + kPayload) == 0, "opened through OpenSSL", seqnr);
        memcpy(opened, by_evp, kPacket);
        check(chachapoly_crypt(&portable, seqnr, opened, opened, kPayload, 4, 0) == 0 &&
              memcmp(opened, plain, 4 + kPayload) == 0, "opened by the portable code", seqnr);

        check(refused(&evp, by_evp, seqnr, 4 + 17), "a flipped ciphertext bit refused", seqnr);
        check(refused(&evp, by_evp, seqnr, 1), "a flipped length bit refused", seqnr);
        check(refused(&evp, by_evp, seqnr, kPacket - 1), "a flipped tag bit refused", seqnr);
        check(refused(&evp, by_evp, seqnr + 1, -1), "a wrong sequence number refused", seqnr);
    }
    chachapoly_free(&evp);
}

static const LIBSSH2_CRYPT_METHOD *crypt_method(const char *name)
{
    const LIBSSH2_CRYPT_METHOD **method = libssh2_crypt_methods();
    for(; *method && strcmp((*method)->name, name); ++method) {
    }
    check(*method != NULL, name, 0);
    return *method;
}

/* The cipher as the transport calls it, with a packet of 2 bytes. */
static void short_packet(LIBSSH2_SESSION *session)
{
    const LIBSSH2_CRYPT_METHOD *method = crypt_method("chacha20-poly1305@openssh.com");
    unsigned char secret[64] = { 0 }, iv[16] = { 0 }, packet[4 + 2 + kTag] = { 0 };
    int free_iv = 0, free_secret = 0, direction;

    for(direction = 0; method && direction < 2; ++direction) {
        void *abstract = NULL;
        check(method->init(session, method, iv, &free_iv, secret, &free_secret, direction,
                           &abstract) == 0, "the cipher keyed", 0);
        check(method->crypt(session, 0, packet, 2, &abstract, 0) != 0,
              "a packet shorter than its length field refused", 0);
        method->dtor(session, &abstract);
    }
}

/* AES-256-GCM as the transport reads a packet: its length field as additional data, the payload
 * and the tag. The initial IV's invocation counter is about to carry into its upper half. */
enum { kGcmPayload = 1024, kGcmTag = 16, kGcmPacket = 4 + kGcmPayload + kGcmTag };
static const unsigned char kGcmIv[12] = { 1, 2, 3, 4, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xfe };

/* The plain packet N: its length field and a payload of its own. */
static void gcm_plain(unsigned n, unsigned char packet[kGcmPacket])
{
    int i;
    memset(packet, 0, kGcmPacket);
    packet[2] = (unsigned char)(kGcmPayload >> 8);
    packet[3] = (unsigned char)(kGcmPayload & 0xff);
    for(i = 0; i < kGcmPayload; ++i)
        packet[4 + i] = (unsigned char)(i * 5 + n);
}

/* Packet N sealed by OpenSSL alone, the invocation counter advanced N times. */
static void gcm_sealed(const unsigned char key[32], unsigned n, unsigned char packet[kGcmPacket])
{
    unsigned char iv[12];
    unsigned long long counter = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int out = 0, i;

    memcpy(iv, kGcmIv, sizeof(iv));
    for(i = 4; i < 12; ++i)
        counter = (counter << 8) | iv[i];
    counter += n;
    for(i = 11; i >= 4; --i, counter >>= 8)
        iv[i] = (unsigned char)counter;
    gcm_plain(n, packet);
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), NULL, key, iv);
    EVP_EncryptUpdate(ctx, NULL, &out, packet, 4);
    EVP_EncryptUpdate(ctx, packet + 4, &out, packet + 4, kGcmPayload);
    EVP_EncryptFinal_ex(ctx, packet + 4 + kGcmPayload, &out);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kGcmTag, packet + 4 + kGcmPayload);
    EVP_CIPHER_CTX_free(ctx);
}

/* Opens a packet in the calls of the reading side: the first block, then MIDDLE bytes of whole
 * blocks (none: the rest at once), then the rest with the tag. */
static int gcm_opened(LIBSSH2_SESSION *session, const LIBSSH2_CRYPT_METHOD *method,
                      void **abstract, unsigned char packet[kGcmPacket], int middle)
{
    int rest = kGcmPacket - 16 - middle;
    return method->crypt(session, 0, packet, 16, abstract, FIRST_BLOCK) == 0 &&
           (middle == 0 ||
            method->crypt(session, 0, packet + 16, middle, abstract, MIDDLE_BLOCK) == 0) &&
           method->crypt(session, 0, packet + 16 + middle, rest, abstract, LAST_BLOCK) == 0;
}

static void *gcm_keyed(LIBSSH2_SESSION *session, const LIBSSH2_CRYPT_METHOD *method,
                       const unsigned char key[32])
{
    unsigned char iv[12], secret[32];
    int free_iv = 0, free_secret = 0;
    void *abstract = NULL;
    memcpy(iv, kGcmIv, sizeof(iv));
    memcpy(secret, key, sizeof(secret));
    check(method->init(session, method, iv, &free_iv, secret, &free_secret, 0, &abstract) == 0,
          "AES-256-GCM keyed", 0);
    return abstract;
}

static void aes_gcm_whole_packets(LIBSSH2_SESSION *session)
{
    const LIBSSH2_CRYPT_METHOD *method = crypt_method("aes256-gcm@openssh.com");
    const int middles[] = { 0, 512, 16 * 3 };
    const int forged[] = { 1, 4 + 700, kGcmPacket - 1 };
    unsigned char key[32], packet[kGcmPacket], plain[kGcmPacket];
    void *abstract;
    unsigned n;

    if(!method)
        return;
    for(n = 0; n < sizeof(key); ++n)
        key[n] = (unsigned char)(0xa0 + n);
    abstract = gcm_keyed(session, method, key);
    for(n = 0; n < 3; ++n) {
        gcm_sealed(key, n, packet);
        check(gcm_opened(session, method, &abstract, packet, middles[n]),
              "a packet in one call after its first block", n);
        gcm_plain(n, plain);
        check(memcmp(packet, plain, 4 + kGcmPayload) == 0, "the packet opened", n);
    }
    method->dtor(session, &abstract);

    for(n = 0; n < sizeof(forged) / sizeof(forged[0]); ++n) {
        abstract = gcm_keyed(session, method, key);
        gcm_sealed(key, 0, packet);
        packet[forged[n]] ^= 0x10;
        check(!gcm_opened(session, method, &abstract, packet, 0),
              "a flipped bit in length, payload or tag refused", n);
        method->dtor(session, &abstract);
    }
}

/* The key exchange makes MAC keys for AES-GCM too and frees them when the method says so. */
static void aes_gcm_mac_key_freed(LIBSSH2_SESSION *session)
{
    const LIBSSH2_CRYPT_METHOD *method = crypt_method("aes128-gcm@openssh.com");
    const LIBSSH2_MAC_METHOD *mac = method ? _libssh2_mac_override(method) : NULL;
    unsigned char key[16] = { 0 };
    int free_key = 0;
    void *abstract = NULL;

    check(mac != NULL, "AES-GCM's integrated MAC", 0);
    if(mac) {
        mac->init(session, key, &free_key, &abstract);
        check(free_key == 1, "its unused key left to the key exchange to free", 0);
    }
}

int main(void)
{
    LIBSSH2_SESSION *session;
    libssh2_init(0);
    session = libssh2_session_init();
    known_answers();
    short_packet(session);
    aes_gcm_whole_packets(session);
    aes_gcm_mac_key_freed(session);
    libssh2_session_free(session);
    libssh2_exit();
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
