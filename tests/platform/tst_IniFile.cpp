/*
 * Drives TIniFile and the free functions ParseProfileInteger, ProfileValue and PathWithExtension,
 * using real files in temporary folders. The file tests typically lay down raw bytes, read or
 * write through a TIniFile, and then compare the whole file byte for byte, so the lines a write
 * should leave alone are checked as strictly as the one it changes. Refused writes are caught as
 * text by ErrorOf and must leave the disk as it was. The permission tests write through
 * UnprivilegedWriteError, because root would pass the permission bits they set.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <limits>

#include "IniFile.h"
#include "TestErrors.h"
#include "TestFiles.h"

namespace {

// Permission bits of the files and folders that another user reaches: every user may read;
// only where the name says so may every user write.
constexpr QFile::Permissions ReadableByAll = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions WritableByAll =
    ReadableByAll | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
// On a folder the execute bit is the right to reach files in it by name. Both folder sets below
// need it: without it a test would fail on reaching the file, not on the permission it means to
// check.
constexpr QFile::Permissions SearchableByAll = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
// Files in such a folder can be opened, but none can be created, renamed or removed there.
constexpr QFile::Permissions ReadOnlyFolder = ReadableByAll | SearchableByAll;
constexpr QFile::Permissions OpenFolder = WritableByAll | SearchableByAll;
// A temporary folder's own bits.
constexpr QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The error of writing one key as an unprivileged user, whom permission bits stop even when
// the test runs as root. Nothing else runs as that user.
QString UnprivilegedWriteError(const QString& path) {
  // The object needs a name: an unnamed temporary would be destroyed at the semicolon, before the
  // write below runs.
  const TUnprivileged unprivileged;
  // This text is neither the refusal nor the empty string that callers compare with, so a failed
  // switch of user fails the test and cannot pass for a result.
  if (!unprivileged.InForce()) return QStringLiteral("could not act as an unprivileged user");
  return ErrorOf([&] { TIniFile(path).WriteString("S", "k", "new"); });
}

// A file that uses everything a hand-edited file may hold around the program's own section.
const QByteArray MixedFile =
    "; top comment\n"
    "[Other]\n"
    "ThisName=other\n"
    "\n"
    "[Parlvox]\r\n"
    "; a comment\r\n"
    "Port=2000\r\n"
    "  thisname = Old \r\n"
    "Extra=keep\n"
    "no equals sign here\r\n"
    "\r\n"
    "[Tail]\r\n"
    "x=1";

}  // namespace

// Tests share no state. Each one that needs files makes its own QTemporaryDir, which is removed
// with its contents when the test function returns, so the order of the tests does not matter.
class TIniFileTest : public QObject {
  Q_OBJECT

 private slots:
  // Two forms are accepted: decimal digits with at most one sign, or one prefix (0x, $ or x, in
  // either case) followed by one to eight hex digits. Blanks are refused here; the reading from a
  // file strips them beforehand. In the refused rows the expected 0 is only a filler that is never
  // compared.
  void ParsesIntegers_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint32>("expected");
    constexpr qint32 Max = std::numeric_limits<qint32>::max();
    constexpr qint32 Min = std::numeric_limits<qint32>::min();

    QTest::newRow("zero") << QByteArray("0") << true << 0;
    QTest::newRow("decimal") << QByteArray("123") << true << 123;
    QTest::newRow("plus") << QByteArray("+5") << true << 5;
    QTest::newRow("minus") << QByteArray("-5") << true << -5;
    QTest::newRow("minus zero") << QByteArray("-0") << true << 0;
    QTest::newRow("leading zeros") << QByteArray("007") << true << 7;
    QTest::newRow("many leading zeros") << QByteArray("000000000000042") << true << 42;
    QTest::newRow("largest") << QByteArray("2147483647") << true << Max;
    QTest::newRow("smallest") << QByteArray("-2147483648") << true << Min;
    // A decimal number out of range is refused, not wrapped, although the same bits written as
    // $80000000 are accepted below.
    QTest::newRow("above largest") << QByteArray("2147483648") << false << 0;
    QTest::newRow("below smallest") << QByteArray("-2147483649") << false << 0;
    // This value overflows a 64-bit sum as well, so a range check made only after adding up all
    // digits would not be enough.
    QTest::newRow("far beyond 64 bits") << QByteArray("99999999999999999999999") << false << 0;
    QTest::newRow("0x") << QByteArray("0xFF") << true << 255;
    QTest::newRow("0X lower digits") << QByteArray("0Xff") << true << 255;
    QTest::newRow("dollar") << QByteArray("$ff") << true << 255;
    QTest::newRow("x") << QByteArray("xFF") << true << 255;
    QTest::newRow("X mixed digits") << QByteArray("XfF") << true << 255;
    // Hex digits give the bit pattern of the signed result: 32 set bits are -1.
    QTest::newRow("all bits") << QByteArray("$FFFFFFFF") << true << -1;
    QTest::newRow("top bit") << QByteArray("$80000000") << true << Min;
    // 0x80000012 is 2147483666 unsigned; less 4294967296 that makes -2147483630.
    QTest::newRow("system colour") << QByteArray("0x80000012") << true << -2147483630;
    QTest::newRow("largest hex") << QByteArray("0x7FFFFFFF") << true << Max;
    QTest::newRow("nine hex digits") << QByteArray("$123456789") << false << 0;
    // The limit counts digits, not size: the value would be just 255, but nine digits are too
    // many. Decimal numbers have no such limit, as the row with many leading zeros shows.
    QTest::newRow("nine with leading zero") << QByteArray("$0000000FF") << false << 0;
    QTest::newRow("0x alone") << QByteArray("0x") << false << 0;
    QTest::newRow("0X alone") << QByteArray("0X") << false << 0;
    QTest::newRow("dollar alone") << QByteArray("$") << false << 0;
    QTest::newRow("x alone") << QByteArray("x") << false << 0;
    QTest::newRow("0x twice") << QByteArray("0x0x5") << false << 0;
    QTest::newRow("sign after 0x") << QByteArray("0x-5") << false << 0;
    QTest::newRow("sign before dollar") << QByteArray("-$5") << false << 0;
    QTest::newRow("sign before 0x") << QByteArray("+0x5") << false << 0;
    QTest::newRow("not hex digit") << QByteArray("$G") << false << 0;
    QTest::newRow("empty") << QByteArray("") << false << 0;
    QTest::newRow("sign alone") << QByteArray("-") << false << 0;
    QTest::newRow("two signs") << QByteArray("--5") << false << 0;
    QTest::newRow("letters after") << QByteArray("12a") << false << 0;
    QTest::newRow("exponent") << QByteArray("1e3") << false << 0;
    QTest::newRow("blank inside") << QByteArray("1 2") << false << 0;
    QTest::newRow("leading blank") << QByteArray(" 7") << false << 0;
    QTest::newRow("word") << QByteArray("yes") << false << 0;
  }
  void ParsesIntegers() {
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(qint32, expected);
    const std::optional<qint32> parsed = ParseProfileInteger(text);
    QCOMPARE(parsed.has_value(), valid);
    // Reading an empty optional is undefined, so the value is compared only where one is expected.
    if (valid) QCOMPARE(*parsed, expected);
  }

  // The boolean default is true, so the rows expecting false prove that the stored value was used.
  // A boolean is read as an integer, with anything but zero counting as true.
  void ReadsIntegersAndBooleansFromFile_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<qint32>("integer");
    QTest::addColumn<bool>("boolean");

    // Defaults: 77 for the integer, true for the boolean.
    QTest::newRow("blanks around") << QByteArray("Key= 7 ") << 7 << true;
    // Quotes are removed before the number is parsed; ParseProfileInteger has no rule for them.
    QTest::newRow("quoted") << QByteArray("Key='42'") << 42 << true;
    QTest::newRow("zero") << QByteArray("Key=0") << 0 << false;
    QTest::newRow("two") << QByteArray("Key=2") << 2 << true;
    QTest::newRow("minus one") << QByteArray("Key=-1") << -1 << true;
    QTest::newRow("hex zero") << QByteArray("Key=0x0") << 0 << false;
    // The word is no integer, so both reads fall back to their defaults, 77 and true. The true
    // does not come from the meaning of the word.
    QTest::newRow("word") << QByteArray("Key=yes") << 77 << true;
    // An empty value counts as no integer and gives the default, whereas ReadString returns it as
    // an empty text.
    QTest::newRow("empty value") << QByteArray("Key=") << 77 << true;
    QTest::newRow("missing key") << QByteArray("Other=0") << 77 << true;
  }
  void ReadsIntegersAndBooleansFromFile() {
    QFETCH(QByteArray, line);
    QFETCH(qint32, integer);
    QFETCH(bool, boolean);
    QTemporaryDir folder;
    const QString path = folder.filePath("t.ini");
    WriteFile(path, "[S]\r\n" + line + "\r\n");
    const TIniFile ini(path);
    QCOMPARE(ini.ReadInteger("S", "Key", 77), integer);
    QCOMPARE(ini.ReadBool("S", "Key", true), boolean);
  }

  // The order of the steps matters: outer blanks go first, then one pair of equal quotes, and the
  // rest is cut to 2047 bytes. Several rows give another result if two steps are swapped.
  void ReadsValueForms_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray longText(3000, 'x');

    QTest::newRow("plain") << QByteArray("plain") << QByteArray("plain");
    QTest::newRow("blanks around")
        << QByteArray(" \t padded value\t ") << QByteArray("padded value");
    QTest::newRow("double quotes") << QByteArray("\"quoted\"") << QByteArray("quoted");
    QTest::newRow("single quotes") << QByteArray("'single'") << QByteArray("single");
    // The outer blanks must go before the quotes can be seen at the ends; the blanks within the
    // quotes then survive.
    QTest::newRow("blanks inside quotes") << QByteArray(" \" both \" ") << QByteArray(" both ");
    QTest::newRow("one pair only") << QByteArray("\"\"twice\"\"") << QByteArray("\"twice\"");
    QTest::newRow("mismatched quotes") << QByteArray("\"mixed'") << QByteArray("\"mixed'");
    QTest::newRow("quote at one end") << QByteArray("\"open") << QByteArray("\"open");
    // A single quote is both the first and the last byte, so a pair needs a length of at least
    // two.
    QTest::newRow("lone quote") << QByteArray("\"") << QByteArray("\"");
    QTest::newRow("empty quotes") << QByteArray("\"\"") << QByteArray("");
    QTest::newRow("second equals sign") << QByteArray("a=b") << QByteArray("a=b");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    QTest::newRow("blanks only") << QByteArray("   ") << QByteArray("");
    QTest::newRow("code page bytes") << QByteArray("caf\xe9 \x80") << QByteArray("caf\xe9 \x80");
    QTest::newRow("long") << longText << longText.left(2047);
    // The 3002 bytes lose their quotes before the cut. Cut first, the text would start with a
    // quote that has no partner and would keep it.
    QTest::newRow("long quoted") << '"' + longText + '"' << longText.left(2047);
    QTest::newRow("just fits") << longText.left(2047) << longText.left(2047);
  }
  void ReadsValueForms() {
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, expected);
    QTemporaryDir folder;
    const QString path = folder.filePath("t.ini");
    WriteFile(path, "[S]\r\nKey=" + raw + "\r\n");
    QCOMPARE(TIniFile(path).ReadString("S", "Key", "default"), expected);
    // The same raw text goes straight to ProfileValue, which ties the value rules of the file
    // reader to that function.
    QCOMPARE(ProfileValue(raw), expected);
  }

  void MatchesNamesWithoutCaseAndBlanks_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray plain = "[Parlvox]\r\nThisName=Ann\r\n";

    QTest::newRow("exact") << plain << QByteArray("Parlvox") << QByteArray("ThisName")
                           << QByteArray("Ann");
    QTest::newRow("other case asked")
        << plain << QByteArray("PARLVOX") << QByteArray("thisname") << QByteArray("Ann");
    QTest::newRow("other case stored")
        << QByteArray("[pArLvOx]\r\nTHISNAME=Ann\r\n") << QByteArray("Parlvox")
        << QByteArray("ThisName") << QByteArray("Ann");
    // Blanks are ignored outside the brackets, inside them and on both sides of the key.
    QTest::newRow("blanks stored")
        << QByteArray("  [ Parlvox ]  \r\n\t ThisName \t= Ann\r\n") << QByteArray("Parlvox")
        << QByteArray("ThisName") << QByteArray("Ann");
    QTest::newRow("blanks asked") << plain << QByteArray(" Parlvox ") << QByteArray(" ThisName ")
                                  << QByteArray("Ann");
    QTest::newRow("other section")
        << plain << QByteArray("Parlvox2") << QByteArray("ThisName") << QByteArray("default");
    QTest::newRow("longer key") << plain << QByteArray("Parlvox") << QByteArray("ThisNames")
                                << QByteArray("default");
    // The key is asked for with its semicolon, so the row fails if the comment line were stored as
    // a key of that name.
    QTest::newRow("comment is no key")
        << QByteArray("[Parlvox]\r\n;ThisName=Ann\r\n") << QByteArray("Parlvox")
        << QByteArray(";ThisName") << QByteArray("default");
    // A key above the first header belongs to no section, not to the one that follows.
    QTest::newRow("key before any section")
        << QByteArray("ThisName=Ann\r\n[Parlvox]\r\n") << QByteArray("Parlvox")
        << QByteArray("ThisName") << QByteArray("default");
  }
  void MatchesNamesWithoutCaseAndBlanks() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);
    QTemporaryDir folder;
    const QString path = folder.filePath("t.ini");
    WriteFile(path, content);
    QCOMPARE(TIniFile(path).ReadString(section, key, "default"), expected);
  }

  // Repeated names are legal in the file, but only the first section of a name, and the first key
  // within it, can be reached. The later ones are carried along unchanged.
  void FirstSectionAndKeyWin() {
    QTemporaryDir folder;
    const QString path = folder.filePath("t.ini");
    WriteFile(path, "[S]\r\nk=1\r\nK=2\r\n[s]\r\nk=3\r\nj=4\r\n");
    TIniFile ini(path);
    QCOMPARE(ini.ReadString("S", "k", "default"), QByteArray("1"));
    // The key j exists only in the second [s], which the first one hides, so the default comes
    // back.
    QCOMPARE(ini.ReadString("S", "j", "default"), QByteArray("default"));

    ini.WriteString("S", "K", "9");
    ini.WriteString("S", "j", "5");
    // K=9 lands on the first k line, which keeps its stored spelling. The j=5 is added after the
    // last key of the first section, though the second one already has a j.
    QCOMPARE(ReadFile(path), QByteArray("[S]\r\nk=9\r\nK=2\r\nj=5\r\n[s]\r\nk=3\r\nj=4\r\n"));
  }

  void MissingFileGivesDefaultsAndStaysMissing() {
    QTemporaryDir folder;
    const QString path = folder.filePath("none.ini");
    const TIniFile ini(path);
    QCOMPARE(ini.FileName(), path);
    QCOMPARE(ini.ReadString("S", "Key", "default"), QByteArray("default"));
    QCOMPARE(ini.ReadInteger("S", "Key", -3), -3);
    QCOMPARE(ini.ReadBool("S", "Key", true), true);
    // Reading must not create the file; only a write does.
    QVERIFY(!QFile::exists(path));
  }

  void ReadsLfAndUnterminatedLines() {
    QTemporaryDir folder;
    const QString path = folder.filePath("t.ini");
    WriteFile(path, "[S]\nA=1\r\nB= two \nC=3");
    const TIniFile ini(path);
    QCOMPARE(ini.ReadString("S", "A", {}), QByteArray("1"));
    QCOMPARE(ini.ReadString("S", "B", {}), QByteArray("two"));
    QCOMPARE(ini.ReadString("S", "C", {}), QByteArray("3"));
  }

  void ReadsAndKeepsWhatEditorsLeave_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("written");
    // These three bytes are the UTF-8 byte order mark, which some editors put at the start of a
    // file.
    const QByteArray mark = "\xEF\xBB\xBF";

    // Unless the mark is skipped, the first line does not begin with a bracket and the section is
    // missed; unless it is kept, a write changes bytes nobody asked to change.
    QTest::newRow("mark before the section")
        << mark + "[Parlvox]\r\nThisName=Ann\r\nPort=2000\r\n"
        << QByteArray("Ann") << mark + "[Parlvox]\r\nThisName=Bob\r\nPort=2000\r\nIdle=5\r\n";
    QTest::newRow("mark before a comment")
        << mark + "; mine\r\n[Parlvox]\r\nThisName=Ann\r\n"
        << QByteArray("Ann") << mark + "; mine\r\n[Parlvox]\r\nThisName=Bob\r\nIdle=5\r\n";
    QTest::newRow("mark and no section")
        << mark + "; mine\r\n"
        << QByteArray("none") << mark + "; mine\r\n[Parlvox]\r\nThisName=Bob\r\nIdle=5\r\n";
    // The new header follows the mark directly. A line end in between would be added after real
    // text, but the mark does not count as a line.
    QTest::newRow("mark alone") << mark << QByteArray("none")
                                << mark + "[Parlvox]\r\nThisName=Bob\r\nIdle=5\r\n";
    QTest::newRow("mark and no line end") << mark + "[Parlvox]\r\nThisName=Ann" << QByteArray("Ann")
                                          << mark + "[Parlvox]\r\nThisName=Bob\r\nIdle=5\r\n";
    // A CR alone ends a line too. Only the replaced line and the added one get CR LF; the Port
    // line keeps its lone CR.
    QTest::newRow("lone CR line ends")
        << QByteArray("[Parlvox]\rThisName=Ann\rPort=2000\r") << QByteArray("Ann")
        << QByteArray("[Parlvox]\rThisName=Bob\r\nPort=2000\rIdle=5\r\n");
    // The blanks after the header stay, those after the replaced value go with the old line, and
    // Idle is put before the line of blanks, directly after the last key.
    QTest::newRow("blanks after lines")
        << QByteArray("[Parlvox]  \r\nThisName=Ann \t\r\n \r\n") << QByteArray("Ann")
        << QByteArray("[Parlvox]  \r\nThisName=Bob\r\nIdle=5\r\n \r\n");
    // The mark has its meaning only at the very start of the file. Inside a value it is ordinary
    // data and is read back with the name.
    QTest::newRow("mark inside is text")
        << "[Parlvox]\r\nThisName=" + mark + "Ann\r\n"
        << mark + "Ann" << QByteArray("[Parlvox]\r\nThisName=Bob\r\nIdle=5\r\n");
  }

  // What editors leave in a file reads as if they had left the file alone, and a write keeps it.
  void ReadsAndKeepsWhatEditorsLeave() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, written);
    QTemporaryDir folder;
    const QString path = folder.filePath("t.ini");
    WriteFile(path, content);
    QCOMPARE(TIniFile(path).ReadString("Parlvox", "ThisName", "none"), name);
    TIniFile(path).WriteStrings("Parlvox", {{"ThisName", "Bob"}, {"Idle", "5"}});
    QCOMPARE(ReadFile(path), written);
    // A new object reads from the disk; the one that wrote could answer from memory and hide a bad
    // file.
    const TIniFile reread(path);
    QCOMPARE(reread.ReadString("Parlvox", "ThisName", "none"), QByteArray("Bob"));
    QCOMPARE(reread.ReadString("Parlvox", "Idle", "none"), QByteArray("5"));
  }

  void OtherThanFileReadsEmptyAndRefusesWrites_data() {
    QTest::addColumn<QString>("kind");
    for (const QString& kind : KindsOtherThanFile()) QTest::newRow(qPrintable(kind)) << kind;
  }
  void OtherThanFileReadsEmptyAndRefusesWrites() {
    QFETCH(QString, kind);
    QTemporaryDir folder;
    const QString path = folder.filePath("t.ini");
    // The path must hold something that is not a regular file, or the test would check nothing.
    QVERIFY(MakeOtherThanFile(kind, path));

    TIniFile ini(path);
    // Reads treat such a path like a missing file and give defaults without an error; only writes
    // report it.
    QCOMPARE(ini.ReadString("S", "k", "default"), QByteArray("default"));
    QCOMPARE(ini.ReadInteger("S", "n", 7), 7);
    QCOMPARE(ErrorOf([&] { ini.WriteString("S", "k", "v"); }), "Unable to write to " + path);
    QCOMPARE(ErrorOf([&] {
               // This batch goes through a new object, so the refusal does not depend on an
               // earlier read or a failed write.
               TIniFile(path).WriteStrings("S", {{"a", "1"}, {"b", "2"}});
             }),
             "Unable to write to " + path);
    // A write that renames a new file over the path could replace what is there, so its kind is
    // checked again.
    QVERIFY(IsStillOtherThanFile(kind, path));
  }

  void ReadsLargeFileWhole() {
    // Lines of every sort in many sections, and one line far longer than any value, before the
    // keys looked for: reading costs time in proportion to the size, so this takes no longer
    // than writing the file.
    QByteArray content;
    // This makes 2000 sections of 102 lines each, 204000 lines in all.
    for (int section = 0; section < 2000; ++section) {
      content += "[Section" + QByteArray::number(section) + "]\r\n; comment\r\n";
      for (int key = 0; key < 100; ++key) content += "Key" + QByteArray::number(key) + "=value\r\n";
    }
    // The long line comes before the [Last] header and so belongs to Section1999, where it is
    // looked up below.
    content += "long=" + QByteArray(16 * 1024 * 1024, 'x') + "\r\n[Last]\r\nk=found\r\n";
    QTemporaryDir folder;
    const QString path = folder.filePath("t.ini");
    QVERIFY(WriteFile(path, content));

    TIniFile ini(path);
    QCOMPARE(ini.ReadString("Last", "k", {}), QByteArray("found"));
    QCOMPARE(ini.ReadString("section1999", "key99", {}), QByteArray("value"));
    // The cut to 2047 bytes applies to the value returned, not to the file: the size check at the
    // end shows that all 16 MB survive the write.
    QCOMPARE(ini.ReadString("Section1999", "long", {}).size(), 2047);
    // The old and new values both have five letters, so the file must keep its exact size; a lost
    // line or a changed line end would show.
    ini.WriteString("Last", "k", "again");
    QCOMPARE(ReadFile(path).size(), content.size());
  }

  // Keys appear in the order of their first write. The second write of ThisName replaces the line
  // in place and does not move it to the end. Booleans are stored as 1 and 0, and a negative
  // integer in decimal.
  void CreatesFileInProfileLayout() {
    QTemporaryDir folder;
    const QString path = folder.filePath("new.ini");
    TIniFile ini(path);
    ini.WriteString("Parlvox", "ThisName", "Ann");
    ini.WriteInteger("Parlvox", "FontColor", -2147483630);
    ini.WriteInteger("Parlvox", "FontSize", 12);
    ini.WriteBool("Parlvox", "Log", true);
    ini.WriteBool("Parlvox", "StartMinimzed", false);
    ini.WriteString("Parlvox", "ThisName", "Bob");
    QCOMPARE(ReadFile(path), QByteArray("[Parlvox]\r\n"
                                        "ThisName=Bob\r\n"
                                        "FontColor=-2147483630\r\n"
                                        "FontSize=12\r\n"
                                        "Log=1\r\n"
                                        "StartMinimzed=0\r\n"));
  }

  void KeepsUnknownLinesThroughWrites() {
    QTemporaryDir folder;
    const QString path = folder.filePath("t.ini");
    WriteFile(path, MixedFile);
    TIniFile ini(path);
    // The stored line is indented and in lower case. It is matched all the same and rewritten with
    // its own spelling of the key, but without the blanks.
    ini.WriteString("Parlvox", "ThisName", "New");
    // A new key goes after the last key line of its section, here Extra=keep, and not at the
    // section's end, so the lines after that key stay below it.
    ini.WriteString("Parlvox", "Log", "0");
    // An unknown section is appended to the file. The last line, x=1, has no line end and must get
    // one first, or the header would become part of its value.
    ini.WriteString("Fresh", "k", "v");
    // The section is found despite the lower case, so no second one is made. Log is now its last
    // key, and Idle follows it.
    ini.WriteString("parlvox", "Idle", "5");
    QCOMPARE(ReadFile(path), QByteArray("; top comment\n"
                                        "[Other]\n"
                                        "ThisName=other\n"
                                        "\n"
                                        "[Parlvox]\r\n"
                                        "; a comment\r\n"
                                        "Port=2000\r\n"
                                        "thisname=New\r\n"
                                        "Extra=keep\n"
                                        "Log=0\r\n"
                                        "Idle=5\r\n"
                                        "no equals sign here\r\n"
                                        "\r\n"
                                        "[Tail]\r\n"
                                        "x=1\r\n"
                                        "[Fresh]\r\n"
                                        "k=v\r\n"));
  }

  // With no key to follow, the new line goes directly after the header, ahead of blank lines and
  // comments.
  void AddsKeyAfterHeaderOfEmptySection_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("blank line after header")
        << QByteArray("[S]\r\n\r\n[T]\r\n") << QByteArray("[S]\r\nk=v\r\n\r\n[T]\r\n");
    QTest::newRow("header without line end") << QByteArray("[S]") << QByteArray("[S]\r\nk=v\r\n");
    // The new line always ends in CR LF, even where its neighbours end in LF; theirs are not
    // converted.
    QTest::newRow("comment after header")
        << QByteArray("[S]\n; note\n") << QByteArray("[S]\nk=v\r\n; note\n");
    QTest::newRow("empty file") << QByteArray("") << QByteArray("[S]\r\nk=v\r\n");
    QTest::newRow("text without line end")
        << QByteArray("; note") << QByteArray("; note\r\n[S]\r\nk=v\r\n");
  }
  void AddsKeyAfterHeaderOfEmptySection() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    QTemporaryDir folder;
    const QString path = folder.filePath("t.ini");
    WriteFile(path, content);
    TIniFile(path).WriteString("S", "k", "v");
    QCOMPARE(ReadFile(path), expected);
  }

  // Values go to the disk as given, while reading strips blanks and quotes. A round trip is
  // therefore not exact: 'x' in quotes comes back as x without them.
  void WritesValuesUnchangedAndReadsThemBack() {
    QTemporaryDir folder;
    const QString path = folder.filePath("t.ini");
    TIniFile writer(path);
    writer.WriteString("S", "Name", " Ann ");
    writer.WriteString("S", "Quoted", "'x'");
    writer.WriteString("S", "Empty", "");
    // The writing object must give the stripped value as well, the same as a new reader of the
    // file, and not the text it was handed.
    QCOMPARE(writer.ReadString("S", "Name", {}), QByteArray("Ann"));
    QCOMPARE(ReadFile(path), QByteArray("[S]\r\nName= Ann \r\nQuoted='x'\r\nEmpty=\r\n"));

    const TIniFile reader(path);
    QCOMPARE(reader.ReadString("S", "Name", {}), QByteArray("Ann"));
    QCOMPARE(reader.ReadString("S", "Quoted", {}), QByteArray("x"));
    // A key that is present but empty gives an empty text; the default is for missing keys only.
    QCOMPARE(reader.ReadString("S", "Empty", "default"), QByteArray(""));
  }

  void BatchWriteEqualsSingleWrites() {
    QTemporaryDir folder;
    const QString batchPath = folder.filePath("batch.ini");
    const QString singlePath = folder.filePath("single.ini");
    WriteFile(batchPath, MixedFile);
    WriteFile(singlePath, MixedFile);
    // The entries cover each case in turn: ThisName and PORT replace lines that exist in another
    // case, New is added, new then replaces the line just added, and Other is a new key although a
    // section has that name.
    const TIniFile::TEntries entries = {
        {"ThisName", "A"}, {"New", "1"}, {"PORT", "3"}, {"new", "2"}, {"Other", "x"}};

    TIniFile(batchPath).WriteStrings("Parlvox", entries);
    TIniFile single(singlePath);
    for (const auto& [key, value] : entries) single.WriteString("Parlvox", key, value);
    QCOMPARE(ReadFile(batchPath), ReadFile(singlePath));
    // Two equally wrong files would pass the comparison above, so the result is also checked
    // directly: the later entry, 2, wins over 1.
    QCOMPARE(TIniFile(batchPath).ReadString("Parlvox", "New", {}), QByteArray("2"));
  }

  void RefusedWriteRaises_data() {
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("absolutePath");

    QTest::newRow("missing folder") << "missing/t.ini" << QString();
    QTest::newRow("folder is a file") << "file/t.ini" << QString();
    QTest::newRow("path is a folder") << "folder" << QString();
    // The proc file system takes no new files, not even from root, so this row needs no change of
    // user.
    QTest::newRow("system folder") << QString() << "/proc/parlvox-test.ini";
  }
  void RefusedWriteRaises() {
    QFETCH(QString, relativePath);
    QFETCH(QString, absolutePath);
    QTemporaryDir folder;
    WriteFile(folder.filePath("file"), "not a folder");
    QVERIFY(QDir(folder.path()).mkdir("folder"));
    const QString path = absolutePath.isEmpty() ? folder.filePath(relativePath) : absolutePath;

    TIniFile ini(path);
    QCOMPARE(ErrorOf([&] { ini.WriteString("S", "k", "v"); }), "Unable to write to " + path);
    QCOMPARE(ErrorOf([&] {
               ini.WriteStrings("S", {{"a", "1"}, {"b", "2"}});
             }),
             "Unable to write to " + path);
    // The test asks for a regular file, not for mere existence, because in one row the path is a
    // folder that rightly remains.
    QVERIFY(!QFileInfo(path).isFile());
  }

  void RefusedWriteKeepsOldFileAndMemory() {
    QTemporaryDir folder;
    const QString path = folder.filePath("t.ini");
    const QByteArray old = "[S]\r\nk=old\r\n";
    WriteFile(path, old);
    TIniFile ini(path);
    QCOMPARE(ini.ReadString("S", "k", {}), QByteArray("old"));
    QString error;
    {
      // The new content would be 109 bytes: 5 for the header, 102 for the key with its value and 2
      // for the line end. That passes the limit of 64, while the old file has 12. The block ends
      // the limit before the later write, which must succeed.
      const TFileSizeLimit limit(64);
      error = ErrorOf([&] { ini.WriteString("S", "k", QByteArray(100, 'n')); });
    }
    QCOMPARE(error, "Unable to write to " + path);
    QCOMPARE(ReadFile(path), old);
    // The same object is asked again: a refused value must not stay in its memory.
    QCOMPARE(ini.ReadString("S", "k", {}), QByteArray("old"));
    // This write puts the object's whole content on the disk. Had the refused value been kept, it
    // would reach the file now.
    ini.WriteString("S", "j", "new");
    QCOMPARE(ReadFile(path), QByteArray("[S]\r\nk=old\r\nj=new\r\n"));
  }

  void ReadOnlyFileIsNotReplaced() {
    QTemporaryDir folder;
    const QString path = folder.filePath("t.ini");
    const QByteArray old = "[S]\r\nk=old\r\n";
    WriteFile(path, old);
    // The file stays readable for the other user, so the write fails at writing and not already at
    // reading the old content.
    QVERIFY(QFile::setPermissions(path, ReadableByAll));
    // Anyone may make files in the folder, so a replacement could be renamed over the file: only
    // the file's own read-only bit can refuse.
    QVERIFY(QFile::setPermissions(folder.path(), OpenFolder));
    const QString error = UnprivilegedWriteError(path);
    QCOMPARE(error, "Unable to write to " + path);
    QCOMPARE(ReadFile(path), old);
  }

  void ReadOnlyFolderRefusesNewFile() {
    QTemporaryDir folder;
    const QString path = folder.filePath("t.ini");
    QVERIFY(QFile::setPermissions(folder.path(), ReadOnlyFolder));
    const QString error = UnprivilegedWriteError(path);
    // The bits are restored before any check, because a failed check returns at once and the
    // folder could then not be emptied and removed.
    QVERIFY(QFile::setPermissions(folder.path(), OwnerOnly));
    QCOMPARE(error, "Unable to write to " + path);
    QVERIFY(!QFile::exists(path));
  }

  // No second file can be made in this folder, so a write by way of a temporary file and a rename
  // cannot work. The existing file has to be written in place.
  void WritableFileInReadOnlyFolderIsWritten() {
    QTemporaryDir folder;
    const QString path = folder.filePath("t.ini");
    WriteFile(path, "[S]\r\nk=old\r\n");
    QVERIFY(QFile::setPermissions(path, WritableByAll));
    QVERIFY(QFile::setPermissions(folder.path(), ReadOnlyFolder));
    const QString error = UnprivilegedWriteError(path);
    QVERIFY(QFile::setPermissions(folder.path(), OwnerOnly));
    // ErrorOf gives an empty string when nothing was raised.
    QCOMPARE(error, QString());
    QCOMPARE(ReadFile(path), QByteArray("[S]\r\nk=new\r\n"));
  }

  void ReplacesExtension_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("exe") << "/x/parlvox.exe"
                         << "/x/parlvox.ini";
    QTest::newRow("no extension") << "/opt/parlvox"
                                  << "/opt/parlvox.ini";
    QTest::newRow("dot in folder") << "/opt/a.b/parlvox"
                                   << "/opt/a.b/parlvox.ini";
    // The backslash counts as a separator on every platform, so a dot in the folder's name is not
    // taken for the start of an extension.
    QTest::newRow("dot in Windows folder") << "C:\\a.b\\parlvox"
                                           << "C:\\a.b\\parlvox.ini";
    // A drive colon ends the folder part just as a slash does.
    QTest::newRow("dot before drive colon") << "a.b:parlvox"
                                            << "a.b:parlvox.ini";
    QTest::newRow("last dot only") << "/x/archive.tar.gz"
                                   << "/x/archive.tar.ini";
    // A dot at the end is an empty extension and is replaced; appending would give two dots.
    QTest::newRow("trailing dot") << "/x/parlvox."
                                  << "/x/parlvox.ini";
    QTest::newRow("bare name") << "parlvox"
                               << "parlvox.ini";
    QTest::newRow("empty") << ""
                           << ".ini";
  }
  void ReplacesExtension() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(PathWithExtension(path, ".ini"), expected);
  }
};

QTEST_GUILESS_MAIN(TIniFileTest)
#include "tst_IniFile.moc"
