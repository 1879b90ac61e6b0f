// The About box as the user meets it: what it shows, where its controls sit, the link, and the keys
// and clicks that close it or leave it open. The desktop's browser is replaced by a catcher of the
// addresses it would be asked to open.

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QtTest>
#include <functional>
#include <memory>

#include "About.h"
#include "Pictures.h"
#include "TestDialogs.h"

namespace {

const QUrl WebAddress(QStringLiteral("https://parlvox.example.org/"));
const QColor Red(255, 0, 0);
const QColor Black(0, 0, 0);

enum class TWay { ClickOk, EnterOnOk, KeypadEnterOnOk, SpaceOnOk, EnterOnBox, Escape };

QColor TextColour(const QLabel& label) {
  return label.palette().color(QPalette::WindowText);
}

QLabel* LabelOf(const TFormAbout& box, const char* name) {
  return ControlOf<QLabel>(box, name);
}

// The web address.
QLabel* LinkOf(const TFormAbout& box) {
  return LabelOf(box, "Label4");
}

QPushButton* OkOf(const TFormAbout& box) {
  return ControlOf<QPushButton>(box, "ButtonOk");
}

QList<QLabel*> TextLabels(const TFormAbout& box) {
  QList<QLabel*> labels;
  for (const char* name : {"LabelVer", "Label1", "Label2", "Label3", "Label4"})
    labels.append(LabelOf(box, name));
  return labels;
}

}  // namespace

Q_DECLARE_METATYPE(TWay)

// Takes the addresses that would go to the desktop's browser.
class TUrlCatcher : public QObject {
  Q_OBJECT

 public:
  TUrlCatcher() {
    for (const char* scheme : {"http", "https"})
      QDesktopServices::setUrlHandler(scheme, this, "Open");
  }
  ~TUrlCatcher() override {
    for (const char* scheme : {"http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
  }

  QList<QUrl> Opened;

 public slots:
  void Open(const QUrl& url) { Opened.append(url); }
};

class TAboutTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    Boxes = std::make_unique<TBoxRecorder>();
    Urls = std::make_unique<TUrlCatcher>();
  }

  void cleanup() {
    Urls.reset();
    Boxes.reset();
  }

  void Controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("position");
    // -1: as wide as the text.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("text");

    QTest::newRow("Panel1") << "Panel1" << QPoint(0, 0) << 370 << 148 << QString();
    QTest::newRow("Image1") << "Image1" << QPoint(32, 24) << 32 << 32 << "";
    QTest::newRow("LabelVer") << "LabelVer" << QPoint(88, 24) << -1 << 16
                              << "Korvane's Parlvox 1.0.3.2";
    QTest::newRow("Label1") << "Label1" << QPoint(88, 40) << -1 << 16 << "Freeware";
    QTest::newRow("Label2") << "Label2" << QPoint(32, 72) << -1 << 16 << "A simple IP messager";
    QTest::newRow("Label3") << "Label3" << QPoint(32, 88) << -1 << 16 << "For updates visit";
    QTest::newRow("Label4") << "Label4" << QPoint(136, 88) << -1 << 16
                            << "https://parlvox.example.org/";
    QTest::newRow("ButtonOk") << "ButtonOk" << QPoint(279, 113) << 75 << 20 << "OK";
  }

  // Positions are relative to Panel1, which fills the box.
  void Controls() {
    QFETCH(QString, name);
    QFETCH(QPoint, position);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, text);

    TFormAbout box;
    box.show();
    auto* control = box.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->pos(), position);
    QCOMPARE(control->height(), height);
    QCOMPARE(control->property("text").toString(), text);
    if (width >= 0) {
      QCOMPARE(control->width(), width);
    } else {
      // The whole text shows, with no more room than its glyphs' overhang.
      const int textWidth = control->fontMetrics().horizontalAdvance(text);
      QVERIFY2(
          control->width() >= textWidth && control->width() <= textWidth + 3,
          qPrintable(
              QStringLiteral("%1 wide for a text of %2").arg(control->width()).arg(textWidth)));
    }
  }

  void BoxProperties() {
    TFormAbout box;
    QVERIFY(!box.isVisible());
    box.show();
    QCOMPARE(box.windowTitle(), QStringLiteral("About..."));
    QCOMPARE(box.minimumSize(), QSize(370, 148));
    QCOMPARE(box.maximumSize(), QSize(370, 148));

    // No title bar, no frame, no frame buttons.
    QCOMPARE(box.windowType(), Qt::Dialog);
    QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(box.windowFlags() & (Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                  Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
             Qt::WindowFlags());
    const QFrame& panel = *ControlOf<QFrame>(box, "Panel1");
    QCOMPARE(panel.frameShape(), QFrame::Panel);
    QCOMPARE(panel.frameShadow(), QFrame::Raised);
    QCOMPARE(panel.lineWidth(), 1);

    QCOMPARE(box.font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(box.font().pixelSize(), 11);
    QList<QWidget*> textControls{OkOf(box)};
    for (QLabel* label : TextLabels(box)) {
      textControls.append(label);
      QCOMPARE(label->textFormat(), Qt::PlainText);
      QCOMPARE(TextColour(*label), box.palette().color(QPalette::WindowText));
    }
    for (const QWidget* control : textControls) {
      QCOMPARE(control->font().family(), QStringLiteral("Tahoma"));
      QCOMPARE(control->font().pixelSize(), 13);
    }
    QCOMPARE(LinkOf(box)->cursor().shape(), Qt::PointingHandCursor);

    // OK is the default button and the only control that takes the focus.
    QVERIFY(OkOf(box)->isDefault());
    QList<QWidget*> focusable;
    for (QWidget* control : box.findChildren<QWidget*>()) {
      if (control->focusPolicy() != Qt::NoFocus) focusable.append(control);
    }
    QCOMPARE(focusable, QList<QWidget*>{OkOf(box)});
    QCOMPARE(box.focusWidget(), OkOf(box));
  }

  // The designed "Freeware" stays where it is; its hint says which licence makes it so.
  void FreewareNamesTheLicence() {
    TFormAbout box;
    QCOMPARE(LabelOf(box, "Label1")->text(), QStringLiteral("Freeware"));
    QCOMPARE(LabelOf(box, "Label1")->toolTip(),
             QStringLiteral("Free software under the MIT licence"));
  }

  // The icon is drawn for the box's own screen density, so it stays sharp where pixels are
  // smaller than at 96 dots per inch.
  void IconIsSharp() {
    TFormAbout box;
    QImage shownIcon;
    qreal ratio = 0;
    Open(box, [&](TFormAbout& shown) {
      shownIcon = LabelOf(shown, "Image1")->pixmap().toImage();
      ratio = shown.devicePixelRatioF();
      QTest::mouseClick(OkOf(shown), Qt::LeftButton);
    });
    QCOMPARE(shownIcon.devicePixelRatio(), ratio);
    QCOMPARE(shownIcon.size(), QSize(32, 32) * ratio);
    const QImage programIcon = StoredPicture(":/images/parlvox.svg", 32, ratio).toImage();
    QVERIFY(programIcon.pixelColor(programIcon.rect().center()).alpha() > 0);
    QCOMPARE(shownIcon, programIcon);
  }

  void LinkTurnsRedOnEveryPass() {
    TFormAbout box;
    Open(box, [&](TFormAbout& shown) {
      // The pointer reaches only a window on the screen.
      QVERIFY(QTest::qWaitForWindowExposed(&shown));
      for (int pass = 0; pass < 3; ++pass) {
        QTest::mouseMove(LinkOf(shown));
        QTRY_COMPARE(TextColour(*LinkOf(shown)), Red);
        QTest::mouseMove(LabelOf(shown, "Label2"));
        QTRY_COMPARE(TextColour(*LinkOf(shown)), Black);
      }
      // Only the link changes colour.
      QCOMPARE(TextColour(*LabelOf(shown, "Label3")), shown.palette().color(QPalette::WindowText));
      QTest::mouseClick(OkOf(shown), Qt::LeftButton);
    });
    QVERIFY(Urls->Opened.isEmpty());
  }

  void LinkOpensAddressAndBoxStays() {
    TFormAbout box;
    const bool openAfter = Open(box, [&](TFormAbout& shown) {
      QLabel* link = LinkOf(shown);
      QTest::mouseClick(link, Qt::LeftButton);
      // Any other button, or a press let go off the link, is no click.
      QTest::mouseClick(link, Qt::RightButton);
      QTest::mousePress(link, Qt::LeftButton);
      QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(link->width() + 5, link->height() / 2));
    });
    QVERIFY(openAfter);
    QCOMPARE(Urls->Opened, QList<QUrl>{WebAddress});
    QVERIFY(Boxes->Boxes.isEmpty());
  }

  void WaysOfLeaving_data() {
    QTest::addColumn<TWay>("way");
    QTest::addColumn<bool>("closes");

    QTest::newRow("click on OK") << TWay::ClickOk << true;
    QTest::newRow("Enter on OK") << TWay::EnterOnOk << true;
    QTest::newRow("keypad Enter on OK") << TWay::KeypadEnterOnOk << true;
    QTest::newRow("Space on OK") << TWay::SpaceOnOk << true;
    QTest::newRow("Enter on the box") << TWay::EnterOnBox << true;
    QTest::newRow("Esc") << TWay::Escape << false;
  }
  void WaysOfLeaving() {
    QFETCH(TWay, way);
    QFETCH(bool, closes);

    TFormAbout box;
    // Twice: what closes it the first time closes it again.
    for (int opening = 0; opening < 2; ++opening) {
      const bool openAfter = Open(box, [&](TFormAbout& shown) {
        switch (way) {
          case TWay::ClickOk:
            QTest::mouseClick(OkOf(shown), Qt::LeftButton);
            break;
          case TWay::EnterOnOk:
            QTest::keyClick(OkOf(shown), Qt::Key_Return);
            break;
          case TWay::KeypadEnterOnOk:
            QTest::keyClick(OkOf(shown), Qt::Key_Enter, Qt::KeypadModifier);
            break;
          case TWay::SpaceOnOk:
            QTest::keyClick(OkOf(shown), Qt::Key_Space);
            break;
          case TWay::EnterOnBox:
            QTest::keyClick(&shown, Qt::Key_Return);
            break;
          case TWay::Escape:
            QTest::keyClick(OkOf(shown), Qt::Key_Escape);
            QTest::keyClick(&shown, Qt::Key_Escape);
            break;
        }
      });
      QCOMPARE(openAfter, !closes);
    }
    QVERIFY(Boxes->Boxes.isEmpty());
  }

 private:
  // Shows the box as the main window does; the user acts on it while it is up. Returns
  // whether the box was still open when the user was done.
  static bool Open(TFormAbout& box, const std::function<void(TFormAbout&)>& user) {
    bool openAfter = false;
    ShowAndAnswer(box, [&](TFormAbout& shown) {
      user(shown);
      openAfter = shown.isVisible();
    });
    return openAfter;
  }

  std::unique_ptr<TBoxRecorder> Boxes;
  std::unique_ptr<TUrlCatcher> Urls;
};

QTEST_MAIN(TAboutTest)
#include "tst_About.moc"
