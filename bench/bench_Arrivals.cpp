// What the view itself costs per arrival while a burst comes in: the real view at the main
// window's size, following the end, is told of each arrival of the peer's chat text in reads of
// 1 KB, 64 KB and 1 MB, each kept with its CR LF as the conversation keeps it, and with the
// breaks that the received text's one pass found (its search for a byte 0). The view's part is
// timed (the indexing of the new bytes and the frame it schedules), alone and with that pass;
// the copy into the conversation is the store's, and the frames are measured by the following
// benchmark.

#include <QElapsedTimer>
#include <chrono>
#include <cstring>

#include "ChatText.h"
#include "ViewBenchmarks.h"

namespace {

// The conversation is begun anew, untimed, once it holds this much.
constexpr qint64 MostBytes = qint64(256) << 20;

void BM_Arrivals(benchmark::State& state, bool withPass) {
  const qint64 read = state.range(0) << 10;
  const QByteArray text = QByteArray::fromStdString(ChatText(std::size_t(16 * Megabyte)));
  QByteArray conversation;
  conversation.reserve(MostBytes + read + 2);
  TViewInWindow shown(conversation);
  TConversationView& view = shown.View;
  TReceivedBreaks breaks;
  QByteArray received(read, Qt::Uninitialized);
  qint64 at = 0;
  for (auto _ : state) {
    if (conversation.size() + read + 2 > MostBytes) {
      conversation.clear();
      view.ShowConversation(conversation);
    }
    if (at + read > text.size()) at = 0;
    // The socket's read into its buffer, which leaves the bytes in the cache for the pass.
    std::memcpy(received.data(), text.constData() + at, size_t(read));
    const QByteArrayView arrived(received);
    at += read;
    QElapsedTimer pass;
    pass.start();
    breaks.Scan(arrived);
    const qint64 passTime = withPass ? pass.nsecsElapsed() : 0;
    const qint64 from = conversation.size();
    conversation.append(arrived).append("\r\n");
    QElapsedTimer arrival;
    arrival.start();
    view.ShowAppended(breaks.At(from));
    const qint64 spent = passTime + arrival.nsecsElapsed();
    state.SetIterationTime(std::chrono::duration<double>(spent * 1e-9).count());
  }
  state.SetBytesProcessed(state.iterations() * read);
}

// Reads of 1 KB, 64 KB and 1 MB, each figure timed by hand.
void ReadsOfEachSize(benchmark::internal::Benchmark* reads) {
  reads->Arg(1)->Arg(64)->Arg(1024)->MinTime(0.5)->Unit(benchmark::kMicrosecond);
  reads->UseManualTime();
}

BENCHMARK_CAPTURE(BM_Arrivals, view, false)->Apply(ReadsOfEachSize);
BENCHMARK_CAPTURE(BM_Arrivals, with_pass, true)->Apply(ReadsOfEachSize);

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
