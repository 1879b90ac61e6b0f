#pragma once

#include <QByteArray>

// The user's three strings, as code-page bytes, kept once by the messaging core and read by
// its parts at every use; the settings dialog loads and changes them.
struct TUserStrings {
  // The display name: it heads every line sent and names the conversation log.
  QByteArray ThisName;
  // The friend's host, for "Connect Friend".
  QByteArray FavIP;
  // The arrival sound's file, as its full path; empty: no sound.
  QByteArray NotifySound;
};
