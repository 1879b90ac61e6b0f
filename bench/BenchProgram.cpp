/*
 * Runs the program's windows inside a benchmark and tells from line counts whether the last line
 * shows.
 */
#include "BenchProgram.h"

#include "ApplicationTitle.h"
#include "ErrorBox.h"

namespace {

bool HoldAsAtStart() {
  TApplicationTitle::SetTitle(TApplicationTitle::ProgramTitle);
  HoldErrors();
  return true;
}

}  // namespace

// Held is declared before Windows, so errors are already held while the windows are created.
TBenchProgram::TBenchProgram(const QString& executablePath)
    : Held(HoldAsAtStart()), Windows(executablePath) {}

void TBenchProgram::Show() {
  Windows.ChatForm().show();
  ReleaseHeldErrors();
}

bool LastLineInSight(TConversationView& view) {
  const int lineHeight = std::max(QFontMetrics(view.font()).lineSpacing(), 1);
  const qsizetype inSight = std::max(view.viewport()->height() / lineHeight, 1);
  return view.LineCount() > 0 && view.LineCount() - view.TopLine() <= inSight;
}
