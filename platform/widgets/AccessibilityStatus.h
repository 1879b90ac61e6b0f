#pragma once

#include <QAccessible>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A screen reader started after the program finds it. Qt 6.4 reads the desktop's
// accessibility status (org.a11y.Status on the session bus) once, when it first meets the
// accessibility bus, and never joins that bus later. So the program joins it at its start
// and keeps Qt's accessibility active only while the status says that assistive technology
// runs (IsEnabled or ScreenReaderEnabled), following each change. A user who set
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON has it always on, as Qt does.
class TAccessibilityStatus : public QObject, public QAccessible::ActivationObserver {
  Q_OBJECT

 public:
  // Once, after the application object exists and before the first window.
  static void Follow();
  ~TAccessibilityStatus() override;

  void accessibilityActiveChanged(bool active) override;

 private:
  TAccessibilityStatus();
  void AskStatus();
  void TakeStatus(bool enabled);
  void Apply();
  Q_SLOT void OnPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& invalidated);

  bool Enabled = false;
};
