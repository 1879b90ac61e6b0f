#pragma once

// The program as app/main.cpp puts it together, for the benchmarks that run it in their own
// process or in a program of their own that reports what it did and when.

#include <QByteArray>
#include <QString>

#include "About.h"
#include "ConnectTo.h"
#include "ConversationView.h"
#include "Settings.h"
#include "main.h"

// What the program does before its application object exists.
void PrepareProcessAsTheProgram();

// The four windows, created in the start-up order with errors held, as the program does.
class TBenchProgram {
 public:
  explicit TBenchProgram(const QString& executablePath);
  // Shows the main window and then the errors held, as the program does before its loop runs.
  void Show();

 private:
  bool Held;

 public:
  TChatForm ChatForm;
  TFormSettings FormSettings;
  TFormConnect FormConnect;
  TFormAbout FormAbout;
};

// Whether the last line is in sight in the frame the view drew last.
bool LastLineInSight(const TConversationView& view);
