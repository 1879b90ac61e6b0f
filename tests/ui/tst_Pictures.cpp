// Icons drawn from the program's pictures: each size asked for is the picture drawn at that
// size, from the file meant for it, and the sizes a desktop may choose from are offered.

#include <QApplication>
#include <QStyle>
#include <QStyleOption>
#include <QtTest>

#include "DrawnPicture.h"
#include "ImageList.h"
#include "Pictures.h"

namespace {

// Compares icons pixel by pixel with the stored picture drawn directly at the same size. Expected
// images come from StoredPicture and actual ones from the icon's pixmap; both end as ARGB32, so a
// mismatch means different pixels or size, not a different storage format. Each test builds its
// own icons, so the tests can run in any order.
const QString SmallProgramPicture = QStringLiteral(":/images/parlvox-16.svg");

QImage Drawn(const QString& path, int pixels) {
  return StoredPicture(path, pixels, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The ratio of 1.0 keeps the result independent of the screen: at ratio 2, a request for 32 could
// return 64 pixels a side.
QImage Shown(const QIcon& icon, int pixels, QIcon::Mode mode = QIcon::Normal) {
  return icon.pixmap(QSize(pixels, pixels), 1.0, mode)
      .toImage()
      .convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class TestPictures : public QObject {
  Q_OBJECT

 private slots:
  void ProgramIconSizes_data();
  void ProgramIconSizes();
  void ProgramIconOffersItsSizes();
  void SlotPictureAtAnySize();
  void DisabledLookFromTheStyle();
  void ToolbarPicturesDrawnAhead_data();
  void ToolbarPicturesDrawnAhead();
  void OtherSizesDrawnFromTheFile();
};

void TestPictures::ProgramIconSizes_data() {
  QTest::addColumn<int>("pixels");
  QTest::addColumn<QString>("file");
  QTest::newRow("16: the small design") << 16 << SmallProgramPicture;
  QTest::newRow("12: the small design") << 12 << SmallProgramPicture;
  // The designs change between 16 and 17: sizes up to 16 use the small file, larger ones the large
  // file.
  QTest::newRow("17: the large design") << 17 << ProgramPicture;
  QTest::newRow("32") << 32 << ProgramPicture;
  QTest::newRow("128") << 128 << ProgramPicture;
  QTest::newRow("256, beyond the sizes offered") << 256 << ProgramPicture;
}

void TestPictures::ProgramIconSizes() {
  QFETCH(int, pixels);
  QFETCH(QString, file);
  const QIcon icon = ProgramIcon();
  QCOMPARE(Shown(icon, pixels), Drawn(file, pixels));
  // Asked again, the same picture comes back.
  QCOMPARE(Shown(icon, pixels), Drawn(file, pixels));
}

void TestPictures::ProgramIconOffersItsSizes() {
  const QList<QSize> offered{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}};
  QCOMPARE(ProgramIcon().availableSizes(), offered);
  QVERIFY(!ProgramIcon().isNull());
  // An X11 window hands every size offered to the desktop as it shows: the build drew them
  // ahead (ProgramIconSizes finds them the files' drawings).
  for (const QSize& size : offered) {
    const QString file = size.width() <= 16 ? SmallProgramPicture : ProgramPicture;
    QVERIFY2(QFile::exists(DrawnAheadName(file, size.width())), qPrintable(file));
  }
}

void TestPictures::SlotPictureAtAnySize() {
  const QString file = QStringLiteral(":/images/slot7-gears.svg");
  const QIcon icon = StoredIcon(file);
  // 20 follows 64 on the same icon, so a picture kept from a larger request must not be returned
  // for it.
  for (const int pixels : {32, 64, 20}) QCOMPARE(Shown(icon, pixels), Drawn(file, pixels));
  // A copy shares what was drawn, and draws the same.
  const QIcon copy = icon;
  QCOMPARE(copy.cacheKey(), icon.cacheKey());
  QCOMPARE(Shown(copy, 32), Drawn(file, 32));
}

void TestPictures::DisabledLookFromTheStyle() {
  const QString file = QStringLiteral(":/images/slot0-globe.svg");
  QStyleOption option;
  // The style may take colours for the disabled look from this palette.
  option.palette = QApplication::palette();
  const QImage expected =
      QApplication::style()
          ->generatedIconPixmap(QIcon::Disabled, StoredPicture(file, 32, 1.0), &option)
          .toImage()
          .convertToFormat(QImage::Format_ARGB32);
  const QImage disabled = Shown(StoredIcon(file), 32, QIcon::Disabled);
  QCOMPARE(disabled, expected);
  // Without this, a style that left the picture unchanged would let an ignored mode pass.
  QVERIFY(disabled != Drawn(file, 32));
}

void TestPictures::ToolbarPicturesDrawnAhead_data() {
  QTest::addColumn<QString>("file");
  const QStringList files =
      QDir(QStringLiteral(":/images")).entryList({QStringLiteral("slot*.svg")});
  QCOMPARE(files.size(), qsizetype(ImageSlotCount));
  for (const QString& name : files) {
    QTest::newRow(qPrintable(name)) << QStringLiteral(":/images/") + name;
  }
}

// What the build drew ahead is, pixel for pixel, what the file draws; the toolbar's icons give
// it at their size, and their other looks come from it as from the file's drawing.
void TestPictures::ToolbarPicturesDrawnAhead() {
  QFETCH(QString, file);
  const QSize size(ToolbarPixels, ToolbarPixels);
  QFile kept(DrawnAheadName(file, ToolbarPixels));
  QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(kept.fileName()));
  const QPixmap drawnAhead = FromDrawnAheadBytes(kept.readAll(), size);
  QVERIFY(!drawnAhead.isNull());
  const QImage fromFile = Drawn(file, ToolbarPixels);
  QCOMPARE(drawnAhead.toImage().convertToFormat(QImage::Format_ARGB32), fromFile);
  const QIcon icon = StoredIcon(file);
  QCOMPARE(Shown(icon, ToolbarPixels), fromFile);
  QStyleOption option;
  option.palette = QApplication::palette();
  QCOMPARE(
      Shown(icon, ToolbarPixels, QIcon::Disabled),
      QApplication::style()
          ->generatedIconPixmap(QIcon::Disabled, StoredPicture(file, ToolbarPixels, 1.0), &option)
          .toImage()
          .convertToFormat(QImage::Format_ARGB32));
  // Bytes of another size are no picture.
  QVERIFY(FromDrawnAheadBytes(DrawnAheadBytes(drawnAhead), size / 2).isNull());
}

// Only the toolbar's size is drawn ahead: a denser screen's (twice as many pixels) and any
// other come from the file.
void TestPictures::OtherSizesDrawnFromTheFile() {
  const QString file = QStringLiteral(":/images/slot0-globe.svg");
  for (const int pixels : {ToolbarPixels * 2, ToolbarPixels - 1}) {
    QVERIFY(!QFile::exists(DrawnAheadName(file, pixels)));
    QCOMPARE(Shown(StoredIcon(file), pixels), Drawn(file, pixels));
  }
}

QTEST_MAIN(TestPictures)
#include "tst_Pictures.moc"
