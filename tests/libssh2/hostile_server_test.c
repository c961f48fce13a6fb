/* What a hostile server can send to our libssh2 client, against the fixes we carry in
 * patches/libssh2: each case is a malformed packet that crashed, overread, leaked or misled the
 * unpatched library, sealed by the harness in the cipher and MAC it names. Under the sanitizers
 * the overreads and leaks fail the run. Prints "N passed, N failed". */
#include "keyed_session.h"

#include <stdio.h>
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

/* A server's KEXINIT that guesses its key exchange wrong and says that its guess follows: the
 * client must ignore that next packet, a flag read after the two language fields. */
static void optimistic_guess_after_the_languages(void)
{
    static const char banner[] = "SSH-2.0-hostile\r\n";
    struct keyed_message kexinit = { { 0 }, 0 };
    unsigned char packet[300];
    LIBSSH2_SESSION *session = libssh2_session_init();
    int fds[2], i;
    size_t padding;

    keyed_put_byte(&kexinit, SSH_MSG_KEXINIT);
    for(i = 0; i < 16; ++i)
        keyed_put_byte(&kexinit, 0x5a);
    keyed_put_text(&kexinit, "diffie-hellman-group14-sha256,curve25519-sha256", -1);
    keyed_put_text(&kexinit, "ssh-ed25519", -1);
    for(i = 0; i < 2; ++i)
        keyed_put_text(&kexinit, "aes128-ctr", -1);
    for(i = 0; i < 2; ++i)
        keyed_put_text(&kexinit, "hmac-sha2-256", -1);
    for(i = 0; i < 2; ++i)
        keyed_put_text(&kexinit, "none", -1);
    keyed_put_text(&kexinit, "", -1);
    keyed_put_text(&kexinit, "", -1);
    keyed_put_byte(&kexinit, 1); /* first_kex_packet_follows */
    keyed_put_u32(&kexinit, 0);

    padding = 8 - (5 + kexinit.length) % 8;
    if(padding < 4)
        padding += 8;
    packet[0] = packet[1] = 0;
    packet[2] = (unsigned char)((1 + kexinit.length + padding) >> 8);
    packet[3] = (unsigned char)(1 + kexinit.length + padding);
    packet[4] = (unsigned char)padding;
    memcpy(packet + 5, kexinit.data, kexinit.length);
    memset(packet + 5 + kexinit.length, 0, padding);

    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    if(write(fds[1], banner, strlen(banner)) < 0 ||
       write(fds[1], packet, 5 + kexinit.length + padding) < 0)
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

int main(void)
{
    libssh2_init(0);
    every_pair_of_directions();
    refused_before_the_login();
    refused_after_the_login();
    short_open_failure_refused();
    optimistic_guess_after_the_languages();
    dh_public_values();
    libssh2_exit();
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
