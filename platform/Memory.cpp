#include "Memory.h"

#include <malloc.h>

namespace {

constexpr int OwnMappingBytes = 128 * 1024;

}  // namespace

void ReturnLargeBlocks() {
  // A fixed bound also fixes the heap's trim bound at its default: free space at the heap's
  // top beyond 128 KB goes back at once.
  mallopt(M_MMAP_THRESHOLD, OwnMappingBytes);
}

void GiveBackFreedMemory() {
  malloc_trim(0);
}
