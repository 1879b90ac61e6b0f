#include "ErrorBox.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <stdexcept>
#include <utility>

#include "ApplicationTitle.h"
#include "CodePage.h"
#include "ModalSeam.h"

namespace {

struct THeldErrors {
  bool Holding = false;
  QStringList Messages;
};

THeldErrors& HeldErrors() {
  static THeldErrors held;
  return held;
}

// The texts of the error boxes open right now, one inside the other.
QSet<QString>& OpenBoxTexts() {
  static QSet<QString> texts;
  return texts;
}

// A text stays quiet this long after the user closed its box. A peer that repeats one error
// as fast as the user closes the box would otherwise leave no moment for typing: the next box
// takes the keys. It is about the time a person needs to type a short line.
constexpr int QuietMilliseconds = 5000;

// The texts of the boxes the user closed lately, each until it may show again.
QHash<QString, QDeadlineTimer>& QuietTexts() {
  static QHash<QString, QDeadlineTimer> texts;
  return texts;
}

bool IsQuiet(const QString& text) {
  QHash<QString, QDeadlineTimer>& quiet = QuietTexts();
  quiet.removeIf([](const auto& entry) { return entry.value().hasExpired(); });
  return quiet.contains(text);
}

void ShowBoxNow(const QString& message) {
  const QString text = ErrorBoxText(message);
  // A peer that makes the same error again and again must not bury the user under boxes:
  // while a box says it, or a moment after it was closed, saying it again shows nothing.
  if (OpenBoxTexts().contains(text) || IsQuiet(text)) return;
  OpenBoxTexts().insert(text);
  struct TClosed {
    QString Text;
    ~TClosed() {
      OpenBoxTexts().remove(Text);
      QuietTexts().insert(Text, QDeadlineTimer(QuietMilliseconds));
    }
  } closed{text};
  TModalSeam::ShowBox({TBoxIcon::Error, FromCodePage(TApplicationTitle::Title()), text});
}

}  // namespace

QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back() > QChar('.')) return message + '.';
  return message;
}

void ShowStandardErrorBox(const QString& message) {
  if (HeldErrors().Holding) {
    HeldErrors().Messages.append(message);
    return;
  }
  ShowBoxNow(message);
}

void ForgetClosedErrorBoxes() {
  QuietTexts().clear();
}

void RaiseError(const QString& message) {
  throw std::runtime_error(message.toStdString());
}

void RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowStandardErrorBox(QString::fromUtf8(error.what()));
  }
}

void HoldErrors() {
  HeldErrors().Holding = true;
}

void ReleaseHeldErrors() {
  HeldErrors().Holding = false;
  const QStringList messages = std::exchange(HeldErrors().Messages, {});
  for (const QString& message : messages) ShowBoxNow(message);
}
