/* What a hostile server can send to our libssh2 client, against the fixes we carry in
 * patches/libssh2: each case is a malformed packet that crashed, overread, leaked or misled the
 * unpatched library, sealed by the harness in the cipher and MAC it names. Under the sanitizers
 * the overreads and leaks fail the run. Prints "N passed, N failed". */
#include "keyed_session.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static int passed;
static int failed;

static void check(int condition, const char *what, const char *detail)
{
    if(condition) {
        ++passed;
    }
    else {
        ++failed;
        printf("FAILED: %s (%s)\n", what, detail);
    }
}

static struct keyed_message service_accept(long claimed)
{
    struct keyed_message m = { { 0 }, 0 };
    keyed_put_byte(&m, SSH_MSG_SERVICE_ACCEPT);
    keyed_put_text(&m, claimed >= 0 ? "ssh" : "ssh-userauth", claimed);
    return m;
}

/* A server's CHANNEL_OPEN of TYPE that ends after its type and sender channel. */
static struct keyed_message short_channel_open(const char *type)
{
    struct keyed_message m = { { 0 }, 0 };
    keyed_put_byte(&m, SSH_MSG_CHANNEL_OPEN);
    keyed_put_text(&m, type, -1);
    keyed_put_u32(&m, 7);
    return m;
}

struct sealed {
    struct keyed_message message;
    int padding_byte; /* -1: the true padding */
};

static void send_all(struct keyed_session *keyed, const struct sealed *packets, size_t count)
{
    size_t i;
    for(i = 0; i < count; ++i)
        keyed_session_send(keyed, packets[i].message.data, packets[i].message.length,
                           packets[i].padding_byte, -1);
    keyed_session_end(keyed);
}

/* Directions named after their place in keyed_directions. */
#define kGcm keyed_directions[0]
#define kChacha keyed_directions[2]
#define kCtrEtm512 keyed_directions[4]
#define kCtrEtm256 keyed_directions[7]

/* The client's request for the user authentication service, answered by PACKETS. */
static int service_answer(struct keyed_direction to_server, struct keyed_direction to_client,
                          const struct sealed *packets, size_t count, int forge_tag)
{
    struct keyed_session keyed;
    int rc = LIBSSH2_ERROR_INVAL;
    if(keyed_session_open(&keyed, to_server, to_client, 0) == 0) {
        keyed.forge_tag = forge_tag;
        send_all(&keyed, packets, count);
        rc = keyed_session_request_service(&keyed);
    }
    keyed_session_close(&keyed);
    return rc;
}

/* Every pair of directions, the same cipher both ways or two of different kinds (an authenticated
 * cipher one way and another or a plain MAC the other left the sending side without its MAC). */
static void every_pair_of_directions(void)
{
    struct sealed accept = { service_accept(-1), -1 };
    size_t to_server, to_client;
    char detail[160];
    for(to_server = 0; to_server < keyed_direction_count; ++to_server) {
        for(to_client = 0; to_client < keyed_direction_count; ++to_client) {
            const struct keyed_direction *s = &keyed_directions[to_server];
            const struct keyed_direction *c = &keyed_directions[to_client];
            snprintf(detail, sizeof(detail), "%s %s to the server, %s %s to the client",
                     s->cipher, s->mac, c->cipher, c->mac);
            check(service_answer(*s, *c, &accept, 1, 0) == 0, "the service accepted", detail);
        }
    }
}

struct refusal {
    const char *what;
    struct keyed_direction to_client;
    struct sealed packets[2];
    size_t count;
    int forge_tag;
    int rc; /* what the request answers */
};

static void refused_before_the_login(void)
{
    const struct sealed accept = { service_accept(-1), -1 };
    const struct refusal cases[] = {
        { "an encrypt-then-MAC packet whose padding reaches past its end", kCtrEtm256,
          { { service_accept(-1), 255 } }, 1, 0, LIBSSH2_ERROR_PROTO },
        { "the same with SHA-512", kCtrEtm512, { { service_accept(-1), 255 } }, 1, 0,
          LIBSSH2_ERROR_PROTO },
        { "a SERVICE_ACCEPT whose name is shorter than its length", kGcm,
          { { service_accept(12), -1 } }, 1, 0, LIBSSH2_ERROR_PROTO },
        { "a chacha20-poly1305 packet with a forged tag", kChacha, { accept }, 1, 1,
          LIBSSH2_ERROR_DECRYPT },
        { "an AES-GCM packet with a forged tag", kGcm, { accept }, 1, 1, LIBSSH2_ERROR_DECRYPT },
        { "a forwarded-tcpip channel opened short", kGcm,
          { { short_channel_open("forwarded-tcpip"), -1 }, accept }, 2, 0,
          LIBSSH2_ERROR_OUT_OF_BOUNDARY },
        { "an auth-agent channel opened short", kGcm,
          { { short_channel_open("auth-agent@openssh.com"), -1 }, accept }, 2, 0,
          LIBSSH2_ERROR_OUT_OF_BOUNDARY },
        { "an x11 channel opened short", kChacha,
          { { short_channel_open("x11"), -1 }, accept }, 2, 0, 0 },
    };
    size_t i;
    char detail[64];
    for(i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        int rc = service_answer(kGcm, cases[i].to_client, cases[i].packets, cases[i].count,
                                cases[i].forge_tag);
        snprintf(detail, sizeof(detail), "answered %d, expected %d", rc, cases[i].rc);
        check(rc == cases[i].rc, cases[i].what, detail);
    }
}

/* An exit-signal whose name's length field says CLAIMED bytes. */
static struct keyed_message exit_signal(const char *name, long claimed)
{
    struct keyed_message m = { { 0 }, 0 };
    keyed_put_byte(&m, SSH_MSG_CHANNEL_REQUEST);
    keyed_put_u32(&m, 0);
    keyed_put_text(&m, "exit-signal", -1);
    keyed_put_byte(&m, 0);
    keyed_put_text(&m, name, claimed);
    keyed_put_byte(&m, 0);
    keyed_put_text(&m, "", -1);
    keyed_put_text(&m, "", -1);
    return m;
}

static struct keyed_message window_adjust(uint32_t bytes)
{
    struct keyed_message m = { { 0 }, 0 };
    keyed_put_byte(&m, SSH_MSG_CHANNEL_WINDOW_ADJUST);
    keyed_put_u32(&m, 0);
    keyed_put_u32(&m, bytes);
    return m;
}

static struct keyed_message short_open_failure(void)
{
    struct keyed_message m = { { 0 }, 0 };
    keyed_put_byte(&m, SSH_MSG_CHANNEL_OPEN_FAILURE);
    keyed_put_u32(&m, 0);
    return m;
}

struct channel_case {
    const char *what;
    struct keyed_message packets[2];
    size_t count;
    int rc;                  /* what reading the channel answers */
    const char *signal;      /* the exit signal the channel keeps, or NULL */
};

/* Reads the channel to its end; answers the last result. */
static int read_to_the_end(LIBSSH2_CHANNEL *channel)
{
    char buffer[256];
    ssize_t got;
    do {
        got = libssh2_channel_read(channel, buffer, sizeof(buffer));
    } while(got > 0);
    return (int)got;
}

static void channel_case(const struct channel_case *c)
{
    struct keyed_session keyed;
    LIBSSH2_CHANNEL *channel;
    char detail[96], *signal = NULL;
    size_t i;
    int rc;
    if(keyed_session_open(&keyed, kChacha, kGcm, 1)) {
        check(0, c->what, "the session keyed");
        keyed_session_close(&keyed);
        return;
    }
    keyed_session_send_message(&keyed, keyed_open_confirmation());
    for(i = 0; i < c->count; ++i)
        keyed_session_send_message(&keyed, c->packets[i]);
    keyed_session_end(&keyed);
    channel = libssh2_channel_open_session(keyed.session);
    rc = channel ? read_to_the_end(channel) : -1;
    snprintf(detail, sizeof(detail), "answered %d, expected %d", rc, c->rc);
    check(rc == c->rc, c->what, detail);
    if(channel) {
        libssh2_channel_get_exit_signal(channel, &signal, NULL, NULL, NULL, NULL, NULL);
        check(c->signal ? signal && !strcmp(signal, c->signal) : !signal, c->what,
              signal ? signal : "no signal");
        libssh2_free(keyed.session, signal);
        libssh2_channel_free(channel);
    }
    keyed_session_close(&keyed);
}

static void refused_after_the_login(void)
{
    const struct channel_case cases[] = {
        { "an exit-signal whose name is longer than its packet",
          { exit_signal("TERM", 1000) }, 1, LIBSSH2_ERROR_PROTO, NULL },
        { "a second exit-signal replaces the first", { exit_signal("TERM", -1),
          exit_signal("KILL", -1) }, 2, LIBSSH2_ERROR_SOCKET_RECV, "KILL" },
        { "a window adjustment past 2^32-1", { window_adjust(0xffffffffu) }, 1,
          LIBSSH2_ERROR_PROTO, NULL },
    };
    size_t i;
    for(i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        channel_case(&cases[i]);
}

/* A CHANNEL_OPEN_FAILURE that ends before its reason code. */
static void short_open_failure_refused(void)
{
    struct keyed_session keyed;
    if(keyed_session_open(&keyed, kGcm, kChacha, 1) == 0) {
        keyed_session_send_message(&keyed, short_open_failure());
        keyed_session_end(&keyed);
        check(libssh2_channel_open_session(keyed.session) == NULL &&
              libssh2_session_last_errno(keyed.session) == LIBSSH2_ERROR_PROTO,
              "a CHANNEL_OPEN_FAILURE without its reason code", "the open refused");
    }
    keyed_session_close(&keyed);
}

static size_t put_header(unsigned char *at, const char *fields, size_t body)
{
    /* fields: "b" a true boolean, "u" a u32 of 0 (the first channel), "s" a short string, "S"
     * the length of a string that the body fills */
    size_t length = 0;
    for(; *fields; ++fields) {
        uint32_t n = *fields == 'S' ? (uint32_t)body : *fields == 's' ? 7 : 0;
        if(*fields == 'b') {
            at[length++] = 1;
            continue;
        }
        at[length++] = (unsigned char)(n >> 24);
        at[length++] = (unsigned char)(n >> 16);
        at[length++] = (unsigned char)(n >> 8);
        at[length++] = (unsigned char)n;
        if(*fields == 's') {
            memcpy(at + length, "x@flood", 7);
            length += 7;
        }
    }
    return length;
}

/* A plain packet of PAYLOAD, padded to whole blocks of 8, at OUT; its length. */
static size_t plain_packet(unsigned char *out, const unsigned char *payload, size_t length)
{
    size_t padding = 8 - (5 + length) % 8;
    if(padding < 4)
        padding += 8;
    put_header(out, "S", 1 + length + padding);
    out[4] = (unsigned char)padding;
    memcpy(out + 5, payload, length);
    memset(out + 5 + length, 0, padding);
    return 5 + length + padding;
}

/* A server's KEXINIT offering KEX (and ssh-ed25519, AES-128-CTR, HMAC-SHA-256, no compression),
 * without strict key exchange; GUESS sets first_kex_packet_follows. */
static struct keyed_message server_kexinit(const char *kex, int guess)
{
    struct keyed_message m = { { 0 }, 0 };
    int i;
    keyed_put_byte(&m, SSH_MSG_KEXINIT);
    for(i = 0; i < 16; ++i)
        keyed_put_byte(&m, 0x5a);
    keyed_put_text(&m, kex, -1);
    keyed_put_text(&m, "ssh-ed25519", -1);
    for(i = 0; i < 2; ++i)
        keyed_put_text(&m, "aes128-ctr", -1);
    for(i = 0; i < 2; ++i)
        keyed_put_text(&m, "hmac-sha2-256", -1);
    for(i = 0; i < 2; ++i)
        keyed_put_text(&m, "none", -1);
    keyed_put_text(&m, "", -1);
    keyed_put_text(&m, "", -1);
    keyed_put_byte(&m, (unsigned char)guess);
    keyed_put_u32(&m, 0);
    return m;
}

/* A server's KEXINIT that guesses its key exchange wrong and says that its guess follows: the
 * client must ignore that next packet, a flag read after the two language fields. */
static void optimistic_guess_after_the_languages(void)
{
    static const char banner[] = "SSH-2.0-hostile\r\n";
    unsigned char packet[300];
    LIBSSH2_SESSION *session = libssh2_session_init();
    int fds[2];

    /* the first_kex_packet_follows flag set */
    struct keyed_message kexinit =
        server_kexinit("diffie-hellman-group14-sha256,curve25519-sha256", 1);
    size_t length = plain_packet(packet, kexinit.data, kexinit.length);

    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    if(write(fds[1], banner, strlen(banner)) < 0 || write(fds[1], packet, length) < 0)
        check(0, "the KEXINIT written", "");
    shutdown(fds[1], SHUT_WR);
    libssh2_session_method_pref(session, LIBSSH2_METHOD_KEX,
                                "curve25519-sha256,diffie-hellman-group14-sha256");
    libssh2_session_handshake(session, fds[0]);
    check(session->burn_optimistic_kexinit == 1,
          "a wrong guess after KEXINIT's languages is ignored", "burn_optimistic_kexinit");
    libssh2_session_free(session);
    close(fds[0]);
    close(fds[1]);
}

/* The server's Diffie-Hellman public value f must lie in [2, p-2] and set enough bits. */
static void dh_public_values(void)
{
    const struct {
        unsigned long f;
        int valid;
    } cases[] = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 30, 0 }, { 31, 0 }, { 7, 0 }, { 15, 1 },
                  { 29, 1 } };
    BIGNUM *p = BN_new(), *f = BN_new();
    size_t i;
    char detail[32];
    BN_set_word(p, 31);
    for(i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        BN_set_word(f, cases[i].f);
        snprintf(detail, sizeof(detail), "f = %lu, p = 31", cases[i].f);
        check((_libssh2_dh_is_valid(f, p) == 0) == cases[i].valid,
              "a Diffie-Hellman public value judged", detail);
    }
    BN_free(p);
    BN_free(f);
}

/* What a peer sends that nobody reads, over and over: the most bytes the session ever held stays
 * a small figure whatever the count, within its budget, and a refused allocation is handled. */
enum { kFloodPackets = 400, kFloodBody = 30000, kChannelPacket = 32768 };

struct flood {
    const char *what;
    unsigned char header[64]; /* the message before its body */
    size_t header_length;
    size_t body;              /* bytes after the header */
    size_t budget;            /* the session's, in bytes */
    size_t most;              /* the most the session may have held */
};

static struct keyed_message open_confirmation(uint32_t channel)
{
    struct keyed_message m = { { 0 }, 0 };
    keyed_put_byte(&m, SSH_MSG_CHANNEL_OPEN_CONFIRMATION);
    keyed_put_u32(&m, channel);
    keyed_put_u32(&m, channel);
    keyed_put_u32(&m, 2 * 1024 * 1024);
    keyed_put_u32(&m, kChannelPacket);
    return m;
}

/* The message TYPE with header FIELDS (put_header's) and BODY bytes after them. */
static struct flood flood_of(const char *what, unsigned char type, const char *fields, size_t body,
                             size_t budget, size_t most)
{
    struct flood f;
    memset(&f, 0, sizeof(f));
    f.what = what;
    f.header[0] = type;
    f.header_length = 1 + put_header(f.header + 1, fields, body);
    f.body = body;
    f.budget = budget;
    f.most = most;
    return f;
}

/* The peer floods the session's first channel, open and unread, with COUNT copies of F. */
static void flood_case(const struct flood *f, size_t count)
{
    struct keyed_session keyed;
    unsigned char *payload = calloc(1, f->header_length + f->body);
    LIBSSH2_CHANNEL *channel;
    char detail[160];
    size_t i;
    int rc = 0;
    memcpy(payload, f->header, f->header_length);
    if(keyed_session_open(&keyed, kChacha, kGcm, 1) == 0) {
        keyed.memory.bound = f->budget;
        keyed_session_send_message(&keyed, open_confirmation(0));
        for(i = 0; i < count; ++i)
            keyed_session_send(&keyed, payload, f->header_length + f->body, -1, -1);
        keyed_session_end(&keyed);
        channel = libssh2_channel_open_ex(keyed.session, "session", 7, 2 * 1024 * 1024,
                                          kChannelPacket, NULL, 0);
        rc = channel ? libssh2_channel_wait_eof(channel) : -1;
        snprintf(detail, sizeof(detail), "held at the most %zu bytes, refused %zu, answered %d",
                 keyed.memory.peak, keyed.memory.refused, rc);
        check(keyed.memory.peak <= f->most && keyed.memory.peak <= f->budget, f->what, detail);
        check(rc < 0, f->what, "the wait ends with an error, at the stream's end at the latest");
        if(channel)
            libssh2_channel_free(channel);
    }
    else {
        check(0, f->what, "the session keyed");
    }
    keyed_session_close(&keyed);
    free(payload);
}

static void floods_after_the_key_exchange(void)
{
    const size_t budget = KEYED_MEMORY_BOUND, small = 1024 * 1024;
    const struct flood cases[] = {
        flood_of("messages of a type nobody waits for", 192, "", kFloodBody, budget, small),
        flood_of("IGNORE messages", SSH_MSG_IGNORE, "S", kFloodBody, budget, small),
        flood_of("DEBUG messages", SSH_MSG_DEBUG, "bS", kFloodBody, budget, small),
        flood_of("banners", SSH_MSG_USERAUTH_BANNER, "S", kFloodBody, budget, 2 * small),
        flood_of("global requests that want a reply", SSH_MSG_GLOBAL_REQUEST, "sbS", kFloodBody,
                 budget, small),
        flood_of("channel requests that want a reply", SSH_MSG_CHANNEL_REQUEST, "usbS",
                 kFloodBody, budget, small),
        flood_of("channel data beyond the window", SSH_MSG_CHANNEL_DATA, "uS",
                 kChannelPacket - 100, budget, 3 * small),
        flood_of("extended data beyond the window", SSH_MSG_CHANNEL_EXTENDED_DATA, "uuS",
                 kChannelPacket - 100, budget, 3 * small),
        flood_of("channel data past a budget of 1 MiB", SSH_MSG_CHANNEL_DATA, "uS",
                 kChannelPacket - 100, small, small),
    };
    size_t i;
    for(i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        flood_case(&cases[i], kFloodPackets);
}

/* Eight channels whose windows the peer fills, none of them read: 16 MiB held, within the
 * budget, nothing refused. */
static void eight_full_windows(void)
{
    struct keyed_session keyed;
    LIBSSH2_CHANNEL *channels[8] = { NULL };
    unsigned char *payload = calloc(1, kChannelPacket + 9);
    char detail[120];
    uint32_t c;
    size_t i;
    if(keyed_session_open(&keyed, kChacha, kGcm, 1) == 0) {
        for(c = 0; c < 8; ++c)
            keyed_session_send_message(&keyed, open_confirmation(c));
        payload[0] = SSH_MSG_CHANNEL_DATA;
        put_header(payload + 1, "uS", kChannelPacket);
        for(c = 0; c < 8; ++c) {
            payload[4] = (unsigned char)c;
            for(i = 0; i < 2 * 1024 * 1024 / kChannelPacket; ++i)
                keyed_session_send(&keyed, payload, kChannelPacket + 9, -1, -1);
        }
        keyed_session_end(&keyed);
        for(c = 0; c < 8; ++c)
            channels[c] = libssh2_channel_open_ex(keyed.session, "session", 7, 2 * 1024 * 1024,
                                                  kChannelPacket, NULL, 0);
        if(channels[7])
            libssh2_channel_wait_eof(channels[7]);
        snprintf(detail, sizeof(detail), "held at the most %zu bytes, refused %zu",
                 keyed.memory.peak, keyed.memory.refused);
        check(channels[7] && keyed.memory.peak > 16 * 1024 * 1024 &&
              keyed.memory.peak < KEYED_MEMORY_BOUND && keyed.memory.refused == 0,
              "eight channels with full windows fit the budget", detail);
        for(c = 0; c < 8; ++c)
            if(channels[c])
                libssh2_channel_free(channels[c]);
    }
    keyed_session_close(&keyed);
    free(payload);
}

/* Before any key is agreed: a KEXINIT without strict key exchange, then messages of a type nobody
 * waits for, each answered and dropped. */
static void flood_before_the_key_exchange(void)
{
    static const char banner[] = "SSH-2.0-hostile\r\n";
    struct keyed_message kexinit = server_kexinit("curve25519-sha256", 0);
    struct SessionMemory memory = { KEYED_MEMORY_BOUND, 0, 0, 0 };
    unsigned char *stream = malloc(64 * 1024 + kFloodPackets * (kFloodBody + 64));
    unsigned char *body = calloc(1, kFloodBody);
    LIBSSH2_SESSION *session = libssh2_session_init_ex(session_memory_alloc, session_memory_free,
                                                       session_memory_realloc, &memory);
    size_t length = strlen(banner), i;
    char detail[120];
    pid_t writer;
    int fds[2], rc;

    memcpy(stream, banner, length);
    length += plain_packet(stream + length, kexinit.data, kexinit.length);
    body[0] = 192;
    for(i = 0; i < kFloodPackets; ++i)
        length += plain_packet(stream + length, body, kFloodBody);

    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    writer = keyed_write_behind(fds[1], stream, length);
    libssh2_session_set_timeout(session, 5000);
    libssh2_session_method_pref(session, LIBSSH2_METHOD_KEX, "curve25519-sha256");
    rc = libssh2_session_handshake(session, fds[0]);
    snprintf(detail, sizeof(detail), "held at the most %zu bytes, answered %d", memory.peak, rc);
    check(rc != 0 && memory.peak < 1024 * 1024 && memory.refused == 0,
          "a flood of unknown messages before the key exchange", detail);
    libssh2_session_free(session);
    check(memory.held == 0, "the session's memory all returned", "after the flood");
    close(fds[0]);
    keyed_wait_writer(writer);
    free(stream);
    free(body);
}

int main(void)
{
    libssh2_init(0);
    every_pair_of_directions();
    refused_before_the_login();
    refused_after_the_login();
    short_open_failure_refused();
    optimistic_guess_after_the_languages();
    dh_public_values();
    flood_before_the_key_exchange();
    floods_after_the_key_exchange();
    eight_full_windows();
    libssh2_exit();
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
