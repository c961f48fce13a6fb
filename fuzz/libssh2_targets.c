// libFuzzer targets of libssh2 as a hostile server meets it, built against the libssh2 compiled
// with the fuzzer's coverage and the sanitizers. ZIVO_FUZZ_TARGET names one of:
//   libssh2_handshake: the server's bytes before any keys (version line, KEXINIT, the key
//     exchange's replies), as they come on the socket;
//   libssh2_transport: packets after the keys, sealed correctly by the harness (the lengths,
//     padding and payloads the fuzzer chose), through each pair of directions the program offers,
//     while the client waits for SERVICE_ACCEPT or reads a command's channel.
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "libssh2/keyed_session.h"

// The fuzzer's bytes, taken from the front.
struct input {
  const uint8_t* data;
  size_t size;
};

static unsigned take_byte(struct input* in) {
  if (in->size == 0) {
    return 0;
  }
  --in->size;
  return *in->data++;
}

static uint32_t take_u32(struct input* in) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    value = (value << 8) | take_byte(in);
  }
  return value;
}

void libssh2_handshake(struct input* in);
void libssh2_handshake(struct input* in) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    return;
  }
  if (write(fds[1], in->data, in->size) == (ssize_t)in->size) {
    shutdown(fds[1], SHUT_WR);
    struct SessionMemory memory = {KEYED_MEMORY_BOUND, 0, 0, 0};
    LIBSSH2_SESSION* session = libssh2_session_init_ex(session_memory_alloc, session_memory_free,
                                                       session_memory_realloc, &memory);
    libssh2_session_set_timeout(session, 2000);
    libssh2_session_handshake(session, fds[0]);
    libssh2_session_free(session);
  }
  close(fds[0]);
  close(fds[1]);
}

// A record: flags (1: a length field of the fuzzer's follows the payload; 2: the padding-length
// byte is the fuzzer's), the padding-length byte, the payload's length (two bytes) and the
// payload. The harness pads the packet to whole blocks.
static void send_records(struct keyed_session* keyed, struct input* in) {
  while (in->size > 0) {
    unsigned flags = take_byte(in);
    unsigned padding = take_byte(in);
    size_t length = take_byte(in) << 8;
    length |= take_byte(in);
    if (length > in->size) {
      length = in->size;
    }
    const uint8_t* payload = in->data;
    in->data += length;
    in->size -= length;
    int64_t length_field = (flags & 1) ? (int64_t)take_u32(in) : -1;
    keyed_session_send(keyed, payload, length, (flags & 2) ? (int)padding : -1, length_field);
  }
  keyed_session_end(keyed);
}

// What the program does with a command's channel: start it, read it to its end, close it and ask
// for its exit status and signal.
static void run_a_command(LIBSSH2_SESSION* session) {
  LIBSSH2_CHANNEL* channel = libssh2_channel_open_session(session);
  if (channel == NULL) {
    return;
  }
  char buffer[4096];
  if (libssh2_channel_exec(channel, "raidcom get ldev") == 0) {
    while (libssh2_channel_read(channel, buffer, sizeof(buffer)) > 0) {
    }
  }
  libssh2_channel_close(channel);
  libssh2_channel_wait_closed(channel);
  libssh2_channel_get_exit_status(channel);
  libssh2_channel_has_exit_status(channel);
  char* signal = NULL;
  libssh2_channel_get_exit_signal(channel, &signal, NULL, NULL, NULL, NULL, NULL);
  libssh2_free(session, signal);
  libssh2_channel_free(channel);
}

// The first byte chooses what the client waits for (1: a command's channel, else
// SERVICE_ACCEPT) and whether the harness opens the channel and starts the command first (2);
// the next two choose the directions to the server and to the client.
void libssh2_transport(struct input* in);
void libssh2_transport(struct input* in) {
  unsigned scenario = take_byte(in);
  struct keyed_direction to_server = keyed_directions[take_byte(in) % keyed_direction_count];
  struct keyed_direction to_client = keyed_directions[take_byte(in) % keyed_direction_count];
  int channel = scenario & 1;
  struct keyed_session keyed;
  if (keyed_session_open(&keyed, to_server, to_client, channel) == 0) {
    if (channel && (scenario & 2)) {
      keyed_session_send_message(&keyed, keyed_open_confirmation());
      keyed_session_send_message(&keyed, keyed_channel_success());
    }
    send_records(&keyed, in);
    if (channel) {
      run_a_command(keyed.session);
    } else {
      keyed_session_request_service(&keyed);
    }
  }
  keyed_session_close(&keyed);
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int initialised;
  if (!initialised) {
    libssh2_init(0);
    initialised = 1;
  }
  struct input in = {data, size};
  ZIVO_FUZZ_TARGET(&in);
  return 0;
}
