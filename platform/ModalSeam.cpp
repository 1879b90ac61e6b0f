#include "ModalSeam.h"

#include <QtGlobal>

namespace {

TModalSeam::TBoxAnswerer& RealBox() {
  static TModalSeam::TBoxAnswerer box;
  return box;
}

TModalSeam::TBoxAnswerer& BoxAnswerer() {
  static TModalSeam::TBoxAnswerer answerer;
  return answerer;
}

}  // namespace

void TModalSeam::ShowBox(const TBoxRequest& request) {
  if (BoxAnswerer()) return BoxAnswerer()(request);
  if (RealBox()) return RealBox()(request);
  qWarning("%s: %s", qUtf8Printable(request.Caption), qUtf8Printable(request.Text));
}

void TModalSeam::SetRealBox(TBoxAnswerer box) {
  RealBox() = std::move(box);
}

void TModalSeam::SetBoxAnswerer(TBoxAnswerer answerer) {
  BoxAnswerer() = std::move(answerer);
}
