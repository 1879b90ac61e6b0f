#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <array>
#include <limits>
#include <unordered_map>
#include <vector>

#include "BreakBlocks.h"

// Where the lines of the conversation begin and end as shown: the text between breaks (CR LF,
// CR or LF) is a paragraph, and a paragraph wider than the width wraps by a greedy rule, at
// the last blank that fits, or anywhere in a run without one; blanks may hang past the edge.
// Widths come from a table of the 256 code-page bytes' advances in 64ths of a pixel, so the
// index needs no font.
//
// Paragraphs are indexed in chunks of about 4 KB or 256 paragraphs (runs of empty ones count
// by their bytes): a chunk's first byte, its paragraphs and its longest one, which do not
// depend on the width, and its lines, estimated until the chunk is wrapped. A new width or
// new advances estimate the lines again from what the index kept, without reading the bytes,
// block by block (512 chunks), so that the cost of a resize hardly grows with the length; a
// chunk is wrapped exactly only when a line of it is wanted. A chunk that ends in a paragraph
// of megabytes, followed at the end, is wrapped from near its end: the lines above are
// estimated, as for a new width, and wrapped when one of them is wanted.
// Counts are 64-bit. The bytes are read through the pointer given, at each use: the
// conversation may move its block whenever it grows.
class TLineIndex {
 public:
  static constexpr int AdvanceUnits = 64;
  using TAdvances = std::array<qint64, 256>;

  // A wrapped line: its bytes without the break, and the end of its paragraph.
  struct TLine {
    qint64 Start;
    qint64 End;
    qint64 ParagraphEnd;
  };

  TLineIndex();

  // The bytes indexed from now on, none indexed yet. They only ever grow at their end.
  void SetBytes(const QByteArray* bytes);
  // The advances and the width in pixels that lines wrap to.
  void SetLayout(const TAdvances& advances, int width);
  const TAdvances& Advances() const { return AdvanceTable; }
  int Width() const { return WidthPixels; }
  // Indexes the paragraphs that the bytes have gained; one that has no break yet waits. The
  // breaks of some of the new bytes may come found already: those bytes are not read again.
  void Append(const TBreakPlaces& given = {});
  // The end of the paragraphs indexed, breaks included.
  qint64 Indexed() const { return IndexedEnd; }

  // Lines in all, exact for the chunks wrapped and estimated for the rest.
  qint64 LineCount() const { return TotalLines; }

  // The questions about lines below wrap the chunks that they reach, so each may change the
  // count (and TakeCountChanged tells it).
  // The line at a line number (clamped to the lines there are), with its chunk wrapped; one
  // with a negative start while there are none.
  TLine LineAt(qint64 line);
  // The line below; one with a negative start after the last.
  TLine NextLine(const TLine& line);
  // The number of the line that holds a byte; the break after a paragraph belongs to its
  // last line.
  qint64 LineOfOffset(qint64 offset);
  // The line so many lines below the one that holds a byte (above, when negative), counted
  // exactly: the chunks between them are wrapped first.
  qint64 LineBeside(qint64 offset, qint64 lines);
  // Wraps what a view from this line on shows, so many lines.
  void WrapLines(qint64 first, qint64 count);
  // Wraps chunks from the end back until they hold so many lines. A long paragraph at the end
  // is wrapped from near its end only: its lines above those are estimated until wanted.
  void WrapLastLines(qint64 count);
  // Whether wrapping changed the count since the last call.
  bool TakeCountChanged();
  // The bytes that wrapping has measured so far, for what a frame costs to be seen.
  qint64 BytesWrapped() const { return BytesWrappedCount; }

  // Offsets in the text as shown, where every break is one character (a CR LF too), against
  // byte offsets; each costs a search among the chunks and a walk within one.
  qint64 CharacterOfOffset(qint64 offset) const;
  qint64 OffsetOfCharacter(qint64 character) const;

 private:
  struct TChunk {
    qint64 Start;
    // The end of the paragraph that holds the first byte.
    qint64 FirstParagraphEnd;
    // CR LF pairs before the chunk.
    qint64 CrLfBefore;
    // Exact once the chunk is wrapped, estimated before.
    qint64 Lines : 63;
    bool Wrapped : 1;
    // The paragraphs that begin in the chunk: how many, and the bytes of the longest (at most
    // what 32 bits hold). Neither depends on the width.
    quint32 Paragraphs;
    quint32 Longest;
  };
  // A wrapped chunk longer than a chunk's worth of bytes is found again from its parts, each
  // beginning at a wrapped line of the layout in use.
  struct TPart {
    qint64 Start;
    qint64 FirstParagraphEnd;
    // Lines of the chunk before the part.
    qint64 LinesBefore;
  };
  // So many chunks make a block, whose lines are summed: a lookup crosses blocks, then the
  // chunks of one. A new layout estimates each block as a whole, and its chunks once the block
  // is reached.
  static constexpr qsizetype BlockChunks = 512;
  struct TBlock {
    qint64 Lines;
    qint64 Paragraphs;
    quint32 Longest;
    // The layout its chunks' counts were made for.
    quint32 Layout;
  };
  struct TFound {
    qsizetype Chunk;
    qint64 LinesBefore;
  };

  const char* Data() const { return Bytes->constData(); }
  qint64 Size() const { return Bytes->size(); }
  qint64 ParagraphEnd(qint64 start) const;
  qint64 NextParagraph(qint64 paragraphEnd) const;
  qint64 WrappedLineEnd(qint64 start, qint64 paragraphEnd);
  qint64 MeasuredLineEnd(qint64 start, qint64 paragraphEnd) const;
  // Inline, as every new paragraph asks them.
  bool SurelyFits(qint64 length) const { return length <= FittingBytes; }
  qint64 EstimatedLines(qint64 length) const {
    return length * TypicalAdvance / (qint64(WidthPixels) * AdvanceUnits) + 1;
  }
  // The lines of a new paragraph until it is wrapped: one where it surely fits, else the
  // estimate; a short one's are looked up.
  qint64 NewParagraphLines(qint64 length) const {
    if (length < ShortParagraphBytes) return ShortParagraphLines[length];
    return SurelyFits(length) ? 1 : EstimatedLines(length);
  }
  void CountShortParagraphLines();
  qint64 EstimatedLines(qint64 paragraphs, qint64 bytes, qint64 longest) const;
  qint64 ChunkEnd(qsizetype chunk) const;
  void OpenChunk(qint64 at, qint64 end, bool inRun);
  class TBreakScan;
  qint64 AppendToChunk(TBreakScan& breaks, qint64 at, qint64 end);
  // Paragraphs that join the last chunk, the longest of them so long, with so many lines.
  void AddParagraphs(qint64 paragraphs, qint64 longest, qint64 lines);
  void AppendBreakRun(qint64& at);
  struct TBreakRun {
    qint64 Paragraphs;
    qint64 Width;
  };
  TBreakRun BreakRun(qint64 at, qint64 end) const;
  qint64 CrossEmptyLines(TLine& line, qint64 most, qint64 notPast) const;
  void EstimateBlocks();
  qint64 BlockEnd(qsizetype block) const;
  void EstimateChunks(qsizetype block);
  void AddLines(qsizetype block, qint64 added);
  void Wrap(qsizetype chunk);
  void SetWrapped(qsizetype chunk, const TPart& from);
  bool WrapTail(qsizetype chunk, qint64 count);
  qint64 LineStartNear(qint64 at, qint64 lineBytes) const;
  TPart FirstPart(qsizetype chunk) const;
  bool Holds(qsizetype chunk, qint64 line, qint64 offset) const;
  void MoveAnchor(qsizetype block);
  TFound FindLine(qint64 line);
  qsizetype ChunkAtOffset(qint64 offset) const;
  qint64 LinesBefore(qsizetype chunk);
  TPart PartAt(qsizetype chunk, qint64 line, qint64 offset) const;
  TLine FirstLineAt(qint64 start);
  TLine FirstLineOf(const TPart& part);
  bool WrapBetween(qint64 from, qint64 to);
  qint64 CrLfPairsBetween(qint64 from, qint64 to) const;

  static const QByteArray NoBytes;
  const QByteArray* Bytes = &NoBytes;
  TAdvances AdvanceTable{};
  // The most bytes that surely fit in a line.
  qint64 FittingBytes = std::numeric_limits<qint64>::max();
  // NewParagraphLines of each length up to a chat line's.
  static constexpr qint64 ShortParagraphBytes = 256;
  std::array<qint64, ShortParagraphBytes> ShortParagraphLines{};
  qint64 TypicalAdvance = 0;
  int WidthPixels = 1;
  // Wrapped lazily, while answering what a line holds.
  std::vector<TChunk> Chunks;
  std::vector<TBlock> Blocks;
  std::unordered_map<qsizetype, std::vector<TPart>> Parts;
  quint32 Layout = 0;
  // Paragraphs join the last chunk until it is full or has been wrapped.
  bool LastChunkOpen = false;
  qint64 IndexedEnd = 0;
  qint64 CrLfPairs = 0;
  qint64 TotalLines = 0;
  bool CountChanged = false;
  qint64 BytesWrappedCount = 0;
  // The last block found and the lines before it: scrolling moves it a little at a time.
  qsizetype AnchorBlock = 0;
  qint64 AnchorLines = 0;
  // The chunk found last and the lines before it, until a count changes.
  TFound Found{-1, 0};
};
