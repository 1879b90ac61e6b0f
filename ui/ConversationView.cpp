#include "ConversationView.h"

#include <QMimeData>

namespace {

constexpr QChar BreakOpportunity(0x200B);
// Far wider than any window, so that ordinary words are never broken.
constexpr qsizetype LongestUnbrokenRun = 200;

}  // namespace

TConversationView::TConversationView(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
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
