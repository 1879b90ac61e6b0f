// The cost of logging one more line, against the length of the conversation: the append path
// (the file still holds the last write) and a full rewrite of the same conversation.
//
// Each iteration adds one line to the conversation and writes the log, as a received text
// does. The conversation is cut back to its starting length now and then, outside the timed
// part, so that it stays within a tenth of that length.
//
// Rewrite: the lines go to two files in turn under two names. The log always last wrote the
// other file, so it cannot know what this one holds and truncates and writes it whole.
//
// A burst: what one read of a fast peer adds (32 MB) written by the log's append, against a
// raw writer that writes the same bytes to a file emptied before, in pieces of each size: the
// page cache takes some sizes far more cheaply than others. Emptying the file is not timed.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ConversationLog.h"

namespace {

QByteArray Line(qint64 number) {
  return "Ann: line number " + QByteArray::number(number) + "\r\n";
}

class TLogFixture {
 public:
  explicit TLogFixture(qint64 lines) : StartLines(lines), Log(Dir.path()) {
    for (qint64 number = 1; number <= lines; ++number) Start += Line(number);
    Reset();
  }

  // Back to the starting conversation, with the first file holding it. Its last line is
  // appended, so that the timed lines follow an append as they do in a running conversation.
  void Reset() {
    Conversation = Start;
    NextNumber = StartLines + 1;
    Added = 0;
    Log.Write(Names[0], Conversation.first(Conversation.size() - Line(StartLines).size()));
    Log.Write(Names[0], Conversation);
    Turn = 0;
  }
  bool GrownTooLong() const { return Added >= std::max<qint64>(StartLines / 10, 1); }

  // One more line, logged to the file of the last write or to the other one; returns the
  // bytes that reached the file.
  qint64 AddAndLog(bool otherFile) {
    const QByteArray line = Line(NextNumber++);
    Conversation += line;
    ++Added;
    if (otherFile) Turn = 1 - Turn;
    Log.Write(Names[Turn], Conversation);
    return otherFile ? Conversation.size() : line.size();
  }

  qint64 Size() const { return Conversation.size(); }
  bool FileHoldsConversation() const {
    QFile file(Log.PathFor(Names[Turn]));
    return file.open(QIODevice::ReadOnly) && file.readAll() == Conversation;
  }

 private:
  const QByteArray Names[2] = {"Ann", "Bob"};
  QTemporaryDir Dir;
  qint64 StartLines;
  QByteArray Start;
  QByteArray Conversation;
  qint64 NextNumber = 1;
  qint64 Added = 0;
  int Turn = 0;
  TConversationLog Log;
};

void LogOneMoreLine(benchmark::State& state, bool rewrite) {
  TLogFixture fixture(state.range(0));
  qint64 bytesWritten = 0;
  for (auto _ : state) {
    if (fixture.GrownTooLong()) {
      state.PauseTiming();
      fixture.Reset();
      state.ResumeTiming();
    }
    bytesWritten += fixture.AddAndLog(rewrite);
  }
  if (!fixture.FileHoldsConversation())
    state.SkipWithError("the log does not hold the conversation");
  state.SetBytesProcessed(bytesWritten);
  state.SetItemsProcessed(state.iterations());
  state.counters["conversation_bytes"] = static_cast<double>(fixture.Size());
}

void BM_Append(benchmark::State& state) {
  LogOneMoreLine(state, false);
}
void BM_Rewrite(benchmark::State& state) {
  LogOneMoreLine(state, true);
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
  // Wall time: much of a write's cost is the file system's, outside this process's CPU time.
  benchmark->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
  benchmark->UseRealTime();
}

BENCHMARK(BM_Append)->Apply(Sizes);
BENCHMARK(BM_Rewrite)->Apply(Sizes);

constexpr qint64 BurstBytes = qint64(32) << 20;

QByteArray Burst() {
  QByteArray burst;
  burst.reserve(BurstBytes + 64);
  for (qint64 number = 1; burst.size() < BurstBytes; ++number) burst += Line(number);
  burst.truncate(BurstBytes);
  return burst;
}

void BM_RawBurst(benchmark::State& state) {
  const QByteArray burst = Burst();
  const qint64 piece = state.range(0);
  QTemporaryDir dir;
  const QByteArray path = QFile::encodeName(dir.filePath("raw.txt"));
  for (auto _ : state) {
    // Emptying the file gives its pages back, which the log's benchmark does not time either.
    state.PauseTiming();
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    state.ResumeTiming();
    for (qint64 at = 0; at < burst.size(); at += piece) {
      const auto size = static_cast<size_t>(std::min(piece, burst.size() - at));
      if (::write(file, burst.constData() + at, size) != ssize_t(size)) {
        state.SkipWithError("cannot write");
      }
    }
    ::close(file);
  }
  state.SetBytesProcessed(state.iterations() * burst.size());
}

// The log appends the burst to a file that holds one line; putting that line back is not timed.
void BM_LogBurst(benchmark::State& state) {
  QTemporaryDir dir;
  TConversationLog log(dir.path());
  const QByteArray first = Line(0);
  const QByteArray conversation = first + Burst();
  for (auto _ : state) {
    state.PauseTiming();
    log.Write("Ann", first);
    state.ResumeTiming();
    log.Write("Ann", conversation);
  }
  state.SetBytesProcessed(state.iterations() * (conversation.size() - first.size()));
}

void Bursts(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)->MinTime(0.3)->UseRealTime();
}

BENCHMARK(BM_RawBurst)->RangeMultiplier(4)->Range(16 << 10, 32 << 20)->Apply(Bursts);
BENCHMARK(BM_LogBurst)->Apply(Bursts);

// The usual table, then the ratio of rewrite to append at each length.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  TRatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const std::string& name = run.run_name.function_name;
      if (name == "BM_RawBurst" || name == "BM_LogBurst") {
        BurstTimes[name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
      } else {
        Times[std::stoll(run.run_name.args)][name] = run.GetAdjustedRealTime();
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%10s %14s %14s %10s\n", "lines", "append us", "rewrite us", "ratio");
    for (const auto& [lines, times] : Times) PrintRatio(lines, times);
    PrintBurstRatios();
  }

 private:
  static void PrintRatio(long long lines, const std::map<std::string, double>& times) {
    const auto append = times.find("BM_Append");
    const auto rewrite = times.find("BM_Rewrite");
    if (append == times.end() || rewrite == times.end()) return;
    std::printf("%10lld %14.2f %14.2f %10.1f\n", lines, append->second, rewrite->second,
                rewrite->second / append->second);
  }

  // The log's burst against the raw writer's best piece and its single write of the whole.
  void PrintBurstRatios() const {
    const auto log = BurstTimes.find("BM_LogBurst/");
    if (log == BurstTimes.end()) return;
    std::string best;
    for (const auto& [name, time] : BurstTimes) {
      if (name.starts_with("BM_RawBurst/") && (best.empty() || time < BurstTimes.at(best))) {
        best = name;
      }
    }
    if (best.empty()) return;
    std::printf("\nburst: log %.2f ms, raw writer at its best (%s) %.2f ms: %.2fx of its speed\n",
                log->second, best.c_str(), BurstTimes.at(best), BurstTimes.at(best) / log->second);
    const auto whole = BurstTimes.find("BM_RawBurst/" + std::to_string(BurstBytes));
    if (whole != BurstTimes.end()) {
      std::printf("       raw writer in one write %.2f ms: the log at %.2fx of its speed\n",
                  whole->second, whole->second / log->second);
    }
  }

  // Lines of the conversation, then the benchmark, to the real time per line.
  std::map<long long, std::map<std::string, double>> Times;
  // Benchmark and piece, to the real time per burst.
  std::map<std::string, double> BurstTimes;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
