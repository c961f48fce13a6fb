/* A libssh2 client session past its key exchange, with keys the harness chose, on one end of a
 * socket pair: the harness is the server at the other end and seals its packets itself, with
 * OpenSSL, in whatever cipher and MAC each direction uses. Shared by the tests of our libssh2
 * patches and by the fuzz target of the transport. */
#ifndef ZIVO_TESTS_LIBSSH2_KEYED_SESSION_H
#define ZIVO_TESTS_LIBSSH2_KEYED_SESSION_H

#include "libssh2_priv.h"
#include "ssh/session_memory.h"

#include <openssl/evp.h>
#include <stddef.h>
#include <stdint.h>

struct keyed_direction {
    const char *cipher;
    const char *mac; /* what the key exchange agrees on beside an authenticated cipher, unused */
};

/* Every cipher the program offers, AES-CTR with each MAC it offers, and the AES-CBC with
 * HMAC-SHA-1 that ssh_legacy_algorithms adds. */
extern const struct keyed_direction keyed_directions[];
extern const size_t keyed_direction_count;

/* A message as it goes into a packet, built field by field. */
struct keyed_message {
    unsigned char data[512];
    size_t length;
};

void keyed_put_byte(struct keyed_message *m, unsigned char byte);
void keyed_put_u32(struct keyed_message *m, uint32_t value);
/* A string whose length field says CLAIMED bytes, or its own length when CLAIMED is negative. */
void keyed_put_text(struct keyed_message *m, const char *text, long claimed);

/* The server's answers that open the session's first channel and start its command. */
struct keyed_message keyed_open_confirmation(void);
struct keyed_message keyed_channel_success(void);

struct keyed_session {
    struct SessionMemory memory; /* the session's budget, as the program gives it */
    LIBSSH2_SESSION *session;
    int client_fd;
    int server_fd;
    struct keyed_direction to_client;
    uint32_t seqno;              /* of the next packet the harness seals */
    EVP_CIPHER_CTX *aes;         /* AES-CTR's stream, AES-CBC's chain: on across packets */
    unsigned char iv[12];        /* AES-GCM's, its invocation counter in the last 8 bytes */
    int forge_tag;               /* set: the last byte of every packet (its tag) flipped */
    unsigned char *out;          /* the sealed packets, written at the end at once */
    size_t out_length;
    size_t out_capacity;
    pid_t writer;                /* the process that writes them, or 0 */
};

/* The budget a keyed session is made with: the program's, 32 MiB. */
#define KEYED_MEMORY_BOUND ((size_t)32 * 1024 * 1024)

/* Writes LENGTH bytes to FD from a process of its own, so that more than the socket holds can
 * wait for the reader, then ends the stream and takes what the reader sends until it goes; the
 * caller's FD is closed. Answers the writer's pid, for keyed_wait_writer once the reader is
 * gone. */
pid_t keyed_write_behind(int fd, const unsigned char *bytes, size_t length);
void keyed_wait_writer(pid_t writer);

/* The session as it stands before asking for the user authentication service
 * (keyed_session_request_service) or, with authenticated set, before opening a channel. */
int keyed_session_open(struct keyed_session *keyed, struct keyed_direction to_server,
                       struct keyed_direction to_client, int authenticated);

/* Seals one packet to the client: PAYLOAD, then padding that makes the packet whole blocks.
 * The padding-length byte is PADDING_BYTE, or the padding's true length when it is negative;
 * the length field is LENGTH_FIELD, or the true one when it is negative. */
void keyed_session_send(struct keyed_session *keyed, const unsigned char *payload, size_t length,
                        int padding_byte, int64_t length_field);
/* A message sealed as it should be. */
void keyed_session_send_message(struct keyed_session *keyed, struct keyed_message message);

/* No more packets: the client reads them, however many, and the end of the stream after them. */
void keyed_session_end(struct keyed_session *keyed);

/* What the client answers, as libssh2 does: the service request of session_startup. */
int keyed_session_request_service(struct keyed_session *keyed);

void keyed_session_close(struct keyed_session *keyed);

#endif
