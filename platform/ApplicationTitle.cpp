#include "ApplicationTitle.h"

namespace {

QByteArray& StoredTitle() {
  static QByteArray title = TApplicationTitle::ProgramTitle;
  return title;
}

TApplicationTitle::TShower& Shower() {
  static TApplicationTitle::TShower shower;
  return shower;
}

}  // namespace

QByteArray TApplicationTitle::Title() {
  return StoredTitle();
}

void TApplicationTitle::SetTitle(const QByteArray& title, TChange change) {
  StoredTitle() = title.left(MaxLength);
  if (Shower()) Shower()(StoredTitle(), change);
}

void TApplicationTitle::SetShower(TShower shower) {
  Shower() = std::move(shower);
  if (Shower()) Shower()(StoredTitle(), TChange::New);
}
