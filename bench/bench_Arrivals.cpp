// What the view itself costs per arrival while a burst comes in: the real view at the main
// window's size, following the end, is told of each arrival of the peer's chat text in reads of
// 1 KB, 64 KB and 1 MB, each kept with its CR LF as the conversation keeps it. Only the view's
// part is timed (the indexing of the new bytes and the frame it schedules); the copy into the
// conversation is the store's, and the frames are measured by the following benchmark.

#include <QElapsedTimer>
#include <chrono>

#include "ChatText.h"
#include "ViewBenchmarks.h"

namespace {

// The conversation is begun anew, untimed, once it holds this much.
constexpr qint64 MostBytes = qint64(256) << 20;

void BM_Arrivals(benchmark::State& state) {
  const qint64 read = state.range(0) << 10;
  const QByteArray text = QByteArray::fromStdString(ChatText(std::size_t(16 * Megabyte)));
  QByteArray conversation;
  conversation.reserve(MostBytes + read + 2);
  TViewInWindow shown(conversation);
  TConversationView& view = shown.View;
  qint64 at = 0;
  for (auto _ : state) {
    if (conversation.size() + read + 2 > MostBytes) {
      conversation.clear();
      view.ShowConversation(conversation);
    }
    if (at + read > text.size()) at = 0;
    conversation.append(text.constData() + at, read).append("\r\n");
    at += read;
    QElapsedTimer arrival;
    arrival.start();
    view.ShowAppended();
    state.SetIterationTime(std::chrono::duration<double>(arrival.nsecsElapsed() * 1e-9).count());
  }
  state.SetBytesProcessed(state.iterations() * read);
}

BENCHMARK(BM_Arrivals)
    ->Arg(1)
    ->Arg(64)
    ->Arg(1024)
    ->MinTime(0.5)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
