// Cases the INI fuzzer found, kept as tests of their own.

#include <QTemporaryDir>
#include <QTest>

#include "IniFile.h"
#include "TestFiles.h"

class TIniFileFuzzCasesTest : public QObject {
  Q_OBJECT

 private slots:
  // A last line that ends in a CR without its LF reads without the CR. A write that adds a
  // line after it ends it with CR LF, which leaves the CR inside the line: the value then
  // reads with a CR at its end. Not fixed yet: IniFile.cpp is being changed elsewhere.
  void CrEndedLastLineKeepsItsValueAfterAWrite() {
    QTemporaryDir dir;
    const QString path = dir.filePath("cr.ini");
    QVERIFY(WriteFile(path, "[a]\r\nx=value\r"));
    QCOMPARE(TIniFile(path).ReadString("a", "x", "none"), QByteArray("value"));
    TIniFile(path).WriteString("b", "y", "new");
    QCOMPARE(TIniFile(path).ReadString("b", "y", "none"), QByteArray("new"));
    QEXPECT_FAIL("", "a CR-ended last line gains a CR in its value once a line follows it",
                 Continue);
    QCOMPARE(TIniFile(path).ReadString("a", "x", "none"), QByteArray("value"));
  }
};

QTEST_GUILESS_MAIN(TIniFileFuzzCasesTest)
#include "tst_IniFileFuzzCases.moc"
