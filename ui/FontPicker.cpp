#include "FontPicker.h"

#include <QColorDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScopedValueRollback>
#include <optional>

#include "DesignedFont.h"
#include "ErrorBox.h"
#include "Handlers.h"
#include "ModalDialogs.h"
#include "ProgramDialog.h"
#include "TitleBar.h"

namespace {

// These names are both the list's items and the keys SelectedFont compares with, so the two cannot
// drift apart.
const QString Regular = QStringLiteral("Regular");
const QString Italic = QStringLiteral("Italic");
const QString Bold = QStringLiteral("Bold");
const QString BoldItalic = QStringLiteral("Bold Italic");

// Suggestions only: Confirm takes any whole number, so 13 passes although it is not listed.
const QList<int> ListedSizes{8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// The sixteen colours that desktop font pickers offer, in their order.
struct TNamedColour {
  const char* Name;
  // Red, green and blue without alpha; QColor's constructor from a QRgb ignores alpha and makes
  // the colour solid.
  QRgb Value;
};
constexpr TNamedColour StandardColours[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000},  {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080},  {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},     {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},  {"White", 0xFFFFFF},
};
// Also the index of the one entry for any other colour: the standard ones fill 0 to 15, that one
// is 16.
constexpr int StandardColourCount = int(std::size(StandardColours));
const QString OtherColourName = QStringLiteral("Other");

QIcon Swatch(const QColor& colour) {
  QPixmap swatch(22, 14);
  swatch.fill(colour);
  QPainter painter(&swatch);
  painter.setPen(Qt::gray);
  // A one-pixel outline reaches one pixel beyond the rectangle's size, so 22 by 14 is drawn as 21
  // by 13 to keep the right and bottom edges inside the picture.
  painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
  return QIcon(swatch);
}

// Empty text, "10.5" and numbers beyond 32 bits give nothing; zero and negative numbers are whole
// numbers and pass.
std::optional<qint32> WholeNumber(const QString& text) {
  bool ok = false;
  const qint32 number = text.trimmed().toInt(&ok);
  return ok ? std::optional(number) : std::nullopt;
}

}  // namespace

// A line edit over a list, as desktop pickers pair them: typing selects the first item that
// begins with the text, Up, Down, Page Up and Page Down in the edit move through the list, and
// an item chosen in the list becomes the edit's text.
class TTypedChoice : public QObject {
 public:
  TTypedChoice(QLineEdit& edit, QListWidget& list) : Edit(edit), List(list) {
    connect(&Edit, &QLineEdit::textEdited, this, [this](const QString& text) { Match(text); });
    connect(&List, &QListWidget::currentTextChanged, this, [this](const QString& text) {
      // While Matching is set the list is following the edit; copying the item back would turn a
      // typed "bo" into "Bold" under the user's hands.
      if (!Matching && !text.isEmpty()) Edit.setText(text);
    });
    Edit.installEventFilter(this);
  }

  // Shows the text as it is and selects its item, if the list has one.
  void Show(const QString& text) {
    // setText emits textChanged but not textEdited, so Match does not run and only an exact item
    // is selected below.
    Edit.setText(text);
    const QScopedValueRollback matching(Matching, true);
    const QListWidgetItem* item = Exact(text);
    List.setCurrentRow(item ? List.row(item) : -1);
    if (item) List.scrollToItem(item);
  }

  QString Text() const { return Edit.text().trimmed(); }
  // The list's own spelling of the text, when the list holds it.
  std::optional<QString> Listed() const {
    const QListWidgetItem* item = Exact(Text());
    return item ? std::optional(item->text()) : std::nullopt;
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &Edit || event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool moves = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                       key == Qt::Key_PageDown;
    if (!moves || List.count() == 0) return false;
    if (List.currentRow() < 0) List.setCurrentRow(0);
    // The list moves by its own key handling, and its currentTextChanged then puts the new item
    // into the edit; selecting that text lets the next typing replace it.
    QCoreApplication::sendEvent(&List, event);
    Edit.selectAll();
    return true;
  }

 private:
  QListWidgetItem* Exact(const QString& text) const {
    // MatchFixedString ignores case, so "bold italic" finds "Bold Italic".
    const QList<QListWidgetItem*> found = List.findItems(text.trimmed(), Qt::MatchFixedString);
    return found.isEmpty() ? nullptr : found.first();
  }

  void Match(const QString& text) {
    const QScopedValueRollback matching(Matching, true);
    const QList<QListWidgetItem*> found = List.findItems(text.trimmed(), Qt::MatchStartsWith);
    // Every item begins with the empty text, so without this test clearing the edit would select
    // the first item. The old selection stays when nothing matches.
    if (text.trimmed().isEmpty() || found.isEmpty()) return;
    List.setCurrentItem(found.first());
    List.scrollToItem(found.first(), QAbstractItemView::PositionAtTop);
  }

  QLineEdit& Edit;
  QListWidget& List;
  bool Matching = false;
};

TFontPicker::TFontPicker(QWidget* parent) : QDialog(parent, FixedDialogFlags) {
  setupUi(this);
  SetFontPixelSize(*this, 11);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  Faces = std::make_unique<TTypedChoice>(*FaceEdit, *FaceList);
  Styles = std::make_unique<TTypedChoice>(*StyleEdit, *StyleList);
  Sizes = std::make_unique<TTypedChoice>(*SizeEdit, *SizeList);
  FillLists();
  FillColours();
  WireControls();
  TTitleBar::AddTo(*this);
}

// Defined here because the unique pointers need the complete TTypedChoice to delete it, and the
// header only declares it.
TFontPicker::~TFontPicker() = default;

void TFontPicker::FillLists() {
  // A face that several foundries make is listed once, by its own name.
  QStringList faces;
  for (const QString& family : QFontDatabase::families()) {
    if (QFontDatabase::isPrivateFamily(family)) continue;
    // "Face [Maker]" becomes "Face".
    const QString face = family.section(QStringLiteral(" ["), 0, 0);
    if (faces.isEmpty() || faces.last() != face) faces.append(face);
  }
  // The loop skips only repeats that are neighbours; this removes those further apart.
  faces.removeDuplicates();
  FaceList->addItems(faces);
  StyleList->addItems({Regular, Italic, Bold, BoldItalic});
  for (const int size : ListedSizes) SizeList->addItem(QString::number(size));
}

void TFontPicker::FillColours() {
  for (const TNamedColour& named : StandardColours) {
    const QColor colour(named.Value);
    ColourBox->addItem(Swatch(colour), QString::fromLatin1(named.Name), colour);
  }
}

void TFontPicker::WireControls() {
  RunOnSignal(Buttons, &QDialogButtonBox::accepted, this, [this] { Confirm(); });
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  RunOnSignal(CustomColourButton, &QPushButton::clicked, this, [this] { PickOtherColour(); });
  // textChanged, unlike textEdited, also comes when a list choice or Show sets the text.
  for (QLineEdit* edit : {FaceEdit, StyleEdit, SizeEdit}) {
    connect(edit, &QLineEdit::textChanged, this, [this] { ShowSample(); });
  }
  for (QCheckBox* box : {UnderlineBox, StrikeOutBox}) {
    connect(box, &QCheckBox::toggled, this, [this] { ShowSample(); });
  }
  connect(ColourBox, &QComboBox::currentIndexChanged, this, [this] { ShowSample(); });
}

void TFontPicker::Preset(const QFont& font, qint32 size, const QColor& colour) {
  // The preset members are set before any control, since each change of text runs ShowSample,
  // which reads them through SelectedFont.
  PresetFont = font;
  PresetFace = font.family();
  PresetSize = size;
  PresetColour = colour.toRgb();
  Faces->Show(PresetFace);
  Styles->Show(font.bold() ? (font.italic() ? BoldItalic : Bold)
                           : (font.italic() ? Italic : Regular));
  Sizes->Show(QString::number(size));
  UnderlineBox->setChecked(font.underline());
  StrikeOutBox->setChecked(font.strikeOut());
  ShowColour(colour);
  ShowSample();
}

void TFontPicker::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Each showing begins at the face, its text selected, so that typing replaces it.
  FaceEdit->setFocus();
  FaceEdit->selectAll();
}

QFont TFontPicker::SelectedFont() const {
  // Starting from the preset font keeps the attributes this dialog does not offer.
  QFont font = PresetFont;
  const QString face = Faces->Text();
  // The list's spelling comes first, then the preset's, then the text as typed.
  font.setFamily(Faces->Listed().value_or(
      face.compare(PresetFace, Qt::CaseInsensitive) == 0 ? PresetFace : face));
  const QString style = Styles->Listed().value_or(Regular);
  font.setBold(style == Bold || style == BoldItalic);
  font.setItalic(style == Italic || style == BoldItalic);
  font.setUnderline(UnderlineBox->isChecked());
  font.setStrikeOut(StrikeOutBox->isChecked());
  // A typed 0 is shown at one point, while SelectedSize still returns 0.
  font.setPointSize(NearestShownPointSize(SelectedSize()));
  return font;
}

qint32 TFontPicker::SelectedSize() const {
  return WholeNumber(Sizes->Text()).value_or(PresetSize);
}

QColor TFontPicker::SelectedColour() const {
  return ColourBox->currentData().value<QColor>();
}

bool TFontPicker::ColourChanged() const {
  // Compares values, not clicks: choosing another colour and coming back counts as no change.
  return SelectedColour() != PresetColour;
}

void TFontPicker::Confirm() {
  // A preset face that is not installed may be kept, though it is in no list.
  const bool knownFace =
      Faces->Listed() || Faces->Text().compare(PresetFace, Qt::CaseInsensitive) == 0;
  if (!knownFace) {
    // The focus moves before the error is raised, as Confirm counts on RaiseError not returning:
    // accept() must not be reached with a bad field.
    FaceEdit->setFocus();
    RaiseError(
        QStringLiteral("There is no font with that name. Choose a font from the list of fonts"));
  }
  if (!Styles->Listed()) {
    StyleEdit->setFocus();
    RaiseError(
        QStringLiteral("There is no style with that name. Choose a style from the list of styles"));
  }
  if (!WholeNumber(Sizes->Text())) {
    SizeEdit->setFocus();
    RaiseError(QStringLiteral("The size must be a whole number"));
  }
  accept();
}

QColorDialog& TFontPicker::ColourPicker() {
  // Made at first use and then reused; as its parent, this dialog deletes it.
  if (!OtherColours) OtherColours = new QColorDialog(this);
  return *OtherColours;
}

void TFontPicker::PickOtherColour() {
  ColourPicker().setCurrentColor(SelectedColour());
  if (TModalDialogs::ExecDialog(ColourPicker()) != QDialog::Accepted) return;
  ShowColour(ColourPicker().selectedColor());
}

void TFontPicker::ShowColour(const QColor& colour) {
  // QColor's equality compares the colour model too, so the same red given as HSV would miss its
  // standard entry without this conversion.
  const QColor opaque = colour.toRgb();
  for (int index = 0; index < StandardColourCount; ++index) {
    if (ColourBox->itemData(index).value<QColor>() == opaque) {
      ColourBox->setCurrentIndex(index);
      return;
    }
  }
  // The extra entry is added once and later overwritten in place, so the box never holds more than
  // 17.
  if (ColourBox->count() == StandardColourCount) ColourBox->addItem(OtherColourName);
  ColourBox->setItemIcon(StandardColourCount, Swatch(opaque));
  ColourBox->setItemData(StandardColourCount, opaque);
  ColourBox->setCurrentIndex(StandardColourCount);
}

void TFontPicker::ShowSample() {
  SampleText->setFont(SelectedFont());
  QPalette palette = SampleText->palette();
  palette.setColor(QPalette::WindowText, SelectedColour());
  SampleText->setPalette(palette);
}
