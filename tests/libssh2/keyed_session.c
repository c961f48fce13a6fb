/* A libssh2 client session keyed by the harness, which seals the server's packets itself. */
#include "keyed_session.h"

#include "mac.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <openssl/core_names.h>
#include <openssl/hmac.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

/* Entries are picked by position elsewhere, so inserting or reordering shifts which cipher those
   picks get. For the GCM and chacha20 entries the MAC name goes unused, because key_endpoint takes
   the cipher's own MAC from _libssh2_mac_override. */
const struct keyed_direction keyed_directions[] = {
    { "aes128-gcm@openssh.com", "hmac-sha2-256-etm@openssh.com" },
    { "aes256-gcm@openssh.com", "hmac-sha2-256-etm@openssh.com" },
    { "chacha20-poly1305@openssh.com", "hmac-sha2-256-etm@openssh.com" },
    { "aes256-ctr", "hmac-sha2-256-etm@openssh.com" },
    { "aes256-ctr", "hmac-sha2-512-etm@openssh.com" },
    { "aes256-ctr", "hmac-sha2-256" },
    { "aes256-ctr", "hmac-sha2-512" },
    { "aes128-ctr", "hmac-sha2-256-etm@openssh.com" },
    { "aes128-ctr", "hmac-sha2-512-etm@openssh.com" },
    { "aes128-ctr", "hmac-sha2-256" },
    { "aes128-ctr", "hmac-sha2-512" },
    /* the older ones that ssh_legacy_algorithms adds */
    { "aes128-cbc", "hmac-sha1" },
    { "aes192-cbc", "hmac-sha1" },
    { "aes256-cbc", "hmac-sha1" },
};
const size_t keyed_direction_count = sizeof(keyed_directions) / sizeof(keyed_directions[0]);

/* Bytes past the fixed data array are dropped silently, so an oversized message is truncated
   rather than overrun. */
void keyed_put_byte(struct keyed_message *m, unsigned char byte)
{
    if(m->length < sizeof(m->data))
        m->data[m->length++] = byte;
}

void keyed_put_u32(struct keyed_message *m, uint32_t value)
{
    keyed_put_byte(m, (unsigned char)(value >> 24));
    keyed_put_byte(m, (unsigned char)(value >> 16));
    keyed_put_byte(m, (unsigned char)(value >> 8));
    keyed_put_byte(m, (unsigned char)value);
}

/* The length field and the bytes written are independent: service_accept(12) writes a length of 12
   followed by only the 3 bytes of "ssh", which is how cases forge short or long strings. A
   negative CLAIMED uses the true strlen. */
void keyed_put_text(struct keyed_message *m, const char *text, long claimed)
{
    keyed_put_u32(m, (uint32_t)(claimed >= 0 ? (size_t)claimed : strlen(text)));
    for(; *text; ++text)
        keyed_put_byte(m, (unsigned char)*text);
}

/* Recipient and sender channel 0, a 2 MiB initial window and a 32768-byte maximum packet. */
struct keyed_message keyed_open_confirmation(void)
{
    struct keyed_message m = { { 0 }, 0 };
    keyed_put_byte(&m, SSH_MSG_CHANNEL_OPEN_CONFIRMATION);
    keyed_put_u32(&m, 0); /* the session's first channel */
    keyed_put_u32(&m, 0);
    keyed_put_u32(&m, 2 * 1024 * 1024);
    keyed_put_u32(&m, 32768);
    return m;
}

struct keyed_message keyed_channel_success(void)
{
    struct keyed_message m = { { 0 }, 0 };
    keyed_put_byte(&m, SSH_MSG_CHANNEL_SUCCESS);
    keyed_put_u32(&m, 0);
    return m;
}

/* The three key-byte values seed both libssh2's endpoints and the harness's sealing, so both sides
   derive identical keys. kMaxPacket caps a payload, and kSocketHolds is the most written straight
   into the socket pair by keyed_session_end. */
enum {
    kSecretByte = 0x40,
    kIvByte = 0x20,
    kMacKeyByte = 0x60,
    kMaxPacket = 70000,
    kSocketHolds = 128 * 1024
};

/* Counting bytes from FIRST, wrapping modulo 256: a secret is 0x40, 0x41, 0x42 and so on. */
static void fill(unsigned char *bytes, size_t length, unsigned char first)
{
    size_t i;
    for(i = 0; i < length; ++i)
        bytes[i] = (unsigned char)(first + i);
}

/* Linear search of libssh2's NULL-terminated method list; NULL when no method has that name. */
static const LIBSSH2_CRYPT_METHOD *crypt_named(const char *name)
{
    const LIBSSH2_CRYPT_METHOD **method = libssh2_crypt_methods();
    for(; *method; ++method)
        if(!strcmp((*method)->name, name))
            return *method;
    return NULL;
}

static const LIBSSH2_MAC_METHOD *mac_named(const char *name)
{
    const LIBSSH2_MAC_METHOD **method = _libssh2_mac_methods();
    for(; *method; ++method)
        if(!strcmp((*method)->name, name))
            return *method;
    return NULL;
}

/* AES-CTR or AES-CBC: a plain block cipher beside a MAC of its own. */
static int is_plain_aes(const char *cipher)
{
    return strstr(cipher, "-ctr") != NULL || strstr(cipher, "-cbc") != NULL;
}

/* A name containing "128" or "192" selects that key size, and any other name gets AES-256; CTR
   unless the name contains "-cbc". */
static const EVP_CIPHER *plain_aes(const char *cipher)
{
    int cbc = strstr(cipher, "-cbc") != NULL;
    if(strstr(cipher, "128"))
        return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ctr();
    if(strstr(cipher, "192"))
        return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ctr();
    return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ctr();
}

static int is_gcm(const char *cipher)
{
    return strstr(cipher, "-gcm@") != NULL;
}

/* One direction of the session keyed as the key exchange would: the cipher, then its MAC (the
 * authenticated ciphers' own), each from the harness's fixed key bytes. */
static int key_endpoint(LIBSSH2_SESSION *session, libssh2_endpoint_data *endpoint,
                        struct keyed_direction direction, int encrypt)
{
    unsigned char iv[64], secret[64];
    int free_iv = 0, free_secret = 0, free_key = 0;
    unsigned char *key;
    const LIBSSH2_MAC_METHOD *mac;

    /* A NULL cipher or a failing init returns -1 before the MAC is set, leaving the endpoint half
       keyed. */
    endpoint->crypt = crypt_named(direction.cipher);
    if(!endpoint->crypt)
        return -1;
    fill(iv, sizeof(iv), kIvByte);
    fill(secret, sizeof(secret), kSecretByte);
    if(endpoint->crypt->init(session, endpoint->crypt, iv, &free_iv, secret, &free_secret,
                             encrypt, &endpoint->crypt_abstract))
        return -1;
    mac = _libssh2_mac_override(endpoint->crypt);
    endpoint->mac = mac ? mac : mac_named(direction.mac);
    if(!endpoint->mac)
        return -1;
    /* The plain MACs keep their key and free it with the session. */
    key = LIBSSH2_ALLOC(session, 64);
    fill(key, 64, kMacKeyByte);
    endpoint->mac->init(session, key, &free_key, &endpoint->mac_abstract);
    if(free_key)
        LIBSSH2_FREE(session, key);
    return 0;
}

/* Only plain AES keeps one encryption context across packets, since the CTR keystream and the CBC
   chain continue from packet to packet. GCM and chacha20 build a fresh context per packet from
   keyed->iv and the seqno. With AES-128, EVP uses only the first 16 key bytes, 0x40 to 0x4f. */
static int key_sealing(struct keyed_session *keyed)
{
    unsigned char key[32], iv[16];
    const char *cipher = keyed->to_client.cipher;
    fill(keyed->iv, sizeof(keyed->iv), kIvByte);
    if(!is_plain_aes(cipher))
        return 0;
    fill(key, sizeof(key), kSecretByte);
    fill(iv, sizeof(iv), kIvByte);
    keyed->aes = EVP_CIPHER_CTX_new();
    /* CBC chains from packet to packet as CTR's stream runs on: whole blocks, no padding */
    return EVP_EncryptInit_ex(keyed->aes, plain_aes(cipher), NULL, key, iv) == 1 &&
           EVP_CIPHER_CTX_set_padding(keyed->aes, 0) == 1 ? 0 : -1;
}

/* The handshake is bypassed: the session's state is set as if key exchange had finished, and both
   directions are keyed from fixed bytes. Fields are zeroed and fds set to -1 before any early
   return, so keyed_session_close can always follow, even when this fails. */
int keyed_session_open(struct keyed_session *keyed, struct keyed_direction to_server,
                       struct keyed_direction to_client, int authenticated)
{
    int fds[2];
    memset(keyed, 0, sizeof(*keyed));
    keyed->client_fd = keyed->server_fd = -1;
    keyed->to_client = to_client;
    if(socketpair(AF_UNIX, SOCK_STREAM, 0, fds))
        return -1;
    keyed->client_fd = fds[0];
    keyed->server_fd = fds[1];
    /* Only the client end is non-blocking, so libssh2 reads are bounded by the 2000 ms timeout set
       below instead of hanging. */
    fcntl(keyed->client_fd, F_SETFL, fcntl(keyed->client_fd, F_GETFL) | O_NONBLOCK);

    keyed->memory.bound = KEYED_MEMORY_BOUND;
    keyed->session = libssh2_session_init_ex(session_memory_alloc, session_memory_free,
                                             session_memory_realloc, &keyed->memory);
    if(!keyed->session)
        return -1;
    libssh2_session_set_timeout(keyed->session, 2000);
    keyed->session->socket_fd = keyed->client_fd;
    keyed->session->state |= LIBSSH2_STATE_NEWKEYS;
    keyed->session->state &= ~LIBSSH2_STATE_INITIAL_KEX;
    if(authenticated)
        keyed->session->state |= LIBSSH2_STATE_AUTHENTICATED;
    /* as session_startup stands after the key exchange */
    keyed->session->startup_state = libssh2_NB_state_sent2;
    /* local is what the client encrypts toward the server, and remote is what it decrypts from the
       harness. */
    if(key_endpoint(keyed->session, &keyed->session->local, to_server, 1) ||
       key_endpoint(keyed->session, &keyed->session->remote, to_client, 0))
        return -1;
    return key_sealing(keyed);
}

static void put_u32(unsigned char *at, uint32_t value)
{
    at[0] = (unsigned char)(value >> 24);
    at[1] = (unsigned char)(value >> 16);
    at[2] = (unsigned char)(value >> 8);
    at[3] = (unsigned char)value;
}

/* The MAC input is the 4-byte big-endian seqno followed by the packet. The key length equals the
   digest size, taken from the fill bytes: 32 for SHA-256, 64 for SHA-512, 20 for SHA-1. */
static size_t hmac(const char *mac, uint32_t seqno, const unsigned char *data, size_t length,
                   unsigned char *out)
{
    static unsigned char authenticated[4 + kMaxPacket + 512];
    unsigned char key[64];
    unsigned int out_length = 0;
    const EVP_MD *md = strstr(mac, "512") ? EVP_sha512() :
                       strstr(mac, "sha1") ? EVP_sha1() : EVP_sha256();
    fill(key, sizeof(key), kMacKeyByte);
    put_u32(authenticated, seqno);
    memcpy(authenticated + 4, data, length);
    HMAC(md, key, EVP_MD_get_size(md), authenticated, 4 + length, out, &out_length);
    return out_length;
}

/* Encrypts in place, continuing the persistent context; with CBC padding off, LENGTH must be whole
   blocks. */
static void aes_update(struct keyed_session *keyed, unsigned char *data, size_t length)
{
    int out = 0;
    EVP_EncryptUpdate(keyed->aes, data, &out, data, (int)length);
}

/* AES-CTR or AES-CBC: with an encrypt-then-MAC the length stays plain and the MAC covers the
 * ciphertext, otherwise the MAC covers the plain packet and everything is encrypted. */
static size_t seal_plain_aes(struct keyed_session *keyed, unsigned char *packet, size_t length)
{
    const char *mac = keyed->to_client.mac;
    size_t mac_length;
    /* Encrypt-then-MAC: only the bytes after the 4-byte length are encrypted, and the MAC covers
       the length plus the ciphertext. Both branches use the seqno before keyed_session_send
       advances it. */
    if(strstr(mac, "-etm@")) {
        aes_update(keyed, packet + 4, length - 4);
        return length + hmac(mac, keyed->seqno, packet, length, packet + length);
    }
    mac_length = hmac(mac, keyed->seqno, packet, length, packet + length);
    aes_update(keyed, packet, length);
    return length + mac_length;
}

/* AES-GCM: the length is the additional data; the IV's invocation counter counts packets. */
static size_t seal_gcm(struct keyed_session *keyed, unsigned char *packet, size_t length)
{
    unsigned char key[32];
    int out = 0, i;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    fill(key, sizeof(key), kSecretByte);
    EVP_EncryptInit_ex(ctx,
                       strstr(keyed->to_client.cipher, "128") ? EVP_aes_128_gcm() :
                       EVP_aes_256_gcm(), NULL, key, keyed->iv);
    /* A NULL output buffer feeds the 4-byte length in as additional authenticated data, leaving it
       plain but covered by the tag. */
    EVP_EncryptUpdate(ctx, NULL, &out, packet, 4);
    EVP_EncryptUpdate(ctx, packet + 4, &out, packet + 4, (int)length - 4);
    EVP_EncryptFinal_ex(ctx, packet + length, &out);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, packet + length);
    EVP_CIPHER_CTX_free(ctx);
    /* Increments bytes 4 to 11 of the IV as one big-endian counter with carry: iv[11] at 0xff
       wraps to 0 and bumps iv[10]. Bytes 0 to 3 stay fixed. */
    for(i = 11; i >= 4 && ++keyed->iv[i] == 0; --i) {
    }
    return length + 16;
}

/* ChaCha20 of OpenSSH's layout: a 64-bit block counter, then the sequence number. */
static void chacha(const unsigned char *key, uint32_t seqno, unsigned counter, unsigned char *data,
                   size_t length)
{
    unsigned char iv[16] = { 0 };
    int out = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    /* The block counter sits in the first IV bytes, and the seqno fills bytes 12 to 15 big-endian.
       Callers pass only counters 0 and 1. */
    iv[0] = (unsigned char)counter;
    put_u32(iv + 12, seqno);
    EVP_EncryptInit_ex(ctx, EVP_chacha20(), NULL, key, iv);
    EVP_EncryptUpdate(ctx, data, &out, data, (int)length);
    EVP_CIPHER_CTX_free(ctx);
}

/* chacha20-poly1305@openssh.com: the second half of the key encrypts the length, the first the
 * rest and, from its first block, keys Poly1305 over both. */
static size_t seal_chachapoly(struct keyed_session *keyed, unsigned char *packet, size_t length)
{
    unsigned char key[64], poly_key[32] = { 0 };
    size_t tag_length = 16;
    OSSL_PARAM params[2];
    EVP_MAC *poly = EVP_MAC_fetch(NULL, "POLY1305", NULL);
    EVP_MAC_CTX *ctx = EVP_MAC_CTX_new(poly);
    fill(key, sizeof(key), kSecretByte);
    /* The length uses the key's second half at counter 0. The Poly1305 key comes from the first
       half's counter-0 block, and the rest of the packet is encrypted from counter 1. */
    chacha(key + 32, keyed->seqno, 0, packet, 4);
    chacha(key, keyed->seqno, 0, poly_key, sizeof(poly_key));
    chacha(key, keyed->seqno, 1, packet + 4, length - 4);
    params[0] = OSSL_PARAM_construct_end();
    params[1] = OSSL_PARAM_construct_end();
    EVP_MAC_init(ctx, poly_key, sizeof(poly_key), params);
    /* The tag covers the encrypted length and the ciphertext together. */
    EVP_MAC_update(ctx, packet, length);
    EVP_MAC_final(ctx, packet + length, &tag_length, 16);
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(poly);
    return length + 16;
}

void keyed_session_send(struct keyed_session *keyed, const unsigned char *payload, size_t length,
                        int padding_byte, int64_t length_field)
{
    static unsigned char packet[kMaxPacket + 512];
    const char *cipher = keyed->to_client.cipher;
    /* With the length plain (AES-GCM, an encrypt-then-MAC) or encrypted apart (chacha20), the
     * blocks start after it. */
    int length_apart = !is_plain_aes(cipher) || strstr(keyed->to_client.mac, "-etm@") != NULL;
    size_t block = strstr(cipher, "chacha") ? 8 : 16;
    size_t counted, padding, sealed;
    if(length > kMaxPacket)
        length = kMaxPacket;
    /* Worked example with GCM, block 16, payload 3: counted = 4, padding = 12, so the length field
       is 16. With AES-CTR and a plain MAC, the 4 length bytes count too: counted = 8, padding = 8,
       length field 12, 16 bytes in all. Padding under 4 gets a whole extra block. */
    counted = 1 + length + (length_apart ? 0 : 4);
    padding = block - counted % block;
    if(padding < 4)
        padding += block;

    put_u32(packet, length_field >= 0 ? (uint32_t)length_field :
                                        (uint32_t)(1 + length + padding));
    /* A PADDING_BYTE override changes only the padding-length byte. The zero padding actually
       written and the computed length field keep their true values, so the packet can claim more
       padding than it has. */
    packet[4] = (unsigned char)(padding_byte >= 0 ? padding_byte : (int)padding);
    memcpy(packet + 5, payload, length);
    memset(packet + 5 + length, 0, padding);
    length += 5 + padding;
    sealed = is_plain_aes(cipher) ? seal_plain_aes(keyed, packet, length) :
             is_gcm(cipher) ? seal_gcm(keyed, packet, length) :
                              seal_chachapoly(keyed, packet, length);
    /* The seqno advances once per sealed packet, matching the client's count of received packets. */
    ++keyed->seqno;
    /* The last tag or MAC byte is flipped after sealing, so the packet fails authentication. */
    if(keyed->forge_tag)
        packet[sealed - 1] ^= 0x01;
    /* The capacity grows to twice the old capacity plus this packet. If realloc fails, the packet
       is dropped while seqno has already advanced. */
    if(keyed->out_length + sealed > keyed->out_capacity) {
        size_t capacity = 2 * (keyed->out_capacity + sealed);
        unsigned char *grown = realloc(keyed->out, capacity);
        if(!grown)
            return;
        keyed->out = grown;
        keyed->out_capacity = capacity;
    }
    memcpy(keyed->out + keyed->out_length, packet, sealed);
    keyed->out_length += sealed;
}

void keyed_session_send_message(struct keyed_session *keyed, struct keyed_message message)
{
    keyed_session_send(keyed, message.data, message.length, -1, -1);
}

/* Forks a child that writes BYTES while draining whatever the client sends. The parent closes its
   copy of FD, so the child's shutdown is what gives the client end of stream. A failed fork yields
   0, which keyed_wait_writer skips. */
pid_t keyed_write_behind(int fd, const unsigned char *bytes, size_t length)
{
    static unsigned char drain[4096];
    pid_t writer = fork();
    if(writer == 0) {
        /* what the client sends is taken as it comes, so that neither side waits for the
         * other; at the end of the bytes, the end of the stream */
        struct pollfd ends = { fd, POLLIN | POLLOUT, 0 };
        signal(SIGPIPE, SIG_IGN);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        while(poll(&ends, 1, -1) > 0) {
            /* A read of 0 means the client end is closed, so there is no one left to write to. */
            if((ends.revents & POLLIN) && read(fd, drain, sizeof(drain)) == 0)
                break;
            /* EAGAIN means the socket is full; polling again waits for room. */
            if((ends.revents & POLLOUT) && length > 0) {
                ssize_t wrote = write(fd, bytes, length);
                if(wrote < 0 && errno != EAGAIN)
                    break;
                if(wrote < 0)
                    continue;
                bytes += wrote;
                length -= (size_t)wrote;
                if(length == 0) {
                    shutdown(fd, SHUT_WR);
                    ends.events = POLLIN;
                }
            }
            if(ends.revents & (POLLERR | POLLHUP))
                break;
        }
        _exit(0);
    }
    close(fd);
    return writer < 0 ? 0 : writer;
}

/* SIGKILL then waitpid, so the child is reaped whether or not it has finished writing. */
void keyed_wait_writer(pid_t writer)
{
    /* the client is gone: the writer ends */
    if(writer > 0) {
        kill(writer, SIGKILL);
        waitpid(writer, NULL, 0);
    }
}

void keyed_session_end(struct keyed_session *keyed)
{
    /* what the socket pair holds is written at once, more by a writer of its own */
    if(keyed->out_length > kSocketHolds) {
        keyed->writer = keyed_write_behind(keyed->server_fd, keyed->out, keyed->out_length);
        keyed->server_fd = -1;
        return;
    }
    if(keyed->out_length > 0 &&
       write(keyed->server_fd, keyed->out, keyed->out_length) != (ssize_t)keyed->out_length)
        keyed->out_length = 0;
    shutdown(keyed->server_fd, SHUT_WR);
}

/* The handshake resumes from the startup_state set in keyed_session_open and reads the server's
   reply from the bytes already queued. */
int keyed_session_request_service(struct keyed_session *keyed)
{
    return libssh2_session_handshake(keyed->session, keyed->client_fd);
}

void keyed_session_close(struct keyed_session *keyed)
{
    /* The session is freed before its socket is closed and before the writer is killed. */
    if(keyed->session)
        libssh2_session_free(keyed->session);
    if(keyed->aes)
        EVP_CIPHER_CTX_free(keyed->aes);
    free(keyed->out);
    if(keyed->client_fd >= 0)
        close(keyed->client_fd);
    keyed_wait_writer(keyed->writer);
    if(keyed->server_fd >= 0)
        close(keyed->server_fd);
    memset(keyed, 0, sizeof(*keyed));
}
