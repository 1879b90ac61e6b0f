// A change of the view's size against the length of the conversation: the real conversation
// view, holding 10 MB or 1 GB of 80-byte chat lines and following the end, is resized between
// 628 x 449 and 700 x 520 and drawn at each size. The ratio of the long conversation's time to
// the short one's shows what the length costs.

#include "ViewBenchmarks.h"

namespace {

void BM_Resize(benchmark::State& state) {
  TShownView shown(state.range(0));
  TConversationView& view = shown.View;
  const QSize sizes[] = {{700, 520}, {628, 449}};
  int turn = 0;
  for (auto _ : state) {
    view.resize(sizes[turn]);
    view.repaint();
    turn = 1 - turn;
  }
  if (!view.AtEnd()) state.SkipWithError("the view no longer follows the end");
  state.counters["lines"] = static_cast<double>(view.LineCount());
}

BENCHMARK(BM_Resize)->Arg(10)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return RunWithRatio(argc, argv, "resize", "ms");
}
