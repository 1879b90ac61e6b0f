#pragma once

#include <QObject>
#include <functional>

#include "ErrorBox.h"

// Runs the handler at every emission of the sender's signal, inside the error boundary, so
// that what it raises is shown and never crosses Qt's code.
template <typename TSender, typename TSignal>
void RunOnSignal(TSender* sender, TSignal signal, QObject* context, std::function<void()> handler) {
  QObject::connect(sender, signal, context,
                   [handler = std::move(handler)] { RunHandler(handler); });
}
