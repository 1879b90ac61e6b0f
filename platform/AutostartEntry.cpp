#include "AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

#include "UserFolders.h"

namespace {

// The launcher that an install puts on the PATH, relative to the executable's folder
// (PREFIX/lib/parlvox beside PREFIX/bin).
const QString InstalledLauncher = QStringLiteral("../../bin/parlvox");
const QString NoHome = QStringLiteral(": there is no home folder");

// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart; empty without a home folder.
QString AutostartFolder() {
  const QString base = XdgUserFolder("XDG_CONFIG_HOME", QStringLiteral("/.config"));
  return base.isEmpty() ? base : base + QStringLiteral("/autostart");
}

// The path as one argument of an Exec key: quoted, with the characters that the quoting
// gives a meaning escaped, then the string escapes of every value; "%" would be a field code.
QString ExecArgument(const QString& path) {
  QString quoted;
  for (const QChar character : path) {
    if (character == u'"' || character == u'`' || character == u'$' || character == u'\\') {
      quoted += u'\\';
    }
    quoted += character;
  }
  quoted.replace(u'\\', QStringLiteral("\\\\"));
  quoted.replace(u'%', QStringLiteral("%%"));
  quoted.replace(u'\n', QStringLiteral("\\n"));
  quoted.replace(u'\r', QStringLiteral("\\r"));
  quoted.replace(u'\t', QStringLiteral("\\t"));
  return u'"' + quoted + u'"';
}

[[noreturn]] void RaiseFileError(const char* text, const QString& path) {
  throw std::runtime_error(QStringLiteral("%1 %2").arg(QLatin1String(text), path).toStdString());
}

}  // namespace

TAutostartEntry::TAutostartEntry(const QString& desktopEntry, const QString& executablePath)
    : FileName(desktopEntry + QStringLiteral(".desktop")), Program(ProgramToStart(executablePath)) {
  const QString folder = AutostartFolder();
  if (!folder.isEmpty()) EntryPath = folder + u'/' + FileName;
}

bool TAutostartEntry::Exists() const {
  return !EntryPath.isEmpty() && QFileInfo::exists(EntryPath);
}

void TAutostartEntry::Write() const {
  if (EntryPath.isEmpty()) RaiseFileError("Cannot create file", FileName + NoHome);
  if (!QDir().mkpath(QFileInfo(EntryPath).path())) RaiseFileError("Cannot create file", EntryPath);
  // Written aside and put in place whole, so that a login never finds half an entry.
  QSaveFile file(EntryPath);
  const QByteArray text = EntryText(Program);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    RaiseFileError("Cannot create file", EntryPath);
  }
}

void TAutostartEntry::Remove() const {
  if (!Exists()) return;
  if (!QFile::remove(EntryPath) && Exists()) RaiseFileError("Cannot delete file", EntryPath);
}

QString TAutostartEntry::ProgramToStart(const QString& executablePath) {
  const QFileInfo executable(executablePath);
  const QFileInfo launcher(executable.absoluteDir().filePath(InstalledLauncher));
  if (launcher.exists() && launcher.canonicalFilePath() == executable.canonicalFilePath()) {
    return QDir::cleanPath(launcher.absoluteFilePath());
  }
  return executable.absoluteFilePath();
}

QByteArray TAutostartEntry::EntryText(const QString& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Parlvox\n"
         "Comment=Chat with people on your local network\n"
         "Exec=" +
         ExecArgument(program).toUtf8() +
         "\n"
         "Icon=org.example.Parlvox\n"
         "Terminal=false\n";
}
