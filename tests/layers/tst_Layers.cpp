// The messaging core and the settings run without widgets: no file of theirs includes a
// header of Qt Gui or Qt Widgets, whichever way the include is spelled, and nothing they link
// links either. Inside ui/, the dialogs know the main window only through narrow interfaces,
// never by its header.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QStringList GuiModules{QStringLiteral("QtGui"), QStringLiteral("QtWidgets")};

// Every header name of the modules, without regard to case: "qwidget.h", "qwidget",
// "qtwidgets" (the module header itself) and so on.
QSet<QString> GuiHeaderNames() {
  QSet<QString> names;
  const QDir headers(QLibraryInfo::path(QLibraryInfo::HeadersPath));
  for (const QString& module : GuiModules) {
    names.insert(module.toLower());
    QDirIterator files(headers.filePath(module), QDir::Files);
    while (files.hasNext()) names.insert(QFileInfo(files.next()).fileName().toLower());
  }
  return names;
}

// The name inside the include's brackets or quotes, or empty for any other line.
QString IncludedName(const QString& line) {
  static const QRegularExpression include(
      QStringLiteral("^\\s*#\\s*include\\s*[<\"]([^>\"]+)[>\"]"));
  const QRegularExpressionMatch match = include.match(line);
  return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

bool IsGuiHeader(const QString& included, const QSet<QString>& guiNames) {
  const QString name = included.toLower();
  if (name.isEmpty()) return false;
  for (const QString& module : GuiModules) {
    if (name.startsWith(module.toLower() + '/')) return true;
  }
  return guiNames.contains(name);
}

bool IncludesGui(const QString& line, const QSet<QString>& guiNames) {
  return IsGuiHeader(IncludedName(line), guiNames);
}

// Every include of the folder's sources: where it stands ("file:line") and the name included.
QList<std::pair<QString, QString>> IncludesIn(const QString& folder) {
  QList<std::pair<QString, QString>> includes;
  const QDir sources(QDir(QStringLiteral(PARLVOX_SOURCE_DIR)).filePath(folder));
  QDirIterator files(sources.path(), {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    if (!file.open(QIODevice::ReadOnly)) continue;
    int lineNumber = 0;
    while (!file.atEnd()) {
      const QString line = QString::fromUtf8(file.readLine());
      ++lineNumber;
      const QString name = IncludedName(line);
      if (name.isEmpty()) continue;
      includes.append(
          {QStringLiteral("%1:%2").arg(QFileInfo(file.fileName()).fileName()).arg(lineNumber),
           name});
    }
  }
  return includes;
}

// What a library links, through every library it links, as the build was configured.
QStringList LinkedNames(const char* names) {
  return QString::fromLatin1(names).split(u' ', Qt::SkipEmptyParts);
}

// Qt Gui or Widgets, in any of their targets or files, or a library of ours that needs them.
bool IsGuiLink(const QString& name) {
  static const QRegularExpression gui(
      QStringLiteral("Gui|Widgets|^parlvox_ui$|^parlvox_platform_widgets$"));
  return gui.match(name).hasMatch();
}

}  // namespace

class TLayersTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    GuiNames = GuiHeaderNames();
    QVERIFY2(GuiNames.contains(QStringLiteral("qwidget")), "Qt's headers were not found");
  }

  // The check itself catches every spelling.
  void SpellingsOfAnInclude_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("gui");
    QTest::newRow("class header") << "#include <QWidget>" << true;
    QTest::newRow("module path") << "#include <QtWidgets/QWidget>" << true;
    QTest::newRow("lower-case file") << "#include <qwidget.h>" << true;
    QTest::newRow("module header") << "#include <QtGui>" << true;
    QTest::newRow("gui class in quotes") << "#  include \"QColor\"" << true;
    QTest::newRow("gui path, file name") << "#include <QtGui/qpixmap.h>" << true;
    QTest::newRow("core class") << "#include <QByteArray>" << false;
    QTest::newRow("core path") << "#include <QtCore/QString>" << false;
    QTest::newRow("network class") << "#include <QTcpSocket>" << false;
    QTest::newRow("our own header") << "#include \"Sockets.h\"" << false;
    QTest::newRow("not an include") << "// QWidget is not for us" << false;
  }
  void SpellingsOfAnInclude() {
    QFETCH(QString, line);
    QFETCH(bool, gui);
    QCOMPARE(IncludesGui(line, GuiNames), gui);
  }

  void MessagingAndSettingsIncludeNoGui_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("messaging") << "messaging";
    QTest::newRow("settings") << "settings";
  }
  void MessagingAndSettingsIncludeNoGui() {
    QFETCH(QString, folder);
    const QList<std::pair<QString, QString>> includes = IncludesIn(folder);
    QVERIFY(!includes.isEmpty());
    for (const auto& [where, name] : includes) {
      QVERIFY2(!IsGuiHeader(name, GuiNames), qPrintable(where + ": " + name));
    }
  }

  // Nor do they link Qt Gui or Widgets by any route, a library's private links included; the
  // windows' library, which does link them, shows that the walk reaches them.
  void MessagingAndSettingsLinkNoGui_data() {
    QTest::addColumn<QStringList>("linked");
    QTest::addColumn<bool>("gui");
    QTest::newRow("messaging") << LinkedNames(PARLVOX_MESSAGING_LINKS) << false;
    QTest::newRow("settings") << LinkedNames(PARLVOX_SETTINGS_LINKS) << false;
    QTest::newRow("windows") << LinkedNames(PARLVOX_UI_LINKS) << true;
  }
  void MessagingAndSettingsLinkNoGui() {
    QFETCH(QStringList, linked);
    QFETCH(bool, gui);
    QVERIFY2(linked.contains(QStringLiteral("parlvox_platform")), qPrintable(linked.join(' ')));
    QStringList found;
    for (const QString& name : linked) {
      if (IsGuiLink(name)) found.append(name);
    }
    QVERIFY2(found.isEmpty() != gui, qPrintable(found.join(' ')));
  }

  // The main window's header is for the window assembly alone, and the assembly's for the
  // program and the tests: a dialog that included either would make a cycle inside ui/.
  void OnlyTheAssemblyIncludesTheMainWindow_data() {
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("includers");
    QTest::newRow("main window") << "main.h" << QStringList{"main.cpp", "Windows.h"};
    QTest::newRow("assembly") << "Windows.h" << QStringList{"Windows.cpp"};
  }
  void OnlyTheAssemblyIncludesTheMainWindow() {
    QFETCH(QString, header);
    QFETCH(QStringList, includers);
    const QList<std::pair<QString, QString>> includes = IncludesIn(QStringLiteral("ui"));
    QVERIFY(!includes.isEmpty());
    for (const auto& [where, name] : includes) {
      if (name != header) continue;
      const QString file = where.section(':', 0, 0);
      QVERIFY2(includers.contains(file), qPrintable(where + ": " + name));
    }
  }

 private:
  QSet<QString> GuiNames;
};

QTEST_MAIN(TLayersTest)
#include "tst_Layers.moc"
