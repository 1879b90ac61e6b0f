#include "BreakBlocks.h"

#include <algorithm>
#include <limits>

namespace {

// A block's breaks by place: the first breaks of the block without a branch on how many there
// are, as chat text has one or two a block; a block of more takes the rest one by one.
quint32* ListPlaces(quint32* place, quint32 blockStart, quint64 starts, quint64 crLfs) {
  // Without a break left, the place written is not counted; the top bit keeps the count of
  // zeros from asking whether there is one.
  constexpr quint64 Top = quint64(1) << 63;
#pragma GCC unroll 2
  for (int listed = 0; listed < 2; ++listed) {
    const int bit = std::countr_zero(starts | Top);
    *place = blockStart + (quint32(bit) << 1) + quint32((crLfs >> bit) & 1);
    place += starts != 0;
    starts &= starts - 1;
  }
  for (; starts != 0; starts &= starts - 1) {
    const int bit = std::countr_zero(starts);
    *place++ = blockStart + (quint32(bit) << 1) + quint32((crLfs >> bit) & 1);
  }
  return place;
}

}  // namespace

qsizetype TReceivedBreaks::Scan(QByteArrayView text) {
  const char* data = text.data();
  const qsizetype size = text.size();
  // Room for a place every so many bytes and a block's worth, for a block that starts within
  // them, and what the unbranched listing writes past the last; grown, never shrunk, so that
  // no text zeroes it again.
  const size_t room = size_t(size / BytesPerPlace) + 2 * BreakBlockBytes;
  if (Places.size() < room + 4) Places.resize(room + 4);
  quint32* const first = Places.data();
  quint32* const full = first + room - BreakBlockBytes;
  quint32* place = first;
  // The LF of a pair whose CR ended the block before.
  quint64 pairedLf = 0;
  // Offsets are listed in 31 bits.
  const qsizetype listable = std::min<qsizetype>(size, std::numeric_limits<qint32>::max());
  qsizetype at = 0;
  for (; at < listable && place <= full; at += BreakBlockBytes) {
    qint64 bytes = std::min<qint64>(BreakBlockBytes, size - at);
    TByteKinds kinds = ByteKinds(data + at, bytes);
    if (kinds.AnyZero) {
      bytes = static_cast<const char*>(std::memchr(data + at, 0, size_t(bytes))) - (data + at);
      const quint64 before = (quint64(1) << bytes) - 1;
      kinds.Crs &= before;
      kinds.Lfs &= before;
    }
    const bool lfAfter = bytes == BreakBlockBytes && at + bytes < size && data[at + bytes] == '\n';
    const TBreakBlock block = bytes > 0 ? BreakBlockOf(kinds, bytes, lfAfter) : TBreakBlock{};
    const quint64 starts = block.Breaks & ~((block.CrLfs << 1) | pairedLf);
    pairedLf = block.CrLfs >> 63;
    place = ListPlaces(place, quint32(at) << 1, starts, block.CrLfs);
    if (bytes < BreakBlockBytes) {
      ListedPlaces = size_t(place - first);
      Listed = at + bytes;
      return Listed;
    }
  }
  ListedPlaces = size_t(place - first);
  Listed = at;
  // What is not listed is searched for its byte 0 alone.
  if (at >= size) return size;
  const void* zero = std::memchr(data + at, 0, size_t(size - at));
  return zero ? static_cast<const char*>(zero) - data : size;
}
