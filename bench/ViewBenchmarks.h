#pragma once

// What the view benchmarks share: a conversation of chat lines of a given size, a report that
// ends with the ratio of the long conversation's time to the short one's, and their main.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QWidget>
#include <cstdio>
#include <map>
#include <string>

#include "ConversationView.h"

constexpr qint64 Megabyte = qint64(1) << 20;
constexpr qsizetype LineBytes = 80;

// Chat lines of words of several lengths, each 80 bytes with its CR LF, in a conversation of
// about the given size.
inline QByteArray ChatLines(qint64 bytes) {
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

// The real view in a window at the main window's designed size, showing a conversation that
// the caller keeps (and may grow) and following its end, drawn once.
struct TViewInWindow {
  explicit TViewInWindow(const QByteArray& conversation) {
    Window.resize(800, 600);
    View.resize(628, 449);
    Window.show();
    View.ShowConversation(conversation);
    View.repaint();
  }

  // A child is resized at once; a window waits for the platform.
  QWidget Window;
  TConversationView View{&Window};
};

// The view showing a conversation of so many megabytes of chat lines.
struct TShownView {
  explicit TShownView(qint64 megabytes) : Conversation(ChatLines(megabytes * Megabyte)) {}

  const QByteArray Conversation;
  TViewInWindow Shown{Conversation};
  TConversationView& View = Shown.View;
};

// The usual table, then the ratio of the long conversation's time to the short one's; each run's
// argument is its conversation's size in megabytes.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  // What is timed, and the unit its benchmarks report in.
  TRatioReporter(const char* what, const char* unit)
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular),
        What(what),
        Unit(unit) {}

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
    std::printf("\n%s with %lld MB: %.3f %s, with %lld MB: %.3f %s, ratio %.2f\n", What,
                longMegabytes, longTime, Unit, shortMegabytes, shortTime, Unit,
                longTime / shortTime);
  }

 private:
  const char* What;
  const char* Unit;
  // Megabytes of conversation, to the real time per run.
  std::map<long long, double> Times;
};

// The benchmarks' main: the offscreen platform, then every benchmark asked for, with the ratio.
inline int RunWithRatio(int argc, char** argv, const char* what, const char* unit) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter(what, unit);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
