// What a screen reader's questions cost against the length of the conversation: the real
// conversation view, holding 10 MB or 1 GB of 80-byte chat lines and following the end, is asked
// through Qt's text interface what a screen reader asks as the user reads: the count, the caret,
// the line, word and character at offsets in the middle and near the end, and a stretch of text.
// The ratio of the long conversation's time to the short one's shows what the length costs.

#include <QAccessible>

#include "ViewBenchmarks.h"

namespace {

void BM_Reading(benchmark::State& state) {
  TShownView shown(state.range(0));
  QAccessibleTextInterface* text =
      QAccessible::queryAccessibleInterface(&shown.View)->textInterface();
  if (text == nullptr) return state.SkipWithError("the view has no text interface");
  const int count = text->characterCount();
  const int offsets[] = {count / 2, count - 100};
  int start = 0;
  int end = 0;
  qsizetype told = 0;
  for (auto _ : state) {
    told += text->characterCount() + text->cursorPosition();
    for (const int offset : offsets) {
      told += text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end).size();
      told += text->textAfterOffset(offset, QAccessible::LineBoundary, &start, &end).size();
      told += text->textAtOffset(offset, QAccessible::WordBoundary, &start, &end).size();
      told += text->textAtOffset(offset, QAccessible::CharBoundary, &start, &end).size();
      told += text->text(offset, offset + 80).size();
    }
  }
  benchmark::DoNotOptimize(told);
  if (count < shown.Conversation.size() / 2) state.SkipWithError("the count is short");
  state.counters["characters"] = count;
}

BENCHMARK(BM_Reading)->Arg(10)->Arg(1024)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return RunWithRatio(argc, argv, "reading", "us");
}
