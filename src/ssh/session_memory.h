/* A memory budget for one libssh2 session: the allocation functions that the session is made
 * with count the bytes it holds and refuse a block past its bound, so that no peer can make the
 * program hold more than that, whatever path in the library queues what it sends. libcrypto's
 * own allocations are not counted. Plain C, so that the C tests of libssh2 use the same budget. */
#ifndef ZIVO_SSH_SESSION_MEMORY_H
#define ZIVO_SSH_SESSION_MEMORY_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The session's abstract pointer points to a structure whose first member is this. */
struct SessionMemory {
  size_t bound;   /* the most bytes the session may hold */
  size_t held;    /* the bytes it holds now, headers of the blocks included */
  size_t peak;    /* the most it ever held */
  size_t refused; /* how many allocations were refused */
};

/* The allocation functions for libssh2_session_init_ex. */
void* session_memory_alloc(size_t count, void** abstract);
void session_memory_free(void* block, void** abstract);
void* session_memory_realloc(void* block, size_t count, void** abstract);

#ifdef __cplusplus
}
#endif

#endif
