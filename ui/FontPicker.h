#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <memory>

#include "ui_FontPicker.h"

class QColorDialog;
class TTypedChoice;

// The font picker of the settings dialog: face, style and size, each typed or chosen from
// its list; the effects underline, strike-out and colour (the sixteen standard colours and
// any other through the colour picker); and a sample. The face is the name given or chosen,
// whether or not a face of that name is installed, and the size any whole number: what the
// toolkit cannot show is drawn at the nearest size it can, the number stays as typed.
class TFontPicker : public QDialog, private Ui::TFontPicker {
  Q_OBJECT

 public:
  explicit TFontPicker(QWidget* parent = nullptr);
  ~TFontPicker() override;

  // Shows the font's face, style and effects, the size as stored and the colour as drawn.
  void Preset(const QFont& font, qint32 size, const QColor& colour);

  // The chosen face, style and effects at the shown size nearest to the chosen one.
  QFont SelectedFont() const;
  qint32 SelectedSize() const;
  QColor SelectedColour() const;
  // The user chose another colour than the one the picker was preset with.
  bool ColourChanged() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FillLists();
  void FillColours();
  void WireControls();
  // OK: closes when face, style and size are ones the picker can give, else says why.
  void Confirm();
  void PickOtherColour();
  // Selects the colour's standard entry, or shows it as the one other colour.
  void ShowColour(const QColor& colour);
  void ShowSample();
  QColorDialog& ColourPicker();

  std::unique_ptr<TTypedChoice> Faces;
  std::unique_ptr<TTypedChoice> Styles;
  std::unique_ptr<TTypedChoice> Sizes;
  QFont PresetFont;
  QString PresetFace;
  qint32 PresetSize = 0;
  QColor PresetColour;
  QColorDialog* OtherColours = nullptr;
};
