// Cases the INI fuzzer found, kept as tests of their own.

#include <QTemporaryDir>
#include <QTest>

#include "IniFile.h"
#include "TestFiles.h"

class TIniFileFuzzCasesTest : public QObject {
  Q_OBJECT

 private slots:
  // A last line that ends in a CR without its LF reads without the CR, also once a write
  // has added a line after it (ending it with CR LF used to leave the CR inside the value).
  void CrEndedLastLineKeepsItsValueAfterAWrite() {
    QTemporaryDir dir;
    const QString path = dir.filePath("cr.ini");
    QVERIFY(WriteFile(path, "[a]\r\nx=value\r"));
    QCOMPARE(TIniFile(path).ReadString("a", "x", "none"), QByteArray("value"));
    TIniFile(path).WriteString("b", "y", "new");
    QCOMPARE(TIniFile(path).ReadString("b", "y", "none"), QByteArray("new"));
    QCOMPARE(TIniFile(path).ReadString("a", "x", "none"), QByteArray("value"));
  }
};

QTEST_GUILESS_MAIN(TIniFileFuzzCasesTest)
#include "tst_IniFileFuzzCases.moc"
