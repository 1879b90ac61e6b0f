#pragma once

#include <QPlainTextEdit>

// The read-only conversation view. Lines wrap at word boundaries; a run of text with no
// place to break (a peer may send megabytes of it) gets invisible break opportunities, since
// wrapping such a run costs time that grows with the square of its length. They are taken
// out again when text is copied.
class TConversationView : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TConversationView(QWidget* parent = nullptr);

  void AppendLine(const QString& line);

  // The stored text and background colours (0x00BBGGRR, or a system colour, which follows
  // the desktop's palette whenever it changes).
  void SetColours(qint32 textColour, qint32 backgroundColour);
  qint32 TextColour() const { return TextColourValue; }
  qint32 BackgroundColour() const { return BackgroundColourValue; }

  // The line as shown: with a zero-width space after every so many characters of a run
  // without blanks.
  static QString WithBreakOpportunities(const QString& line);

 protected:
  QMimeData* createMimeDataFromSelection() const override;
  void changeEvent(QEvent* event) override;

 private:
  void ApplyColours();

  qint32 TextColourValue;
  qint32 BackgroundColourValue;
  bool ApplyingColours = false;
};
