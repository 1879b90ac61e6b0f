// A change of the view's size against the length of the conversation: the real conversation
// view, holding 10 MB or 1 GB of 80-byte chat lines and following the end, is resized between
// 628 x 449 and 700 x 520 and drawn at each size. The ratio of the long conversation's time to
// the short one's shows what the length costs.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QWidget>
#include <cstdio>
#include <map>
#include <string>

#include "ConversationView.h"

namespace {

constexpr qint64 Megabyte = qint64(1) << 20;
constexpr qsizetype LineBytes = 80;

// Chat lines of words of several lengths, each 80 bytes with its CR LF, in a conversation of
// about the given size.
QByteArray ChatLines(qint64 bytes) {
  static const char* const Words[] = {"hello", "there", "a",   "conversation", "of",
                                      "words", "on",    "the", "local",        "network",
                                      "today", "we",    "meet"};
  QByteArray block;
  for (int line = 0; line < 997; ++line) {
    QByteArray text = line % 2 ? "Ann: " : "Bob: ";
    for (int word = line; text.size() < LineBytes - 2; ++word) {
      text += Words[word % std::size(Words)];
      text += ' ';
    }
    block += text.left(LineBytes - 2) + "\r\n";
  }
  return block.repeated(std::max<qsizetype>(bytes / block.size(), 1));
}

void BM_Resize(benchmark::State& state) {
  const QByteArray conversation = ChatLines(state.range(0) * Megabyte);
  // A child is resized at once; a window waits for the platform.
  QWidget window;
  window.resize(800, 600);
  TConversationView view(&window);
  view.resize(628, 449);
  window.show();
  view.ShowConversation(conversation);
  view.repaint();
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

// The usual table, then the ratio of the long conversation's time to the short one's.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  TRatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      Times[std::stoll(run.run_name.args)] = run.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (Times.size() < 2) return;
    const auto& [shortMegabytes, shortTime] = *Times.begin();
    const auto& [longMegabytes, longTime] = *Times.rbegin();
    std::printf("\nresize with %lld MB: %.3f ms, with %lld MB: %.3f ms, ratio %.2f\n",
                longMegabytes, longTime, shortMegabytes, shortTime, longTime / shortTime);
  }

 private:
  // Megabytes of conversation, to the real time per resize.
  std::map<long long, double> Times;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
