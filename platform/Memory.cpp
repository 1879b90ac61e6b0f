#include "Memory.h"

#include <malloc.h>

namespace {

// Blocks from this size on get mappings of their own, which go back to the system when freed:
// a pasted megabyte line's copies and the settings file's text. Smaller ones come from the
// heap and are used again: a window's title-bar image, about 1.2 MB, drawn anew at each step
// of a scrolling title, would otherwise be mapped, faulted in and unmapped at every step.
constexpr int OwnMappingBytes = 2 * 1024 * 1024;

}  // namespace

void ReturnLargeBlocks() {
  // A fixed bound also fixes the heap's trim bound at its default: free space at the heap's
  // top beyond 128 KB goes back at once.
  mallopt(M_MMAP_THRESHOLD, OwnMappingBytes);
}

void GiveBackFreedMemory() {
  malloc_trim(0);
}
