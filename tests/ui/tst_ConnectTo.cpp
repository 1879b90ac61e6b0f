// The Connect-to dialog over a real favourites file, answered as the user would: every way
// of leaving it, what the caller then finds selected, and what lasts from one opening, and
// one run, to the next.

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

#include "ConnectTo.h"
#include "Favourites.h"
#include "TestDialogs.h"

namespace {

// Key: the key given in the edit box; EnterOn...: Enter on a button that has the focus.
enum class TWay { Key, ButtonConnect, ButtonCancel, EnterOnConnect, EnterOnCancel, FrameClose };

// Written by hand in a form that no save produces, so that any save shows in the bytes.
const QByteArray HandWritten =
    "[FavoriteComputers]\nComputer0=\"alpha\"\nComputer1=beta\n[Other]\nKey=1\n";
// What the dialog should hold after reading HandWritten: the quotes around alpha are gone, and
// Key=1 under [Other] adds no entry.
const QByteArrayList HandWrittenList{"alpha", "beta"};

QListWidget* ListOf(const TFormConnect& dialog) {
  return ControlOf<QListWidget>(dialog, "ListBox");
}

QLineEdit* EditOf(const TFormConnect& dialog) {
  return ControlOf<QLineEdit>(dialog, "Edit");
}

QPushButton* ButtonOf(const TFormConnect& dialog, const char* name) {
  return ControlOf<QPushButton>(dialog, name);
}

// The row of the selected item, -1 when none is.
int SelectedRow(const TFormConnect& dialog) {
  const QListWidget& list = *ListOf(dialog);
  const QList<QListWidgetItem*> selected = list.selectedItems();
  // Only the front item counts here, so a second selected row would go unnoticed.
  return selected.isEmpty() ? -1 : list.row(selected.front());
}

// The click goes to the viewport, since that is the widget of a list view that takes the mouse,
// and visualItemRect gives its rectangle in viewport coordinates.
void ClickRow(TFormConnect& dialog, int row) {
  QListWidget& list = *ListOf(dialog);
  QListWidgetItem* item = list.item(row);
  // A failed check leaves this helper before the null item is used, but the caller carries on; the
  // test is still marked as failed.
  QVERIFY(item);
  // An item scrolled out of sight has its rectangle outside the viewport, where the click would
  // miss it.
  list.scrollToItem(item);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(item).center());
}

// Replaces whatever the edit box holds, as the user does: select it all, delete, type.
void TypeIntoEdit(TFormConnect& dialog, const QString& text) {
  QLineEdit* edit = EditOf(dialog);
  // End followed by Shift+Home selects the whole text wherever the cursor was. In an empty box the
  // three keys change nothing, so the text is then simply typed.
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

// Enter in the edit box adds its text to the end of the list, selects the new row and saves. The
// dialog closes if the save succeeds and stays open if it fails.
void PressEnter(TFormConnect& dialog) {
  QTest::keyClick(EditOf(dialog), Qt::Key_Return);
}

// Key and modifiers matter for TWay::Key alone; the table rows for the other ways pass 0 and no
// modifier.
void Leave(TFormConnect& dialog, TWay way, int key, Qt::KeyboardModifiers modifiers) {
  switch (way) {
    case TWay::Key:
      QTest::keyClick(EditOf(dialog), Qt::Key(key), modifiers);
      break;
    case TWay::ButtonConnect:
      QTest::mouseClick(ButtonOf(dialog, "ButtonConnect"), Qt::LeftButton);
      break;
    case TWay::ButtonCancel:
      QTest::mouseClick(ButtonOf(dialog, "ButtonCancel"), Qt::LeftButton);
      break;
    case TWay::EnterOnConnect:
      QTest::keyClick(ButtonOf(dialog, "ButtonConnect"), Qt::Key_Return);
      break;
    case TWay::EnterOnCancel:
      QTest::keyClick(ButtonOf(dialog, "ButtonCancel"), Qt::Key_Return);
      break;
    case TWay::FrameClose:
      // close() sends the dialog a close event, as the frame's close button does. The outcome
      // differs from ButtonCancel: the selection survives here and is dropped there.
      dialog.close();
      break;
  }
}

// What a save of the list writes, from a file of its own.
QByteArray SavedForm(const QByteArrayList& list) {
  QTemporaryDir elsewhere;
  const QString path = elsewhere.filePath("reference.fav");
  SaveFavoriteComputers(path, list);
  // The bytes are read before the temporary folder goes out of scope and takes the file with it.
  return ReadFile(path);
}

}  // namespace

// Lets TWay be a column of a data table, whose values travel through Qt's meta-type system. The
// macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TWay)

class TConnectToTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before each test function and, for those with a table, before each row.
  // Every one starts with an empty folder and no file at Path; a test that needs favourites writes
  // them itself.
  void init() {
    Dir = std::make_unique<QTemporaryDir>();
    Path = Dir->filePath("parlvox.fav");
    Boxes = std::make_unique<TBoxRecorder>();
  }

  // Runs after a failed test too. The dialogs are locals of the test functions, so they are gone
  // before the recorder and the folder are released.
  void cleanup() {
    Boxes.reset();
    Dir.reset();
  }

  void Controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    QTest::newRow("GroupBox1") << "GroupBox1" << QRect(0, 0, 272, 169)
                               << " Select computer to connect to: ";
    QTest::newRow("Label1") << "Label1" << QRect(24, 27, 55, 13) << "Connect to:";
    QTest::newRow("Edit") << "Edit" << QRect(88, 24, 137, 21) << "";
    QTest::newRow("Button1") << "Button1" << QRect(230, 24, 21, 21) << "X";
    // A list widget has no text property; reading it gives an invalid variant, which turns into
    // the empty string expected here.
    QTest::newRow("ListBox") << "ListBox" << QRect(88, 48, 161, 81) << QString();
    QTest::newRow("Image") << "Image" << QRect(32, 72, 32, 32) << "";
    QTest::newRow("ButtonConnect") << "ButtonConnect" << QRect(24, 139, 75, 20) << "Connect";
    QTest::newRow("ButtonCancel") << "ButtonCancel" << QRect(184, 139, 75, 20) << "Cancel";
  }

  // Positions are relative to the group box, which fills the dialog.
  void Controls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    TFormConnect dialog(Path);
    auto* control = dialog.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    // A group box keeps its caption in "title" instead of "text".
    const char* textProperty = qobject_cast<QGroupBox*>(control) ? "title" : "text";
    QCOMPARE(control->property(textProperty).toString(), text);
  }

  void DialogProperties() {
    TFormConnect dialog(Path);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Connect to..."));
    // Equal minimum and maximum sizes mean that the dialog cannot be resized.
    QCOMPARE(dialog.minimumSize(), QSize(272, 169));
    QCOMPARE(dialog.maximumSize(), QSize(272, 169));
    QCOMPARE(dialog.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(dialog.font().pixelSize(), 11);
    QCOMPARE(ButtonOf(dialog, "Button1")->toolTip(), QStringLiteral("Clear list"));
    QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    // The mask holds both the minimise and the maximise bit, so this passes only when neither is
    // set.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinMaxButtonsHint));

    // The focus starts on the first control of the tab order.
    QPushButton* first = ButtonOf(dialog, "ButtonConnect");
    QCOMPARE(dialog.focusWidget(), first);
    const QList<QWidget*> tabOrder{first, ListOf(dialog), ButtonOf(dialog, "ButtonCancel"),
                                   EditOf(dialog), ButtonOf(dialog, "Button1")};
    QList<QWidget*> walked;
    QWidget* control = first;
    // The focus chain is a ring through the widgets of the window, including those that Tab skips.
    // Starting from the first control, the walk ends when it comes round again, and keeps only
    // widgets that accept focus by Tab.
    do {
      if (control->focusPolicy() & Qt::TabFocus) walked.append(control);
      control = control->nextInFocusChain();
    } while (control != first);
    QCOMPARE(walked, tabOrder);
  }

  void WaysOfLeaving_data() {
    QTest::addColumn<QString>("typed");
    // -1 stands for no click here and for no selected row in selectedRow.
    QTest::addColumn<int>("clickedRow");
    QTest::addColumn<TWay>("way");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QByteArrayList>("list");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("selectedRow");
    QTest::addColumn<std::optional<QByteArray>>("callerGets");

    const QByteArrayList withGamma{"alpha", "beta", "gamma"};
    // No computer at all, which is not the same as an optional holding an empty name: the row for
    // an empty edit box expects the latter.
    const auto none = std::optional<QByteArray>();
    const Qt::KeyboardModifiers plain = Qt::NoModifier;

    // The basic case: gamma goes in after alpha and beta, so it is row 2, and that row becomes the
    // selection the caller reads.
    QTest::newRow("Enter") << "gamma" << -1 << TWay::Key << int(Qt::Key_Return) << plain
                           << withGamma << true << 2 << std::optional<QByteArray>("gamma");
    // The click selects row 0 first; Enter must move the selection to the new row 2, or the caller
    // would get alpha.
    QTest::newRow("Shift+Enter over a selection")
        << "gamma" << 0 << TWay::Key << int(Qt::Key_Return)
        << Qt::KeyboardModifiers(Qt::ShiftModifier) << withGamma << true << 2
        << std::optional<QByteArray>("gamma");
    QTest::newRow("Ctrl+Enter") << "gamma" << 1 << TWay::Key << int(Qt::Key_Return)
                                << Qt::KeyboardModifiers(Qt::ControlModifier) << withGamma << true
                                << 2 << std::optional<QByteArray>("gamma");
    QTest::newRow("keypad Enter") << "gamma" << -1 << TWay::Key << int(Qt::Key_Enter)
                                  << Qt::KeyboardModifiers(Qt::KeypadModifier) << withGamma << true
                                  << 2 << std::optional<QByteArray>("gamma");
    // Duplicates are kept: alpha then stands at rows 0 and 2, and the new one is selected, not the
    // first match.
    QTest::newRow("Enter with a text already listed")
        << "alpha" << 1 << TWay::Key << int(Qt::Key_Return) << plain
        << QByteArrayList{"alpha", "beta", "alpha"} << true << 2
        << std::optional<QByteArray>("alpha");
    QTest::newRow("Enter in an empty edit box")
        << "" << -1 << TWay::Key << int(Qt::Key_Return) << plain
        << QByteArrayList{"alpha", "beta", ""} << true << 2 << std::optional<QByteArray>("");
    QTest::newRow("ButtonConnect with a selection")
        << "" << 1 << TWay::ButtonConnect << 0 << plain << HandWrittenList << true << 1
        << std::optional<QByteArray>("beta");
    // ButtonConnect saves even when the list is unchanged and nothing is selected, yet the caller
    // gets no computer.
    QTest::newRow("ButtonConnect without a selection")
        << "" << -1 << TWay::ButtonConnect << 0 << plain << HandWrittenList << true << -1 << none;
    // Text not confirmed with Enter is ignored: gamma stays out of the list and the caller gets
    // alpha from the clicked row 0.
    QTest::newRow("ButtonConnect after typing without Enter")
        << "gamma" << 0 << TWay::ButtonConnect << 0 << plain << HandWrittenList << true << 0
        << std::optional<QByteArray>("alpha");
    QTest::newRow("Enter on ButtonConnect")
        << "gamma" << 1 << TWay::EnterOnConnect << 0 << plain << HandWrittenList << true << 1
        << std::optional<QByteArray>("beta");
    // ButtonCancel clears the selection, row 1 becoming -1, and that is how the caller learns
    // there is nothing to connect to.
    QTest::newRow("ButtonCancel with a selection")
        << "" << 1 << TWay::ButtonCancel << 0 << plain << HandWrittenList << false << -1 << none;
    QTest::newRow("ButtonCancel after typing") << "gamma" << -1 << TWay::ButtonCancel << 0 << plain
                                               << HandWrittenList << false << -1 << none;
    QTest::newRow("Enter on ButtonCancel")
        << "" << 0 << TWay::EnterOnCancel << 0 << plain << HandWrittenList << false << -1 << none;
    // Leaving by the frame saves nothing but keeps row 0 selected, so the caller still gets alpha.
    QTest::newRow("frame close with a selection")
        << "" << 0 << TWay::FrameClose << 0 << plain << HandWrittenList << false << 0
        << std::optional<QByteArray>("alpha");
    QTest::newRow("frame close without a selection")
        << "gamma" << -1 << TWay::FrameClose << 0 << plain << HandWrittenList << false << -1
        << none;
  }
  void WaysOfLeaving() {
    QFETCH(QString, typed);
    QFETCH(int, clickedRow);
    QFETCH(TWay, way);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QByteArrayList, list);
    QFETCH(bool, saved);
    QFETCH(int, selectedRow);
    QFETCH(std::optional<QByteArray>, callerGets);

    WriteFile(Path, HandWritten);
    TFormConnect dialog(Path);
    QCOMPARE(dialog.Computers(), HandWrittenList);

    // Starts as true so that the check below fails if the steps in the lambda stop early: a failed
    // QCOMPARE there returns from the lambda, not from the test.
    bool openAfterLeaving = true;
    const std::optional<QByteArray> got = Open(dialog, [&](TFormConnect& shown) {
      if (clickedRow >= 0) ClickRow(shown, clickedRow);
      QCOMPARE(SelectedRow(shown), clickedRow);
      // The dialog is new and its edit box empty, so plain typing gives exactly this text.
      QTest::keyClicks(EditOf(shown), typed);
      Leave(shown, way, key, modifiers);
      openAfterLeaving = shown.isVisible();
    });

    QVERIFY(!openAfterLeaving);
    QCOMPARE(got, callerGets);
    QCOMPARE(SelectedRow(dialog), selectedRow);
    QCOMPARE(dialog.Computers(), list);
    QCOMPARE(ReadFile(Path), saved ? SavedForm(list) : HandWritten);
    // What was typed stays in the edit box.
    QCOMPARE(EditOf(dialog)->text(), typed);
    QVERIFY(Boxes->Boxes.isEmpty());
  }

  void FavouritesSurviveRestart() {
    const QStringList typed{"alpha", "beta", "alpha", "", "gamma"};
    {
      // With no file at Path the list starts empty. The inner scope destroys this dialog before
      // the next one reads the file, which stands in for a restart.
      TFormConnect dialog(Path);
      QCOMPARE(ListOf(dialog)->count(), 0);
      for (const QString& computer : typed) {
        const std::optional<QByteArray> got = Open(dialog, [&](TFormConnect& shown) {
          // The edit box keeps its text between openings; typing without replacing it would make
          // the second entry "alphabeta".
          TypeIntoEdit(shown, computer);
          PressEnter(shown);
        });
        QCOMPARE(got, std::optional<QByteArray>(computer.toLatin1()));
      }
      QCOMPARE(dialog.Computers(), (QByteArrayList{"alpha", "beta", "alpha", "", "gamma"}));
    }

    TFormConnect restarted(Path);
    const QByteArrayList loaded = restarted.Computers();
    // Checked first, since a failure returns here and the indexes up to 4 below are then never
    // used on a shorter list.
    QCOMPARE(loaded.size(), typed.size());
    QCOMPARE(loaded[0], QByteArray("alpha"));
    QCOMPARE(loaded[1], QByteArray("beta"));
    QCOMPARE(loaded[2], QByteArray("alpha"));
    // The empty item comes back blank, and the items after it come back too.
    QCOMPARE(loaded[3].trimmed(), QByteArray());
    QCOMPARE(loaded[4], QByteArray("gamma"));
    // The selection is not part of the file: the earlier dialog ended with row 4 selected, the new
    // one has none.
    QCOMPARE(SelectedRow(restarted), -1);
    QVERIFY(!restarted.SelectedComputer());
    QVERIFY(Boxes->Boxes.isEmpty());
  }

  void ClearListThenConnectDeletesFile() {
    WriteFile(Path, HandWritten);
    TFormConnect dialog(Path);
    const std::optional<QByteArray> got = Open(dialog, [&](TFormConnect& shown) {
      // A row is selected first, so that the test also shows that clearing the list leaves no
      // computer for the caller.
      ClickRow(shown, 1);
      QTest::mouseClick(ButtonOf(shown, "Button1"), Qt::LeftButton);
      QVERIFY(shown.isVisible());
      QCOMPARE(ListOf(shown)->count(), 0);
      // Clearing touches only the list in the dialog. The file goes when ButtonConnect saves the
      // empty list.
      QVERIFY(QFile::exists(Path));
      QTest::mouseClick(ButtonOf(shown, "ButtonConnect"), Qt::LeftButton);
    });
    QVERIFY(!got);
    QVERIFY(!QFile::exists(Path));
    QVERIFY(Boxes->Boxes.isEmpty());
  }

  void UnsavedChangesLastForTheRun() {
    WriteFile(Path, HandWritten);
    TFormConnect dialog(Path);
    // ButtonCancel does not undo the clearing; it only leaves the file as it was. The same dialog
    // object therefore opens empty next time, while a new one reads both computers again.
    Open(dialog, [&](TFormConnect& shown) {
      QTest::mouseClick(ButtonOf(shown, "Button1"), Qt::LeftButton);
      QTest::mouseClick(ButtonOf(shown, "ButtonCancel"), Qt::LeftButton);
    });
    // A count no list can have, so that an opening whose steps never ran cannot pass as an empty
    // list.
    int countAtNextOpening = -1;
    Open(dialog, [&](TFormConnect& shown) {
      countAtNextOpening = ListOf(shown)->count();
      shown.close();
    });
    QCOMPARE(countAtNextOpening, 0);
    QCOMPARE(ReadFile(Path), HandWritten);
    QCOMPARE(TFormConnect(Path).Computers(), HandWrittenList);
  }

  // There is no cancel button and no default button: Esc anywhere, and Enter anywhere but in
  // the edit box or on a button, does nothing.
  void KeysThatLeaveDialogOpen() {
    WriteFile(Path, HandWritten);
    TFormConnect dialog(Path);
    // Collects the keys that closed the dialog instead of stopping at the first, so one run names
    // them all.
    QStringList closedBy;
    const std::optional<QByteArray> got = Open(dialog, [&](TFormConnect& shown) {
      // Selection and text are set up as traces: a key acting as ButtonCancel would clear row 0,
      // and one acting as Enter in the edit box would add gamma to the list.
      ClickRow(shown, 0);
      QTest::keyClicks(EditOf(shown), "gamma");
      const QList<std::pair<QWidget*, Qt::Key>> presses{
          {EditOf(shown), Qt::Key_Escape},
          {ListOf(shown), Qt::Key_Escape},
          {ButtonOf(shown, "ButtonConnect"), Qt::Key_Escape},
          {ButtonOf(shown, "ButtonCancel"), Qt::Key_Escape},
          {&shown, Qt::Key_Escape},
          {ListOf(shown), Qt::Key_Return},
          {ListOf(shown), Qt::Key_Enter},
          {&shown, Qt::Key_Return}};
      for (const auto& [target, key] : presses) {
        QTest::keyClick(target, key);
        if (!shown.isVisible()) {
          // The key is given in hexadecimal: Escape on a button would read "QPushButton key
          // 1000000".
          closedBy.append(target->metaObject()->className() + QStringLiteral(" key ") +
                          QString::number(key, 16));
          // Shown again so that the remaining presses still meet an open dialog.
          shown.show();
        }
      }
      shown.close();
    });
    QCOMPARE(closedBy, QStringList());
    QCOMPARE(got, std::optional<QByteArray>("alpha"));
    QCOMPARE(EditOf(dialog)->text(), QStringLiteral("gamma"));
    QCOMPARE(dialog.Computers(), HandWrittenList);
    QCOMPARE(ReadFile(Path), HandWritten);
  }

  // Not even once shown (when Qt would make the first auto-default button the default) is a
  // button the default: Enter in the list or on the dialog presses none.
  void NoButtonIsDefault() {
    WriteFile(Path, HandWritten);
    TFormConnect dialog(Path);
    const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    // Guards the checks at the end: if no buttons were found, both lists of names would be empty
    // whatever the dialog did.
    QCOMPARE(buttons.size(), 3);
    QStringList pressed;
    for (QPushButton* button : buttons) {
      connect(button, &QPushButton::clicked, this,
              [&pressed, button] { pressed.append(button->objectName()); });
    }
    QStringList defaults;
    Open(dialog, [&](TFormConnect& shown) {
      for (QPushButton* button : buttons) {
        if (button->isDefault() || button->autoDefault()) defaults.append(button->objectName());
      }
      ClickRow(shown, 1);
      // The casts give the braced list a single element type, which the loop needs to deduce it.
      for (QWidget* target :
           {static_cast<QWidget*>(ListOf(shown)), static_cast<QWidget*>(&shown)}) {
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
      }
      QVERIFY(shown.isVisible());
      shown.close();
    });
    QCOMPARE(defaults, QStringList());
    QCOMPARE(pressed, QStringList());
    QCOMPARE(dialog.Computers(), HandWrittenList);
    QCOMPARE(ReadFile(Path), HandWritten);
  }

  void SelectionAndTextLastToNextOpening() {
    WriteFile(Path, HandWritten);
    TFormConnect dialog(Path);
    const std::optional<QByteArray> first = Open(dialog, [&](TFormConnect& shown) {
      ClickRow(shown, 1);
      QTest::keyClicks(EditOf(shown), "typed");
      QTest::mouseClick(ButtonOf(shown, "ButtonConnect"), Qt::LeftButton);
    });
    QCOMPARE(first, std::optional<QByteArray>("beta"));

    int selectedAtNextOpening = -1;
    QString textAtNextOpening;
    const std::optional<QByteArray> second = Open(dialog, [&](TFormConnect& shown) {
      selectedAtNextOpening = SelectedRow(shown);
      textAtNextOpening = EditOf(shown)->text();
      // The second opening clicks nothing and closes by the frame, which keeps the selection, so
      // beta can only come from the first opening.
      shown.close();
    });
    QCOMPARE(selectedAtNextOpening, 1);
    QCOMPARE(textAtNextOpening, QStringLiteral("typed"));
    QCOMPARE(second, std::optional<QByteArray>("beta"));
  }

  void SaveFailureKeepsDialogOpen_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("folderIsFile");

    QTest::newRow("folder missing") << "missing" << false;
    QTest::newRow("folder is a regular file") << "plain" << true;
  }
  void SaveFailureKeepsDialogOpen() {
    QFETCH(QString, folder);
    QFETCH(bool, folderIsFile);
    // A regular file takes the folder's name, so "plain/parlvox.fav" cannot be created; in the
    // other row the folder does not exist.
    if (folderIsFile) WriteFile(Dir->filePath(folder), "not a folder");
    const QString path = Dir->filePath(folder + "/parlvox.fav");

    TFormConnect dialog(path);
    bool openAfterEnter = false;
    // The state is copied right after Enter, because ButtonCancel then clears the selection that
    // is to be checked.
    QList<TBoxRequest> boxesAfterEnter;
    QByteArrayList listAfterEnter;
    int selectedAfterEnter = -1;
    const std::optional<QByteArray> got = Open(dialog, [&](TFormConnect& shown) {
      QTest::keyClicks(EditOf(shown), "gamma");
      PressEnter(shown);
      openAfterEnter = shown.isVisible();
      boxesAfterEnter = Boxes->Boxes;
      listAfterEnter = shown.Computers();
      selectedAfterEnter = SelectedRow(shown);
      QTest::mouseClick(ButtonOf(shown, "ButtonCancel"), Qt::LeftButton);
    });

    QVERIFY(openAfterEnter);
    QCOMPARE(boxesAfterEnter.size(), 1);
    QCOMPARE(boxesAfterEnter[0].Icon, TBoxIcon::Error);
    QCOMPARE(boxesAfterEnter[0].Text, QStringLiteral("Unable to write to ") + path + '.');
    // The entry stays in the list although it could not be saved. The list was empty before, so
    // gamma is row 0.
    QCOMPARE(listAfterEnter, QByteArrayList{"gamma"});
    QCOMPARE(selectedAfterEnter, 0);
    // Cancel still closes it, with nothing to connect to.
    QVERIFY(!dialog.isVisible());
    QVERIFY(!got);
    // Still the one box from Enter: ButtonCancel does not try to save, so it reports no second
    // failure.
    QCOMPARE(Boxes->Boxes.size(), 1);
  }

 private:
  // Shows the dialog; the user acts on it; what the caller then takes as the computer.
  std::optional<QByteArray> Open(TFormConnect& dialog,
                                 const std::function<void(TFormConnect&)>& user) {
    ShowAndAnswer(dialog, user);
    // Read after the user's steps from the dialog object, which outlives its window; what counts
    // is the selection that the way of leaving left behind.
    return dialog.SelectedComputer();
  }

  // Owns the folder that holds the file at Path; resetting it deletes both.
  std::unique_ptr<QTemporaryDir> Dir;
  QString Path;
  std::unique_ptr<TBoxRecorder> Boxes;
};

// Supplies a main that creates the QApplication the widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TConnectToTest)
#include "tst_ConnectTo.moc"
