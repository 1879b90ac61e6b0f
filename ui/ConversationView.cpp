#include "ConversationView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScopedValueRollback>

#include "ColourValues.h"

namespace {

constexpr QChar BreakOpportunity(0x200B);
// Far wider than any window, so that ordinary words are never broken.
constexpr qsizetype LongestUnbrokenRun = 200;

}  // namespace

TConversationView::TConversationView(QWidget* parent)
    : QPlainTextEdit(parent),
      TextColourValue(WindowTextColour),
      BackgroundColourValue(ButtonFaceColour) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  ApplyColours();
}

void TConversationView::SetColours(qint32 textColour, qint32 backgroundColour) {
  TextColourValue = textColour;
  BackgroundColourValue = backgroundColour;
  ApplyColours();
}

void TConversationView::ApplyColours() {
  // System colours are the desktop's at the time of drawing, never a copy taken once.
  const QPalette desktop = QGuiApplication::palette();
  QPalette shown = palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    shown.setColor(group, QPalette::Text, ScreenColour(TextColourValue, desktop));
    shown.setColor(group, QPalette::Base, ScreenColour(BackgroundColourValue, desktop));
  }
  const QScopedValueRollback applying(ApplyingColours, true);
  setPalette(shown);
}

void TConversationView::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  // The desktop's palette reaches the view as a change of its own palette.
  const bool paletteChanged =
      event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange;
  if (paletteChanged && !ApplyingColours) ApplyColours();
}

void TConversationView::AppendLine(const QString& line) {
  appendPlainText(WithBreakOpportunities(line));
}

QString TConversationView::WithBreakOpportunities(const QString& line) {
  QString shown;
  shown.reserve(line.size() + line.size() / LongestUnbrokenRun);
  qsizetype run = 0;
  for (const QChar ch : line) {
    shown.append(ch);
    run = ch.isSpace() ? 0 : run + 1;
    if (run == LongestUnbrokenRun) {
      shown.append(BreakOpportunity);
      run = 0;
    }
  }
  return shown;
}

QMimeData* TConversationView::createMimeDataFromSelection() const {
  QMimeData* data = QPlainTextEdit::createMimeDataFromSelection();
  // Code page 1252 has no zero-width space, so every one in the view is ours.
  data->setText(data->text().remove(BreakOpportunity));
  return data;
}
