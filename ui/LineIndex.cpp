#include "LineIndex.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// A chunk takes paragraphs until it holds this many bytes; finding a line in it reads at most
// that much again, and the index stays far smaller than the text even when a peer sends
// nothing but line ends.
constexpr qint64 ChunkBytes = 4096;
// Nor more paragraphs than this, but for runs of empty ones, which a walk crosses in a step.
constexpr quint32 ChunkParagraphs = 256;

bool IsBreak(char byte) {
  return byte == '\r' || byte == '\n';
}

bool IsBlank(char byte) {
  return byte == ' ' || byte == '\t';
}

// The first CR or LF from `from`, or `end`. Every arrival passes through here once, so it
// looks at sixteen bytes a step where it can.
const char* FindBreak(const char* from, const char* end) {
#ifdef __SSE2__
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; end - from >= 16; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
    if (const int found = _mm_movemask_epi8(breaks)) {
      return from + std::countr_zero(static_cast<unsigned>(found));
    }
  }
#endif
  return std::find_if(from, end, IsBreak);
}

// The first byte from `from` that is not `byte`, or `end`, sixteen bytes a step where it can.
const char* FindOther(const char* from, const char* end, char byte) {
#ifdef __SSE2__
  const __m128i same = _mm_set1_epi8(byte);
  for (; end - from >= 16; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const unsigned found = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, same))) & 0xFFFF;
    if (found != 0) return from + std::countr_zero(found);
  }
#endif
  return std::find_if(from, end, [byte](char at) { return at != byte; });
}

// The CR LF pairs from `from` on, sixteen bytes a step where it can.
qint64 PairsFrom(const char* from, const char* end) {
  const char* at = from;
#ifdef __SSE2__
  const __m128i pairs = _mm_set1_epi16(0x0A0D);
  for (; end - at >= 16; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const unsigned other = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pairs))) & 0xFFFF;
    if (other != 0) return (at - from + std::countr_zero(other)) / 2;
  }
#endif
  while (end - at >= 2 && at[0] == '\r' && at[1] == '\n') at += 2;
  return (at - from) / 2;
}

constexpr qint64 Group = 8;

// Whether a group of bytes holds a blank: each byte compared at once, in one word.
bool GroupHasBlank(const uchar* group) {
  constexpr quint64 Ones = 0x0101010101010101;
  constexpr quint64 Highs = 0x8080808080808080;
  const auto hasZeroByte = [](quint64 word) { return (word - Ones) & ~word & Highs; };
  quint64 word;
  std::memcpy(&word, group, sizeof word);
  return hasZeroByte(word ^ (Ones * ' ')) | hasZeroByte(word ^ (Ones * '\t'));
}

quint32 Saturated(qint64 length) {
  return quint32(std::min<qint64>(length, std::numeric_limits<quint32>::max()));
}

}  // namespace

const QByteArray TLineIndex::NoBytes;

TLineIndex::TLineIndex() = default;

void TLineIndex::SetBytes(const QByteArray* bytes) {
  Bytes = bytes;
  Chunks.clear();
  LastChunkOpen = false;
  IndexedEnd = 0;
  CrLfPairs = 0;
  TotalLines = 0;
  AnchorChunk = AnchorLines = 0;
  CountChanged = true;
}

void TLineIndex::SetLayout(const TAdvances& advances, int width) {
  AdvanceTable = advances;
  WidthPixels = std::max(width, 1);
  WidestAdvance = *std::max_element(advances.begin(), advances.end());
  TypicalAdvance = std::accumulate(&advances[' '], &advances['~'] + 1, qint64(0)) / ('~' - ' ' + 1);
  Reestimate();
}

qint64 TLineIndex::ParagraphEnd(qint64 start) const {
  return FindBreak(Data() + start, Data() + Size()) - Data();
}

qint64 TLineIndex::NextParagraph(qint64 paragraphEnd) const {
  const bool crLf =
      Data()[paragraphEnd] == '\r' && paragraphEnd + 1 < Size() && Data()[paragraphEnd + 1] == '\n';
  return paragraphEnd + (crLf ? 2 : 1);
}

// Greedy: a line takes bytes while they fit; it breaks after the last blank in it, or before
// the byte that does not fit when it has none. Blanks may hang past the edge. Whole groups of
// bytes that fit are summed and searched for blanks without a test for each byte.
qint64 TLineIndex::WrappedLineEnd(qint64 start, qint64 paragraphEnd) const {
  if (SurelyFits(paragraphEnd - start)) return paragraphEnd;
  const auto* bytes = reinterpret_cast<const uchar*>(Data());
  const qint64 width = qint64(WidthPixels) * AdvanceUnits;
  qint64 x = 0;
  qint64 at = start;
  qint64 lastGroupWithBlank = -1;
  for (; paragraphEnd - at >= Group; at += Group) {
    qint64 group = 0;
    for (qint64 byte = at; byte < at + Group; ++byte) group += AdvanceTable[bytes[byte]];
    if (x + group > width) break;
    x += group;
    if (GroupHasBlank(bytes + at)) lastGroupWithBlank = at;
  }
  qint64 breakAfter = start;
  if (lastGroupWithBlank >= 0) {
    for (qint64 byte = lastGroupWithBlank; byte < lastGroupWithBlank + Group; ++byte) {
      if (IsBlank(char(bytes[byte]))) breakAfter = byte + 1;
    }
  }
  for (; at < paragraphEnd; ++at) {
    x += AdvanceTable[bytes[at]];
    if (IsBlank(char(bytes[at]))) {
      breakAfter = at + 1;
    } else if (x > width && at > start) {
      return breakAfter > start ? breakAfter : at;
    }
  }
  return paragraphEnd;
}

bool TLineIndex::SurelyFits(qint64 length) const {
  return length * WidestAdvance <= qint64(WidthPixels) * AdvanceUnits;
}

// Until a paragraph is wrapped, its lines are estimated from a typical width of a byte.
qint64 TLineIndex::EstimatedLines(qint64 length) const {
  return length * TypicalAdvance / (qint64(WidthPixels) * AdvanceUnits) + 1;
}

// Paragraphs known by their number, bytes and longest only: each is as long as their mean,
// but the longest takes its own lines at least.
qint64 TLineIndex::EstimatedLines(qint64 paragraphs, qint64 bytes, qint64 longest) const {
  const qint64 width = qint64(WidthPixels) * AdvanceUnits;
  const qint64 beyondFirst = std::max(paragraphs * (bytes * TypicalAdvance / (paragraphs * width)),
                                      longest * TypicalAdvance / width);
  return paragraphs + beyondFirst;
}

qint64 TLineIndex::ChunkEnd(qsizetype chunk) const {
  return chunk + 1 < qsizetype(Chunks.size()) ? Chunks[chunk + 1].Start : IndexedEnd;
}

// A paragraph that begins at `at` and ends at `end` starts a chunk when the last is full;
// empty paragraphs of a run count by their bytes only.
void TLineIndex::OpenChunk(qint64 at, qint64 end, bool inRun) {
  if (LastChunkOpen && at - Chunks.back().Start < ChunkBytes &&
      (inRun || Chunks.back().Paragraphs < ChunkParagraphs)) {
    return;
  }
  Chunks.push_back({at, end, CrLfPairs, 0, true, false, 0, 0});
  LastChunkOpen = true;
}

// Paragraphs that join the last chunk; the chunk stays wrapped while each surely fits.
void TLineIndex::AddParagraphs(qint64 paragraphs, qint64 length, qint64 lines) {
  TChunk& chunk = Chunks.back();
  chunk.Paragraphs += quint32(paragraphs);
  chunk.Longest = std::max(chunk.Longest, Saturated(length));
  chunk.Lines += lines;
  chunk.Wrapped = chunk.Wrapped && SurelyFits(length);
  TotalLines += lines;
}

// New paragraphs are indexed without wrapping them: one that surely fits is one line, a
// longer one is estimated, and its chunk is wrapped when a line of it is wanted.
void TLineIndex::Append() {
  const qint64 size = Size();
  qint64 at = IndexedEnd;
  while (at < size) {
    if (IsBreak(Data()[at])) {
      AppendBreakRun(at);
      continue;
    }
    const qint64 end = ParagraphEnd(at);
    if (end >= size) break;
    OpenChunk(at, end, false);
    const qint64 length = end - at;
    AddParagraphs(1, length, SurelyFits(length) ? 1 : EstimatedLines(length));
    at = NextParagraph(end);
    if (at - end == 2) ++CrLfPairs;
  }
  IndexedEnd = at;
}

// Empty paragraphs, a run of one kind of break: taken a chunk at a time, not a break at a
// time, so that a stream of nothing but line ends is indexed at the speed of the search for
// their end.
void TLineIndex::AppendBreakRun(qint64& at) {
  const TBreakRun run = BreakRun(at, Size());
  for (qint64 left = run.Paragraphs; left > 0;) {
    OpenChunk(at, at, true);
    const qint64 room = (ChunkBytes - (at - Chunks.back().Start)) / run.Width;
    const qint64 paragraphs = std::clamp<qint64>(room, 1, left);
    AddParagraphs(paragraphs, 0, paragraphs);
    at += paragraphs * run.Width;
    left -= paragraphs;
    if (run.Width == 2) CrLfPairs += paragraphs;
  }
}

// The empty paragraphs of one kind of break (CR, LF or CR LF) from `at`, which holds a break,
// to `end` at most.
TLineIndex::TBreakRun TLineIndex::BreakRun(qint64 at, qint64 end) const {
  const char* from = Data() + at;
  if (from[0] == '\r' && at + 1 < end && from[1] == '\n') {
    return {PairsFrom(from, Data() + end), 2};
  }
  qint64 run = FindOther(from, Data() + end, from[0]) - from;
  // The last CR of a run and the LF after it are one break, of the other kind.
  if (from[0] == '\r' && at + run < end && Data()[at + run] == '\n') --run;
  return {run, 1};
}

// Moves an empty line on through the run of empty ones it begins, at most so many lines and
// not past a byte; returns the lines crossed.
qint64 TLineIndex::CrossEmptyLines(TLine& line, qint64 most, qint64 notPast) const {
  if (line.Start != line.ParagraphEnd || most <= 0 || notPast <= line.Start) return 0;
  const qint64 reach = most >= IndexedEnd ? IndexedEnd : line.Start + 2 * most + 2;
  const TBreakRun run = BreakRun(line.Start, std::min({IndexedEnd, notPast + 2, reach}));
  const qint64 crossed = std::min({most, run.Paragraphs - 1, (notPast - line.Start) / run.Width});
  if (crossed <= 0) return 0;
  const qint64 start = line.Start + crossed * run.Width;
  line = {start, start, start};
  return crossed;
}

// A new width or new advances: the parts that a wrap split off join their chunk again, and
// each chunk's lines are estimated from its paragraphs, exactly when even the longest surely
// fits. No byte is read.
void TLineIndex::Reestimate() {
  std::erase_if(Chunks, [](const TChunk& chunk) { return chunk.Continued; });
  TotalLines = 0;
  for (qsizetype chunk = 0; chunk < qsizetype(Chunks.size()); ++chunk) {
    TChunk& at = Chunks[chunk];
    at.Wrapped = SurelyFits(at.Longest);
    at.Lines = at.Wrapped ? at.Paragraphs
                          : EstimatedLines(at.Paragraphs, ChunkEnd(chunk) - at.Start, at.Longest);
    TotalLines += at.Lines;
  }
  AnchorChunk = AnchorLines = 0;
  CountChanged = true;
}

// Wraps a chunk's paragraphs and counts its lines exactly. A chunk longer than a chunk's worth
// of bytes (a long paragraph) is split into parts, each starting at a wrapped line, so that
// finding a line never wraps more than a chunk's worth of it again.
void TLineIndex::Wrap(qsizetype chunk) const {
  if (Chunks[chunk].Wrapped) return;
  const qint64 end = ChunkEnd(chunk);
  TChunk head = Chunks[chunk];
  head.Lines = 0;
  head.Wrapped = true;
  std::vector<TChunk> wrapped{head};
  qint64 crLf = head.CrLfBefore;
  for (TLine line = FirstLineOf(head); line.Start >= 0 && line.Start < end;) {
    if (line.Start - wrapped.back().Start >= ChunkBytes && wrapped.back().Lines > 0) {
      wrapped.push_back({line.Start, line.ParagraphEnd, crLf, 0, true, true, 0, 0});
    }
    const qint64 before = line.Start;
    const qint64 crossed = CrossEmptyLines(line, std::numeric_limits<qint64>::max(), end - 1);
    if (crossed > 0 && line.Start - before == 2 * crossed) crLf += crossed;
    wrapped.back().Lines += crossed + 1;
    const TLine next = NextLine(line);
    if (line.End == line.ParagraphEnd && NextParagraph(line.ParagraphEnd) - line.End == 2) ++crLf;
    line = next;
  }
  qint64 lines = 0;
  for (const TChunk& part : wrapped) lines += part.Lines;
  const qint64 added = lines - Chunks[chunk].Lines;
  const qsizetype last = qsizetype(Chunks.size()) - 1;
  Chunks[chunk] = wrapped.front();
  Chunks.insert(Chunks.begin() + chunk + 1, wrapped.begin() + 1, wrapped.end());
  TotalLines += added;
  if (AnchorChunk > chunk) {
    AnchorChunk += qsizetype(wrapped.size()) - 1;
    AnchorLines += added;
  }
  // Paragraphs to come start a chunk of their own, so that they do not make this one
  // unwrapped again.
  if (chunk == last) LastChunkOpen = false;
  if (added != 0) CountChanged = true;
}

bool TLineIndex::TakeCountChanged() const {
  return std::exchange(CountChanged, false);
}

void TLineIndex::WrapLines(qint64 first, qint64 count) const {
  if (TotalLines == 0) return;
  // The count is taken anew at every chunk: an estimate may have been too high.
  for (qint64 line = std::max<qint64>(first, 0); line < std::min(first + count, TotalLines);) {
    LineAt(line);
    line = AnchorLines + Chunks[AnchorChunk].Lines;
  }
}

qint64 TLineIndex::LineBeside(qint64 offset, qint64 lines) const {
  for (;;) {
    const qint64 from = LineOfOffset(offset);
    const qint64 to = std::clamp<qint64>(from + lines, 0, std::max<qint64>(TotalLines - 1, 0));
    if (!WrapBetween(from, to)) return to;
  }
}

// Wraps the first chunk between two lines that is not wrapped yet; false when there is none.
bool TLineIndex::WrapBetween(qint64 from, qint64 to) const {
  if (TotalLines == 0) return false;
  const qsizetype first = ChunkAtLine(std::min(from, to));
  const qsizetype last = ChunkAtLine(std::max(from, to));
  for (qsizetype chunk = first; chunk <= last; ++chunk) {
    if (!Chunks[chunk].Wrapped) {
      Wrap(chunk);
      return true;
    }
  }
  return false;
}

void TLineIndex::WrapLastLines(qint64 count) const {
  for (qsizetype chunk = qsizetype(Chunks.size()) - 1; chunk >= 0; --chunk) {
    Wrap(chunk);
    if (TotalLines - LinesBefore(chunk) >= count) return;
  }
}

qsizetype TLineIndex::ChunkAtLine(qint64 line) const {
  const qsizetype last = qsizetype(Chunks.size()) - 1;
  while (AnchorChunk < last && line >= AnchorLines + Chunks[AnchorChunk].Lines) {
    AnchorLines += Chunks[AnchorChunk++].Lines;
  }
  while (AnchorChunk > 0 && line < AnchorLines) AnchorLines -= Chunks[--AnchorChunk].Lines;
  return AnchorChunk;
}

qsizetype TLineIndex::ChunkAtOffset(qint64 offset) const {
  const auto after = std::upper_bound(Chunks.begin(), Chunks.end(), offset,
                                      [](qint64 at, const TChunk& c) { return at < c.Start; });
  return std::max<qsizetype>(after - Chunks.begin() - 1, 0);
}

qint64 TLineIndex::LinesBefore(qsizetype chunk) const {
  while (AnchorChunk < chunk) AnchorLines += Chunks[AnchorChunk++].Lines;
  while (AnchorChunk > chunk) AnchorLines -= Chunks[--AnchorChunk].Lines;
  return AnchorLines;
}

TLineIndex::TLine TLineIndex::LineAt(qint64 line) const {
  if (TotalLines == 0) return {-1, -1, -1};
  qsizetype chunk = ChunkAtLine(std::clamp<qint64>(line, 0, TotalLines - 1));
  while (!Chunks[chunk].Wrapped) {
    Wrap(chunk);
    chunk = ChunkAtLine(std::clamp<qint64>(line, 0, TotalLines - 1));
  }
  line = std::clamp<qint64>(line, 0, TotalLines - 1);
  TLine found = FirstLineOf(Chunks[chunk]);
  for (qint64 below = line - AnchorLines; below > 0; --below) {
    below -= CrossEmptyLines(found, below, IndexedEnd);
    if (below == 0) break;
    const TLine next = NextLine(found);
    if (next.Start < 0) break;
    found = next;
  }
  return found;
}

TLineIndex::TLine TLineIndex::FirstLineAt(qint64 start) const {
  const qint64 end = ParagraphEnd(start);
  return {start, WrappedLineEnd(start, end), end};
}

// A chunk keeps the end of the paragraph it begins in: finding it again would read the rest
// of a long paragraph.
TLineIndex::TLine TLineIndex::FirstLineOf(const TChunk& chunk) const {
  return {chunk.Start, WrappedLineEnd(chunk.Start, chunk.FirstParagraphEnd),
          chunk.FirstParagraphEnd};
}

TLineIndex::TLine TLineIndex::NextLine(const TLine& line) const {
  if (line.End < line.ParagraphEnd) {
    return {line.End, WrappedLineEnd(line.End, line.ParagraphEnd), line.ParagraphEnd};
  }
  const qint64 start = NextParagraph(line.ParagraphEnd);
  if (start >= IndexedEnd) return {-1, -1, -1};
  return FirstLineAt(start);
}

qint64 TLineIndex::LineOfOffset(qint64 offset) const {
  if (TotalLines == 0) return 0;
  qsizetype chunk = ChunkAtOffset(offset);
  Wrap(chunk);
  chunk = ChunkAtOffset(offset);
  qint64 line = LinesBefore(chunk);
  for (TLine at = FirstLineOf(Chunks[chunk]);; ++line) {
    line += CrossEmptyLines(at, std::numeric_limits<qint64>::max(), offset);
    const TLine next = NextLine(at);
    if (next.Start < 0 || offset < next.Start) return line;
    at = next;
  }
}

// The pairs whose LF lies in (from, to): a chunk never begins between a CR and its LF.
qint64 TLineIndex::CrLfPairsBetween(qint64 from, qint64 to) const {
  qint64 pairs = 0;
  for (qint64 at = from + 1; at < to;) {
    const void* lf = std::memchr(Data() + at, '\n', size_t(to - at));
    if (lf == nullptr) break;
    at = static_cast<const char*>(lf) - Data();
    if (Data()[at - 1] == '\r') ++pairs;
    ++at;
  }
  return pairs;
}

// An offset between a CR and its LF counts as after the pair.
qint64 TLineIndex::CharacterOfOffset(qint64 offset) const {
  offset = std::clamp<qint64>(offset, 0, IndexedEnd);
  if (Chunks.empty()) return offset;
  const TChunk& chunk = Chunks[ChunkAtOffset(offset)];
  return offset - chunk.CrLfBefore - CrLfPairsBetween(chunk.Start, offset);
}

qint64 TLineIndex::OffsetOfCharacter(qint64 character) const {
  character = std::max<qint64>(character, 0);
  if (Chunks.empty()) return std::min(character, IndexedEnd);
  const auto after =
      std::upper_bound(Chunks.begin(), Chunks.end(), character,
                       [](qint64 at, const TChunk& c) { return at < c.Start - c.CrLfBefore; });
  const TChunk& chunk = *std::max(after - 1, Chunks.begin());
  qint64 at = chunk.Start;
  qint64 left = character - (chunk.Start - chunk.CrLfBefore);
  // Between CRs a character is a byte; a CR with its LF is one.
  while (left > 0 && at < IndexedEnd) {
    const qint64 span = std::min(left, IndexedEnd - at);
    const void* cr = std::memchr(Data() + at, '\r', size_t(span));
    const qint64 plain = cr == nullptr ? span : static_cast<const char*>(cr) - (Data() + at);
    at += plain;
    left -= plain;
    if (left == 0 || cr == nullptr) break;
    at += at + 1 < IndexedEnd && Data()[at + 1] == '\n' ? 2 : 1;
    --left;
  }
  return at;
}
