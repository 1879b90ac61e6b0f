// What a received text goes through, fed arbitrary chunks without sockets: the byte-0 cut and
// the breaks its pass lists, the title and its scrolling, the view's line (code page
// conversion, the break opportunities, the conversation view on the offscreen platform, which
// indexes the listed breaks as a view beside it indexes its own search) and the conversation
// log, under a name from the input. The socket's read itself is left to the tests.

#include <fuzzer/FuzzedDataProvider.h>

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "ApplicationTitle.h"
#include "CodePage.h"
#include "ConversationView.h"
#include "CoreOverPlainWindow.h"
#include "ErrorBox.h"
#include "PeriodicTick.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

struct TFixture {
  QTemporaryDir LogDir;
  TBoxRecorder Boxes;
};

TFixture* Fixture = nullptr;

void CheckTitle(const QByteArray& title) {
  Check(title.size() <= TApplicationTitle::MaxLength);
  // Scrolling goes round: as many turns as characters bring the title back.
  QByteArray scrolled = title;
  for (qsizetype turn = 0; turn < title.size(); ++turn) {
    scrolled = TPeriodicTick::ScrolledTitle(scrolled);
    Check(scrolled.size() == title.size());
  }
  Check(scrolled == title);
}

void CheckCodePage(const QByteArray& line) {
  Check(ToCodePage(FromCodePage(line)) == line);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The application and the fixture live as long as the process.
  new QApplication(*argc, *argv);
  Fixture = new TFixture;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  // A name that stays inside the log folder; the user names the log file, not a peer.
  QByteArray name = QByteArray::fromStdString(provider.ConsumeRandomLengthString(64));
  name.replace('/', '_');
  TCoreOverPlainWindow copy(Fixture->LogDir.path(), name);
  copy.Window.Log = provider.ConsumeBool();
  // Each input starts afresh: a box that an earlier input closed would keep its error quiet.
  Fixture->Boxes.Boxes.clear();
  ForgetClosedErrorBoxes();
  // The view draws from the core's bytes, as the main window's does, and indexes them as they
  // came, with their breaks found on the way in; a view beside it searches them itself.
  TConversationView view;
  TConversationView searching;
  for (TConversationView* each : {&view, &searching}) {
    each->resize(320, 200);
    each->ShowConversation(copy.Exchange.Conversation());
  }

  QByteArray expected;
  while (provider.remaining_bytes() > 0) {
    const QByteArray chunk = QByteArray::fromStdString(provider.ConsumeRandomLengthString(4096));
    const qsizetype lines = copy.Window.Lines.size();
    RunHandler([&] { copy.Exchange.TakeText(chunk); });
    Check(copy.Window.Lines.size() == lines + 1);
    const QByteArray line = copy.Window.Lines.last();
    Check(!line.contains('\0') && chunk.startsWith(line));
    Check(TApplicationTitle::Title() == (line + "    ").left(TApplicationTitle::MaxLength));
    CheckTitle(TApplicationTitle::Title());
    CheckCodePage(line);
    view.ShowAppended(copy.Window.Breaks);
    searching.ShowAppended();
    Check(view.LineCount() == searching.LineCount());
    expected += line + "\r\n";
  }
  Check(copy.Exchange.Conversation() == expected);
  // Laid out and copied whole, whatever the bytes.
  view.SelectAll();
  Check(view.SelectedText() == view.Text());
  Check(view.Text() == searching.Text() && view.LineCount() == searching.LineCount());
  Check(view.LineCount() >= copy.Window.Lines.size());
  if (copy.Window.Log && Fixture->Boxes.Boxes.isEmpty() && !expected.isEmpty()) {
    QFile log(copy.Exchange.Log().PathFor(name));
    Check(log.open(QIODevice::ReadOnly) && log.readAll() == expected);
  }
  QFile::remove(copy.Exchange.Log().PathFor(name));
  return 0;
}
