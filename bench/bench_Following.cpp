// Paragraphs of megabytes arriving while the view follows the end, as a burst without line ends
// brings them (each read is a paragraph): every arrival is one paragraph of words, then the
// frame that shows it. The ratio of the 16 MB paragraphs' frame time to the 1 MB ones' shows
// whether a frame's cost follows the length of what it does not show.

#include <QElapsedTimer>
#include <QThread>
#include <chrono>

#include "ViewBenchmarks.h"

namespace {

// The conversation is begun anew, untimed, once it holds this much.
constexpr qint64 MostBytes = qint64(256) << 20;

QByteArray WordsParagraph(qint64 bytes) {
  QByteArray words;
  for (int word = 0; words.size() < bytes; ++word) {
    words += "word" + QByteArray::number(word % 977) + ' ';
  }
  words.truncate(bytes);
  return words + "\r\n";
}

void BM_FollowLongParagraphs(benchmark::State& state) {
  const QByteArray paragraph = WordsParagraph(state.range(0) * Megabyte);
  QByteArray conversation = ChatLines(Megabyte);
  conversation.reserve(MostBytes + paragraph.size());
  TViewInWindow shown(conversation);
  TConversationView& view = shown.View;
  // The breaks come found, as the received text's pass finds them.
  TReceivedBreaks breaks;
  breaks.Scan(QByteArrayView(paragraph).chopped(2));
  for (auto _ : state) {
    // A frame comes at once after a quiet while: the wait is not timed.
    state.PauseTiming();
    if (conversation.size() + paragraph.size() > MostBytes) {
      conversation = ChatLines(Megabyte);
      view.ShowConversation(conversation);
    }
    QThread::msleep(25);
    // The store's copy is the store's cost, measured elsewhere.
    const qint64 from = conversation.size();
    conversation += paragraph;
    state.ResumeTiming();
    QElapsedTimer frame;
    frame.start();
    view.ShowAppended(breaks.At(from));
    while (view.Refreshing()) QCoreApplication::processEvents();
    view.repaint();
    state.SetIterationTime(std::chrono::duration<double>(frame.nsecsElapsed() * 1e-9).count());
  }
  if (!view.AtEnd()) state.SkipWithError("the view no longer follows the end");
}

BENCHMARK(BM_FollowLongParagraphs)
    ->Arg(1)
    ->Arg(16)
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  return RunWithRatio(argc, argv, "a frame following paragraphs of megabytes", "ms");
}
