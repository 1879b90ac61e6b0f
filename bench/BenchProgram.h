#pragma once

// The program as app/main.cpp puts it together, for the benchmarks that run it in their own
// process or in a program of their own that reports what it did and when.

#include <QString>

#include "ConversationView.h"
#include "ProcessSetUp.h"
#include "Windows.h"

// The four windows, created with errors held, as the program does.
class TBenchProgram {
 public:
  explicit TBenchProgram(const QString& executablePath);
  // Shows the main window and then the errors held, as the program does before its loop runs.
  void Show();
  TChatForm& ChatForm() { return Windows.ChatForm(); }
  TMessagingCore& Core() { return Windows.CoreForTests(); }

 private:
  bool Held;
  TWindows Windows;
};

// Whether the last line is in sight in the frame the view drew last.
bool LastLineInSight(TConversationView& view);
