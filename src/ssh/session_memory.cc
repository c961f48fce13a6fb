#include "ssh/session_memory.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Each block carries its size in front of it (free and realloc are given none), in a header of
// the alignment malloc gives, so that the block after it is aligned as malloc's would be.
constexpr size_t kHeader = alignof(std::max_align_t);

SessionMemory& budget(void** abstract) {
  return **reinterpret_cast<SessionMemory**>(abstract);
}

size_t block_size(void* block) {
  size_t size;
  std::memcpy(&size, static_cast<char*>(block) - kHeader, sizeof size);
  return size;
}

// Whether the budget has room for grown more bytes; counts a refusal when it has not.
bool room_for(SessionMemory& memory, size_t grown) {
  if (grown > memory.bound || memory.held > memory.bound - grown) {
    ++memory.refused;
    return false;
  }
  return true;
}

void* with_header(void* base, size_t count, SessionMemory& memory, size_t previous) {
  std::memcpy(base, &count, sizeof count);
  memory.held = memory.held - previous + count;
  if (memory.held > memory.peak) {
    memory.peak = memory.held;
  }
  return static_cast<char*>(base) + kHeader;
}

}  // namespace

extern "C" void* session_memory_alloc(size_t count, void** abstract) {
  SessionMemory& memory = budget(abstract);
  if (count > memory.bound || !room_for(memory, count + kHeader)) {
    return nullptr;
  }
  void* base = std::malloc(count + kHeader);
  return base == nullptr ? nullptr : with_header(base, count + kHeader, memory, 0);
}

extern "C" void session_memory_free(void* block, void** abstract) {
  if (block == nullptr) {
    return;
  }
  // The session's own block is freed last, through its own abstract pointer: the budget is read
  // before the memory goes.
  SessionMemory& memory = budget(abstract);
  memory.held -= block_size(block);
  std::free(static_cast<char*>(block) - kHeader);
}

extern "C" void* session_memory_realloc(void* block, size_t count, void** abstract) {
  if (block == nullptr) {
    return session_memory_alloc(count, abstract);
  }
  SessionMemory& memory = budget(abstract);
  size_t previous = block_size(block);
  if (count > memory.bound ||
      (count + kHeader > previous && !room_for(memory, count + kHeader - previous))) {
    return nullptr;
  }
  void* base = std::realloc(static_cast<char*>(block) - kHeader, count + kHeader);
  return base == nullptr ? nullptr : with_header(base, count + kHeader, memory, previous);
}
