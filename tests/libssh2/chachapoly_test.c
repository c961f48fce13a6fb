/* Our libssh2 patches to the chacha20-poly1305 transport, against libssh2's own units (their
 * headers are kept beside the library in its cache): OpenSSL's ChaCha20 and Poly1305 give the
 * bytes of the portable code, refuse what is forged, and a packet shorter than its length field
 * is refused instead of wrapping a length. Prints "N passed, N failed". */
#include "libssh2_priv.h"
#include "cipher-chachapoly.h"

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

/* The cipher as the transport calls it, with a packet of 2 bytes. */
static void short_packet(void)
{
    const LIBSSH2_CRYPT_METHOD **method = libssh2_crypt_methods();
    LIBSSH2_SESSION *session = libssh2_session_init();
    unsigned char secret[64] = { 0 }, iv[16] = { 0 }, packet[4 + 2 + kTag] = { 0 };
    int free_iv = 0, free_secret = 0, direction;

    for(; *method && strcmp((*method)->name, "chacha20-poly1305@openssh.com"); ++method) {
    }
    check(*method != NULL, "chacha20-poly1305 is offered", 0);
    for(direction = 0; *method && direction < 2; ++direction) {
        void *abstract = NULL;
        check((*method)->init(session, *method, iv, &free_iv, secret, &free_secret, direction,
                              &abstract) == 0, "the cipher keyed", 0);
        check((*method)->crypt(session, 0, packet, 2, &abstract, 0) != 0,
              "a packet shorter than its length field refused", 0);
        (*method)->dtor(session, &abstract);
    }
    libssh2_session_free(session);
}

int main(void)
{
    libssh2_init(0);
    known_answers();
    short_packet();
    libssh2_exit();
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
