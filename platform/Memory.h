#pragma once

// The allocator gives memory back to the system once the program is done with it, so that one
// large line or file does not keep the program large for the rest of the run.

// Blocks of 2 MB and more are mapped on their own and unmapped when freed; free space at the
// heap's top beyond 128 KB goes back at once. The allocator would otherwise raise the first
// bound to the size of each large block freed, and keep every later block of that size in its
// heap after it is freed. To be called first thing at start.
void ReturnLargeBlocks();

// Hands the free parts of the heap back: after many small blocks were freed at once (a large
// file's lines), which no bound maps on their own.
void GiveBackFreedMemory();
