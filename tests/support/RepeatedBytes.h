#pragma once

// A conversation of billions of one byte at the memory cost of one block: the block is mapped
// again and again into one range of addresses, and a tail of other bytes follows it.

#include <sys/mman.h>
#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>
#include <cstring>
#include <stdexcept>

class TRepeatedBytes {
 public:
  static constexpr qint64 BlockBytes = qint64(1) << 20;

  // So many blocks of `byte`, then the tail.
  TRepeatedBytes(char byte, qint64 blocks, const QByteArray& tail)
      : Repeated(blocks * BlockBytes), Mapped(Repeated + PageRounded(tail.size())) {
    const int block = memfd_create("repeated", 0);
    if (block < 0 || ftruncate(block, BlockBytes) != 0) throw std::runtime_error("memfd");
    void* filled = mmap(nullptr, BlockBytes, PROT_WRITE, MAP_SHARED, block, 0);
    if (filled == MAP_FAILED) throw std::runtime_error("mmap");
    std::memset(filled, byte, BlockBytes);
    munmap(filled, BlockBytes);
    void* base =
        mmap(nullptr, Mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) throw std::runtime_error("mmap");
    Base = static_cast<char*>(base);
    for (qint64 at = 0; at < Repeated; at += BlockBytes) {
      if (mmap(Base + at, BlockBytes, PROT_READ, MAP_SHARED | MAP_FIXED, block, 0) == MAP_FAILED) {
        throw std::runtime_error("mmap");
      }
    }
    close(block);
    if (!tail.isEmpty()) {
      mmap(Base + Repeated, Mapped - Repeated, PROT_READ | PROT_WRITE,
           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      std::memcpy(Base + Repeated, tail.constData(), size_t(tail.size()));
    }
    Shown = QByteArray::fromRawData(Base, Repeated + tail.size());
  }
  ~TRepeatedBytes() { munmap(Base, Mapped); }
  TRepeatedBytes(const TRepeatedBytes&) = delete;
  TRepeatedBytes& operator=(const TRepeatedBytes&) = delete;

  const QByteArray& Bytes() const { return Shown; }
  qint64 RepeatedSize() const { return Repeated; }
  // Unreadable, a read of any byte ends the test with a fault.
  void SetReadable(bool readable) { mprotect(Base, Mapped, readable ? PROT_READ : PROT_NONE); }

 private:
  static qint64 PageRounded(qint64 bytes) {
    const qint64 page = sysconf(_SC_PAGESIZE);
    return (bytes + page - 1) / page * page;
  }

  qint64 Repeated;
  qint64 Mapped;
  char* Base = nullptr;
  QByteArray Shown;
};
