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
// A chunk is wrapped from its tail only where what lies above the tail is at least this long:
// below, wrapping it whole costs too little to matter.
constexpr qint64 TailWrapBytes = 16 * ChunkBytes;

bool IsBlank(char byte) {
  return byte == ' ' || byte == '\t';
}

// The first CR or LF from `from`, or `end`, a block at a time.
const char* FindBreak(const char* from, const char* end) {
  for (; from < end; from += BreakBlockBytes) {
    const qint64 bytes = std::min<qint64>(BreakBlockBytes, end - from);
    if (const quint64 breaks = BreakBlock(from, bytes, false).Breaks; breaks != 0) {
      return from + std::countr_zero(breaks);
    }
  }
  return end;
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

// The breaks of new bytes, a block at a time: a block's CRs and LFs are the bits of a word, and
// each paragraph takes the lowest bit past its start, so that a paragraph of chat costs a few
// operations rather than a search of its own. Where the breaks came listed with the bytes, each
// paragraph takes the next place of the list instead, and those bytes are not read.
class TLineIndex::TBreakScan {
 public:
  TBreakScan(const char* data, qint64 end, const TBreakPlaces& given);
  // The first break from a byte on, or the end.
  qint64 Next(qint64 from) {
    if (quint64(from - GivenFrom) < quint64(GivenBytes)) return NextGiven(from);
    const quint64 into = quint64(from - BlockStart);
    if (into < quint64(BlockLength)) {
      if (const quint64 ahead = Block.Breaks >> into; ahead != 0) {
        return from + std::countr_zero(ahead);
      }
      from = BlockStart + BlockLength;
    }
    return NextBlock(from);
  }
  // Whether the break that Next found there is a CR with its LF.
  bool CrLfAt(qint64 at) const {
    if (quint64(at - GivenFrom) < quint64(GivenBytes)) return (*Place & 1) != 0;
    return ((Block.CrLfs >> (at - BlockStart)) & 1) != 0;
  }

 private:
  qint64 NextGiven(qint64 from) {
    // Places before the byte are behind: usually the one the last paragraph ended at.
    const quint32 wanted = quint32(from - GivenFrom) << 1;
    while (Place != PlacesEnd && *Place < wanted) ++Place;
    if (Place == PlacesEnd) return NextBlock(GivenFrom + GivenBytes);
    return GivenFrom + (*Place >> 1);
  }
  qint64 NextBlock(qint64 from);

  const char* Data;
  qint64 End;
  qint64 GivenFrom = 0;
  qint64 GivenBytes = 0;
  const quint32* Place = nullptr;
  const quint32* PlacesEnd = nullptr;
  qint64 BlockStart = 0;
  qint64 BlockLength = 0;
  TBreakBlock Block;
};

// A list that does not describe bytes there are is not taken. The list knows nothing of the
// byte after its bytes: a CR at their end, which an LF may follow, is left to the search.
TLineIndex::TBreakScan::TBreakScan(const char* data, qint64 end, const TBreakPlaces& given)
    : Data(data), End(end) {
  if (given.From < 0 || given.Bytes <= 0 || given.From + given.Bytes > end) return;
  GivenFrom = given.From;
  GivenBytes = given.Bytes;
  Place = given.Places.data();
  PlacesEnd = Place + given.Places.size();
  if (Place != PlacesEnd && (PlacesEnd[-1] >> 1) == quint32(GivenBytes - 1)) {
    --PlacesEnd;
    --GivenBytes;
  }
}

// The blocks from a byte on, until one holds a break; not into the listed bytes, which come
// after the bytes that waited.
qint64 TLineIndex::TBreakScan::NextBlock(qint64 from) {
  const qint64 until = from < GivenFrom ? GivenFrom : End;
  for (; from < until; from += BlockLength) {
    BlockStart = from;
    BlockLength = std::min(BreakBlockBytes, until - from);
    const qint64 after = from + BlockLength;
    Block = BreakBlock(Data + from, BlockLength, after < End && Data[after] == '\n');
    if (Block.Breaks != 0) return from + std::countr_zero(Block.Breaks);
  }
  return from < GivenFrom + GivenBytes ? NextGiven(from) : End;
}

const QByteArray TLineIndex::NoBytes;

TLineIndex::TLineIndex() {
  CountShortParagraphLines();
}

void TLineIndex::SetBytes(const QByteArray* bytes) {
  Bytes = bytes;
  Chunks.clear();
  Blocks.clear();
  Parts.clear();
  Found = {-1, 0};
  LastChunkOpen = false;
  IndexedEnd = 0;
  CrLfPairs = 0;
  TotalLines = 0;
  AnchorBlock = 0;
  AnchorLines = 0;
  CountChanged = true;
}

void TLineIndex::SetLayout(const TAdvances& advances, int width) {
  AdvanceTable = advances;
  WidthPixels = std::max(width, 1);
  const qint64 widest = *std::max_element(advances.begin(), advances.end());
  // As many of the widest bytes as the width holds.
  FittingBytes =
      widest > 0 ? qint64(WidthPixels) * AdvanceUnits / widest : std::numeric_limits<qint64>::max();
  TypicalAdvance = std::accumulate(&advances[' '], &advances['~'] + 1, qint64(0)) / ('~' - ' ' + 1);
  CountShortParagraphLines();
  EstimateBlocks();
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
qint64 TLineIndex::WrappedLineEnd(qint64 start, qint64 paragraphEnd) {
  if (SurelyFits(paragraphEnd - start)) return paragraphEnd;
  const qint64 end = MeasuredLineEnd(start, paragraphEnd);
  BytesWrappedCount += end - start;
  return end;
}

// What WrappedLineEnd counts as wrapped: the line measured byte by byte.
qint64 TLineIndex::MeasuredLineEnd(qint64 start, qint64 paragraphEnd) const {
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

// Until a paragraph is wrapped, its lines are estimated from a typical width of a byte. For
// the short lengths the quotient is summed up a byte at a time, with one division in all.
void TLineIndex::CountShortParagraphLines() {
  const qint64 width = qint64(WidthPixels) * AdvanceUnits;
  const qint64 step = TypicalAdvance / width;
  const qint64 stepRemainder = TypicalAdvance % width;
  qint64 quotient = 0;
  qint64 remainder = 0;
  for (qint64 length = 0; length < ShortParagraphBytes; ++length) {
    ShortParagraphLines[length] = SurelyFits(length) ? 1 : quotient + 1;
    quotient += step;
    remainder += stepRemainder;
    if (remainder >= width) {
      remainder -= width;
      ++quotient;
    }
  }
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
  if (Chunks.size() % BlockChunks == 0) Blocks.push_back({0, 0, 0, Layout});
  Chunks.push_back({at, end, CrLfPairs, 0, true, 0, 0});
  LastChunkOpen = true;
}

// The chunk stays wrapped while each paragraph surely fits.
void TLineIndex::AddParagraphs(qint64 paragraphs, qint64 longest, qint64 lines) {
  TChunk& chunk = Chunks.back();
  chunk.Paragraphs += quint32(paragraphs);
  chunk.Longest = std::max(chunk.Longest, Saturated(longest));
  chunk.Lines += lines;
  chunk.Wrapped = chunk.Wrapped && SurelyFits(longest);
  TBlock& block = Blocks.back();
  block.Paragraphs += paragraphs;
  block.Longest = std::max(block.Longest, Saturated(longest));
  block.Lines += lines;
  TotalLines += lines;
}

// New paragraphs are indexed without wrapping them: one that surely fits is one line, a
// longer one is estimated, and its chunk is wrapped when a line of it is wanted. The new bytes
// are searched once, a block at a time.
void TLineIndex::Append(const TBreakPlaces& given) {
  const qint64 size = Size();
  qint64 at = IndexedEnd;
  // Paragraphs may join the last chunk, which must be counted for the layout in use.
  if (!Blocks.empty()) EstimateChunks(qsizetype(Blocks.size()) - 1);
  TBreakScan breaks(Data(), size, given);
  while (at < size) {
    const qint64 end = breaks.Next(at);
    if (end == at) {
      AppendBreakRun(at);
      continue;
    }
    if (end >= size) break;
    OpenChunk(at, end, false);
    at = AppendToChunk(breaks, at, end);
  }
  IndexedEnd = at;
}

// The paragraphs from `at`, whose first ends at `end`, that join the open chunk: until it is
// full, an empty paragraph comes or one has no end yet. They are counted together and added
// to the chunk and its block once, so that a paragraph costs its bit of the search and a few
// sums.
qint64 TLineIndex::AppendToChunk(TBreakScan& breaks, qint64 at, qint64 end) {
  const qint64 size = Size();
  const qint64 chunkEnd = Chunks.back().Start + ChunkBytes;
  const qint64 room = qint64(ChunkParagraphs) - qint64(Chunks.back().Paragraphs);
  qint64 paragraphs = 0;
  qint64 lines = 0;
  qint64 longest = 0;
  qint64 pairs = 0;
  for (;;) {
    const qint64 length = end - at;
    lines += NewParagraphLines(length);
    longest = std::max(longest, length);
    ++paragraphs;
    const bool crLf = breaks.CrLfAt(end);
    pairs += qint64(crLf);
    at = end + 1 + qint64(crLf);
    if (at >= size || paragraphs == room || at >= chunkEnd) break;
    end = breaks.Next(at);
    if (end == at || end >= size) break;
  }
  CrLfPairs += pairs;
  AddParagraphs(paragraphs, longest, lines);
  return at;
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

// A new width or new advances: each block's lines are estimated from its paragraphs, exactly
// when even the longest surely fits, and its chunks when the block is next reached; the parts
// of wrapped chunks are dropped. No byte is read, and the cost follows the blocks.
void TLineIndex::EstimateBlocks() {
  ++Layout;
  Parts.clear();
  Found = {-1, 0};
  TotalLines = 0;
  for (qsizetype block = 0; block < qsizetype(Blocks.size()); ++block) {
    TBlock& at = Blocks[block];
    const qint64 bytes = BlockEnd(block) - Chunks[block * BlockChunks].Start;
    at.Lines =
        SurelyFits(at.Longest) ? at.Paragraphs : EstimatedLines(at.Paragraphs, bytes, at.Longest);
    TotalLines += at.Lines;
  }
  AnchorBlock = 0;
  AnchorLines = 0;
  CountChanged = true;
}

qint64 TLineIndex::BlockEnd(qsizetype block) const {
  return ChunkEnd(std::min<qsizetype>((block + 1) * BlockChunks, Chunks.size()) - 1);
}

// A block reached for the first time since the layout changed: its chunks are estimated one
// by one.
void TLineIndex::EstimateChunks(qsizetype block) {
  if (Blocks[block].Layout == Layout) return;
  qint64 lines = 0;
  const qsizetype end = std::min<qsizetype>((block + 1) * BlockChunks, Chunks.size());
  for (qsizetype chunk = block * BlockChunks; chunk < end; ++chunk) {
    TChunk& at = Chunks[chunk];
    at.Wrapped = SurelyFits(at.Longest);
    at.Lines = at.Wrapped ? at.Paragraphs
                          : EstimatedLines(at.Paragraphs, ChunkEnd(chunk) - at.Start, at.Longest);
    lines += at.Lines;
  }
  Blocks[block].Layout = Layout;
  AddLines(block, lines - Blocks[block].Lines);
}

// Lines a block has gained (or lost) by a wrap or an estimate taken anew.
void TLineIndex::AddLines(qsizetype block, qint64 added) {
  Blocks[block].Lines += added;
  TotalLines += added;
  if (AnchorBlock > block) AnchorLines += added;
  if (added != 0) {
    CountChanged = true;
    Found = {-1, 0};
  }
}

// Wraps a chunk's paragraphs and counts its lines exactly. A chunk longer than a chunk's worth
// of bytes (a long paragraph) keeps parts, each starting at a wrapped line, so that finding a
// line never wraps more than a chunk's worth of it again.
void TLineIndex::Wrap(qsizetype chunk) {
  EstimateChunks(chunk / BlockChunks);
  const TChunk& head = Chunks[chunk];
  if (head.Wrapped && FirstPart(chunk).Start == head.Start) return;
  SetWrapped(chunk, {head.Start, head.FirstParagraphEnd, 0});
}

// The lines of a chunk from a part of it on, wrapped, with the parts that find them again;
// the part's own count of lines before it stands for those above.
void TLineIndex::SetWrapped(qsizetype chunk, const TPart& from) {
  TChunk& head = Chunks[chunk];
  const qint64 end = ChunkEnd(chunk);
  std::vector<TPart> parts{from};
  qint64 lines = from.LinesBefore;
  for (TLine line = FirstLineOf(from); line.Start >= 0 && line.Start < end;) {
    if (line.Start - parts.back().Start >= ChunkBytes && lines > parts.back().LinesBefore) {
      parts.push_back({line.Start, line.ParagraphEnd, lines});
    }
    lines += CrossEmptyLines(line, std::numeric_limits<qint64>::max(), end - 1) + 1;
    line = NextLine(line);
  }
  if (parts.size() > 1 || from.Start > head.Start) {
    Parts[chunk] = std::move(parts);
  } else {
    Parts.erase(chunk);
  }
  const qint64 added = lines - head.Lines;
  head.Lines = lines;
  head.Wrapped = true;
  AddLines(chunk / BlockChunks, added);
  // Paragraphs to come start a chunk of their own, so that they do not make this one
  // unwrapped again.
  if (chunk == qsizetype(Chunks.size()) - 1) LastChunkOpen = false;
}

// A chunk that ends in a paragraph far longer than the lines wanted is wrapped from a blank
// near its end, far enough back for them; the lines above are estimated until one of them is
// wanted. They are a greedy wrap of the paragraph's end, which may break a word or two apart
// from the lines wrapped from its start. False where the chunk is too short for that to pay.
bool TLineIndex::WrapTail(qsizetype chunk, qint64 count) {
  EstimateChunks(chunk / BlockChunks);
  const TChunk& head = Chunks[chunk];
  const TPart first = FirstPart(chunk);
  if (head.Wrapped && (first.Start == head.Start || head.Lines - first.LinesBefore >= count)) {
    return true;
  }
  const qint64 end = ChunkEnd(chunk);
  const bool crLf = end - head.Start >= 2 && Data()[end - 2] == '\r' && Data()[end - 1] == '\n';
  const qint64 paragraphEnd = end - (crLf ? 2 : 1);
  const qint64 lineBytes =
      std::max<qint64>(qint64(WidthPixels) * AdvanceUnits / std::max<qint64>(TypicalAdvance, 1), 1);
  for (qint64 reach = 2 * (count + 2) * lineBytes;; reach *= 2) {
    if (paragraphEnd - reach - head.Start < TailWrapBytes) return false;
    const qint64 from = LineStartNear(paragraphEnd - reach, lineBytes);
    if (FindBreak(Data() + from, Data() + paragraphEnd) != Data() + paragraphEnd) return false;
    const qint64 above = EstimatedLines(head.Paragraphs, from - head.Start,
                                        std::min<qint64>(head.Longest, from - head.Start));
    SetWrapped(chunk, {from, paragraphEnd, above});
    if (Chunks[chunk].Lines - above >= count) return true;
  }
}

// Where a line is likely to begin from a byte on: after the first blank within a line's
// bytes, or at the byte in a run without one.
qint64 TLineIndex::LineStartNear(qint64 at, qint64 lineBytes) const {
  const char* from = Data() + at;
  const char* blank = std::find_if(from, from + lineBytes, IsBlank);
  return blank == from + lineBytes ? at : blank - Data() + 1;
}

// The first part of a chunk: its start, but for a chunk wrapped from its tail.
TLineIndex::TPart TLineIndex::FirstPart(qsizetype chunk) const {
  const auto parts = Parts.find(chunk);
  if (parts == Parts.end()) return {Chunks[chunk].Start, Chunks[chunk].FirstParagraphEnd, 0};
  return parts->second.front();
}

// Whether the lines wrapped in a chunk hold a line of it (counted from its first) and a
// byte: a chunk wrapped from its tail holds only the lines from there.
bool TLineIndex::Holds(qsizetype chunk, qint64 line, qint64 offset) const {
  if (!Chunks[chunk].Wrapped) return false;
  const TPart first = FirstPart(chunk);
  return line >= first.LinesBefore && offset >= first.Start;
}

bool TLineIndex::TakeCountChanged() {
  return std::exchange(CountChanged, false);
}

void TLineIndex::WrapLines(qint64 first, qint64 count) {
  // The count is taken anew at every chunk: an estimate may have been too high.
  for (qint64 line = std::max<qint64>(first, 0); line < std::min(first + count, TotalLines);) {
    const TFound found = FindLine(line);
    if (!Holds(found.Chunk, line - found.LinesBefore, std::numeric_limits<qint64>::max())) {
      Wrap(found.Chunk);
      continue;
    }
    line = found.LinesBefore + Chunks[found.Chunk].Lines;
  }
}

qint64 TLineIndex::LineBeside(qint64 offset, qint64 lines) {
  for (;;) {
    const qint64 from = LineOfOffset(offset);
    const qint64 to = std::clamp<qint64>(from + lines, 0, std::max<qint64>(TotalLines - 1, 0));
    if (!WrapBetween(from, to)) return to;
  }
}

// Wraps (or estimates anew) the first chunk between two lines that is not exact yet; false
// when there is none.
bool TLineIndex::WrapBetween(qint64 from, qint64 to) {
  if (TotalLines == 0) return false;
  const TFound first = FindLine(std::min(from, to));
  const qsizetype last = FindLine(std::max(from, to)).Chunk;
  for (qsizetype chunk = first.Chunk; chunk <= last; ++chunk) {
    // Of the first chunk only the lines from the first one are wanted.
    const qint64 line = chunk == first.Chunk ? std::min(from, to) - first.LinesBefore : 0;
    if (Blocks[chunk / BlockChunks].Layout != Layout ||
        !Holds(chunk, line, std::numeric_limits<qint64>::max())) {
      Wrap(chunk);
      return true;
    }
  }
  return false;
}

void TLineIndex::WrapLastLines(qint64 count) {
  for (qsizetype chunk = qsizetype(Chunks.size()) - 1; chunk >= 0; --chunk) {
    const qint64 after =
        chunk + 1 < qsizetype(Chunks.size()) ? TotalLines - LinesBefore(chunk + 1) : 0;
    if (!WrapTail(chunk, count - after)) Wrap(chunk);
    if (TotalLines - LinesBefore(chunk) >= count) return;
  }
}

// The anchor moves to a block, a block at a time.
void TLineIndex::MoveAnchor(qsizetype block) {
  while (AnchorBlock < block) AnchorLines += Blocks[AnchorBlock++].Lines;
  while (AnchorBlock > block) AnchorLines -= Blocks[--AnchorBlock].Lines;
}

// The chunk that holds a line (0 to the count less one) and the lines before it.
TLineIndex::TFound TLineIndex::FindLine(qint64 line) {
  const qsizetype lastBlock = qsizetype(Blocks.size()) - 1;
  for (;;) {
    while (AnchorBlock < lastBlock && line >= AnchorLines + Blocks[AnchorBlock].Lines) {
      MoveAnchor(AnchorBlock + 1);
    }
    while (AnchorBlock > 0 && line < AnchorLines) MoveAnchor(AnchorBlock - 1);
    if (Blocks[AnchorBlock].Layout == Layout) break;
    EstimateChunks(AnchorBlock);
  }
  qsizetype chunk = AnchorBlock * BlockChunks;
  const qsizetype last = std::min<qsizetype>(chunk + BlockChunks, Chunks.size()) - 1;
  qint64 before = AnchorLines;
  // Walking on line by line, the chunk found last is the place to go on from.
  if (Found.Chunk >= chunk && Found.Chunk <= last && line >= Found.LinesBefore) {
    chunk = Found.Chunk;
    before = Found.LinesBefore;
  }
  while (chunk < last && line >= before + Chunks[chunk].Lines) before += Chunks[chunk++].Lines;
  Found = {chunk, before};
  return Found;
}

qsizetype TLineIndex::ChunkAtOffset(qint64 offset) const {
  const auto after = std::upper_bound(Chunks.begin(), Chunks.end(), offset,
                                      [](qint64 at, const TChunk& c) { return at < c.Start; });
  return std::max<qsizetype>(after - Chunks.begin() - 1, 0);
}

qint64 TLineIndex::LinesBefore(qsizetype chunk) {
  const qsizetype block = chunk / BlockChunks;
  EstimateChunks(block);
  MoveAnchor(block);
  qsizetype at = block * BlockChunks;
  qint64 before = AnchorLines;
  if (Found.Chunk >= at && Found.Chunk <= chunk) {
    at = Found.Chunk;
    before = Found.LinesBefore;
  }
  for (; at < chunk; ++at) before += Chunks[at].Lines;
  Found = {chunk, before};
  return before;
}

// The part of a wrapped chunk that holds a line (counted from the chunk's first) or a byte.
TLineIndex::TPart TLineIndex::PartAt(qsizetype chunk, qint64 line, qint64 offset) const {
  const auto parts = Parts.find(chunk);
  if (parts == Parts.end()) return {Chunks[chunk].Start, Chunks[chunk].FirstParagraphEnd, 0};
  const std::vector<TPart>& all = parts->second;
  const auto byLine =
      std::upper_bound(all.begin(), all.end(), line,
                       [](qint64 at, const TPart& part) { return at < part.LinesBefore; });
  const auto byOffset = std::upper_bound(
      all.begin(), all.end(), offset, [](qint64 at, const TPart& part) { return at < part.Start; });
  return *(std::min(byLine, byOffset) - 1);
}

TLineIndex::TLine TLineIndex::LineAt(qint64 line) {
  if (TotalLines == 0) return {-1, -1, -1};
  TFound found{};
  for (;;) {
    const qint64 wanted = std::clamp<qint64>(line, 0, TotalLines - 1);
    found = FindLine(wanted);
    if (Holds(found.Chunk, wanted - found.LinesBefore, std::numeric_limits<qint64>::max())) break;
    Wrap(found.Chunk);
  }
  const qint64 into = std::clamp<qint64>(line, 0, TotalLines - 1) - found.LinesBefore;
  const TPart part = PartAt(found.Chunk, into, std::numeric_limits<qint64>::max());
  TLine at = FirstLineOf(part);
  for (qint64 below = into - part.LinesBefore; below > 0; --below) {
    below -= CrossEmptyLines(at, below, IndexedEnd);
    if (below == 0) break;
    const TLine next = NextLine(at);
    if (next.Start < 0) break;
    at = next;
  }
  return at;
}

TLineIndex::TLine TLineIndex::FirstLineAt(qint64 start) {
  const qint64 end = ParagraphEnd(start);
  return {start, WrappedLineEnd(start, end), end};
}

// A chunk or part keeps the end of the paragraph it begins in: finding it again would read
// the rest of a long paragraph.
TLineIndex::TLine TLineIndex::FirstLineOf(const TPart& part) {
  return {part.Start, WrappedLineEnd(part.Start, part.FirstParagraphEnd), part.FirstParagraphEnd};
}

TLineIndex::TLine TLineIndex::NextLine(const TLine& line) {
  if (line.End < line.ParagraphEnd) {
    return {line.End, WrappedLineEnd(line.End, line.ParagraphEnd), line.ParagraphEnd};
  }
  const qint64 start = NextParagraph(line.ParagraphEnd);
  if (start >= IndexedEnd) return {-1, -1, -1};
  return FirstLineAt(start);
}

qint64 TLineIndex::LineOfOffset(qint64 offset) {
  if (TotalLines == 0) return 0;
  const qsizetype chunk = ChunkAtOffset(offset);
  if (!Holds(chunk, std::numeric_limits<qint64>::max(), offset)) Wrap(chunk);
  const TPart part = PartAt(chunk, std::numeric_limits<qint64>::max(), offset);
  qint64 line = LinesBefore(chunk) + part.LinesBefore;
  for (TLine at = FirstLineOf(part);; ++line) {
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

// An offset between a CR and its LF counts as after the pair. The chunk's first paragraph
// holds no break, so the search starts at its end: within a long paragraph it reads nothing.
qint64 TLineIndex::CharacterOfOffset(qint64 offset) const {
  offset = std::clamp<qint64>(offset, 0, IndexedEnd);
  if (Chunks.empty()) return offset;
  const TChunk& chunk = Chunks[ChunkAtOffset(offset)];
  const qint64 from = std::clamp(chunk.FirstParagraphEnd, chunk.Start, offset);
  return offset - chunk.CrLfBefore - CrLfPairsBetween(from, offset);
}

qint64 TLineIndex::OffsetOfCharacter(qint64 character) const {
  character = std::max<qint64>(character, 0);
  if (Chunks.empty()) return std::min(character, IndexedEnd);
  const auto after =
      std::upper_bound(Chunks.begin(), Chunks.end(), character,
                       [](qint64 at, const TChunk& c) { return at < c.Start - c.CrLfBefore; });
  const TChunk& chunk = *std::max(after - 1, Chunks.begin());
  qint64 left = character - (chunk.Start - chunk.CrLfBefore);
  // Up to the end of the chunk's first paragraph a character is a byte.
  if (left <= chunk.FirstParagraphEnd - chunk.Start)
    return std::min(chunk.Start + left, IndexedEnd);
  qint64 at = chunk.FirstParagraphEnd;
  left -= chunk.FirstParagraphEnd - chunk.Start;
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
