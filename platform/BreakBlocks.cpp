#include "BreakBlocks.h"

#include <algorithm>
#include <limits>

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace {

// A block's breaks by place: the first breaks of the block without a branch on how many there
// are, as chat text has one or two a block; a block of more takes the rest one by one.
[[gnu::always_inline]] inline quint32* ListPlaces(quint32* place, quint32 blockStart,
                                                  quint64 starts, quint64 crLfs) {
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

// The blocks of 64 bytes from `at` that hold no byte 0 and end by `end`, listed while the list
// has room; `at` is left at the first block not listed.
template <TByteKinds (*Kinds)(const char*)>
[[gnu::always_inline]] inline quint32* ListWholeBlocks(const char* data, qsizetype size,
                                                       qsizetype end, qsizetype& at, quint32* place,
                                                       const quint32* full, quint64& pairedLf) {
  for (; end - at >= BreakBlockBytes && place <= full; at += BreakBlockBytes) {
    const TByteKinds kinds = Kinds(data + at);
    if (kinds.AnyZero) break;
    const qsizetype after = at + BreakBlockBytes;
    const TBreakBlock block =
        BreakBlockOf(kinds, BreakBlockBytes, after < size && data[after] == '\n');
    const quint64 starts = block.Breaks & ~((block.CrLfs << 1) | pairedLf);
    pairedLf = block.CrLfs >> 63;
    place = ListPlaces(place, quint32(at) << 1, starts, block.CrLfs);
  }
  return place;
}

#ifdef __x86_64__
// Where the processor has them, the compares take 32 bytes a step: the pass costs about what
// the search for a byte 0 alone cost.
[[gnu::target("avx2"), gnu::always_inline]] inline quint64 WideMask(__m256i low, __m256i high,
                                                                    char of) {
  const __m256i wanted = _mm256_set1_epi8(of);
  return quint64(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted)))) |
         quint64(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)))) << 32;
}

[[gnu::target("avx2")]] inline TByteKinds WideByteKinds(const char* block) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
  const __m256i least = _mm256_min_epu8(low, high);
  return {WideMask(low, high, '\r'), WideMask(low, high, '\n'),
          _mm256_movemask_epi8(_mm256_cmpeq_epi8(least, _mm256_setzero_si256())) != 0};
}

[[gnu::target("avx2")]] quint32* ListWideBlocks(const char* data, qsizetype size, qsizetype end,
                                                qsizetype& at, quint32* place, const quint32* full,
                                                quint64& pairedLf) {
  return ListWholeBlocks<WideByteKinds>(data, size, end, at, place, full, pairedLf);
}

const bool WideCompares = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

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
#ifdef __x86_64__
  if (WideCompares) {
    place = ListWideBlocks(data, size, listable, at, place, full, pairedLf);
  } else {
    place = ListWholeBlocks<ByteKinds>(data, size, listable, at, place, full, pairedLf);
  }
#else
  place = ListWholeBlocks<ByteKinds>(data, size, listable, at, place, full, pairedLf);
#endif
  // The block with the byte 0, the last bytes, or whatever the list still has room for.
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
