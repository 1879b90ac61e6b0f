#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <bit>
#include <cstring>
#include <span>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Line breaks (CR, LF, CR LF) found 64 bytes at a time: a block's CRs and LFs are the bits of
// words, the lowest bit standing for the block's first byte. A received text is searched so
// once, while its bytes are fresh from the socket, for its byte 0 and its breaks together
// (TReceivedBreaks), and its breaks are listed by place; the line index takes that list instead
// of reading the bytes again, and searches the bytes it has no list for with the same block
// function (BreakBlock).

inline constexpr qint64 BreakBlockBytes = 64;

struct TBreakBlock {
  // Every CR and LF.
  quint64 Breaks = 0;
  // Every CR that an LF follows: the pair is one break.
  quint64 CrLfs = 0;
};

// The breaks of a run of the conversation's bytes, so many bytes from an offset on: each
// break's offset from the run's start, shifted left once, its lowest bit set where the break is
// a CR with its LF (the LF is not listed). Whether a CR that ends the run has its LF after the
// run is for the reader to look at.
struct TBreakPlaces {
  qint64 From = 0;
  qint64 Bytes = 0;
  std::span<const quint32> Places;
};

// The CRs, the LFs and whether there is a byte 0 among 64 bytes.
struct TByteKinds {
  quint64 Crs;
  quint64 Lfs;
  bool AnyZero;
};

inline TByteKinds ByteKinds(const char* block) {
#ifdef __SSE2__
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  const __m128i q0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  const __m128i q1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16));
  const __m128i q2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 32));
  const __m128i q3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 48));
  // Written out quarter by quarter: a loop of four is not unrolled, and its shifts by a count
  // held in a register cost more than the compares.
  const auto mask = [](__m128i a, __m128i b, __m128i c, __m128i d, __m128i of) {
    return quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(a, of)))) |
           quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b, of)))) << 16 |
           quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(c, of)))) << 32 |
           quint64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(d, of)))) << 48;
  };
  const __m128i least = _mm_min_epu8(_mm_min_epu8(q0, q1), _mm_min_epu8(q2, q3));
  return {mask(q0, q1, q2, q3, cr), mask(q0, q1, q2, q3, lf),
          _mm_movemask_epi8(_mm_cmpeq_epi8(least, zero)) != 0};
#else
  TByteKinds kinds{0, 0, false};
  for (int byte = 0; byte < BreakBlockBytes; ++byte) {
    kinds.Crs |= quint64(block[byte] == '\r') << byte;
    kinds.Lfs |= quint64(block[byte] == '\n') << byte;
    kinds.AnyZero = kinds.AnyZero || block[byte] == '\0';
  }
  return kinds;
#endif
}

// The block of so many bytes (1 to 64) whose kinds these are; `lfAfter`: whether an LF follows
// the last of them.
inline TBreakBlock BreakBlockOf(const TByteKinds& kinds, qint64 bytes, bool lfAfter) {
  const quint64 lfsAfter = (kinds.Lfs >> 1) | (quint64(lfAfter) << (bytes - 1));
  return {kinds.Crs | kinds.Lfs, kinds.Crs & lfsAfter};
}

// A block of fewer than 64 bytes is searched in a copy filled up with a byte of no kind.
inline TByteKinds ByteKinds(const char* from, qint64 bytes) {
  if (bytes == BreakBlockBytes) return ByteKinds(from);
  char filled[BreakBlockBytes];
  std::memset(filled, ' ', sizeof filled);
  std::memcpy(filled, from, size_t(bytes));
  return ByteKinds(filled);
}

// The breaks of so many bytes (1 to 64) from `from`; `lfAfter`: whether an LF follows them.
inline TBreakBlock BreakBlock(const char* from, qint64 bytes, bool lfAfter) {
  return BreakBlockOf(ByteKinds(from, bytes), bytes, lfAfter);
}

// A received text up to its first byte 0 and the breaks of those bytes, in one pass. The list
// is kept from text to text and grows to the longest text's, so that no text pays for fresh
// memory; it holds at most a place for every 32 bytes (and a block's worth more): the breaks of
// what a text of denser breaks has beyond are not listed, and the index searches them itself.
class TReceivedBreaks {
 public:
  static constexpr qint64 BytesPerPlace = 32;

  // The bytes before the first 0 of the text, all of them without one; their breaks are At()'s
  // until the next scan.
  qsizetype Scan(QByteArrayView text);
  // The breaks of the bytes scanned last, kept from an offset of the conversation on.
  TBreakPlaces At(qint64 from) const {
    return {from, Listed, std::span(Places).first(ListedPlaces)};
  }

 private:
  std::vector<quint32> Places;
  size_t ListedPlaces = 0;
  qint64 Listed = 0;
};
