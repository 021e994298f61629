// The whole client, built as the entry builds it, against a server of the
// test's choosing (a CannedServer or the real qamrotix-server): the site
// address comes from QAMROTIX_SITE_URL, the Documents folder is a temporary
// home, every message box is recorded and answered, every page the program
// would open in a browser is recorded. The destructor closes the windows,
// resets the program-wide values and restores the environment.
#pragma once

#include <QTemporaryDir>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/text.h"
#include "ui/message_box.h"

class MainWindow;

class ProgramFixture {
 public:
  explicit ProgramFixture(const std::string& siteUrl);
  ~ProgramFixture();
  ProgramFixture(const ProgramFixture&) = delete;
  ProgramFixture& operator=(const ProgramFixture&) = delete;

  // Creates the main window (its created handler runs), shows and activates
  // it when asked. The start-up timer is armed but tests call Tick().
  MainWindow* Start(bool show = true);
  MainWindow* Window() const { return window_; }
  // The start-up timer's tick, at once.
  void Tick();

  // Boxes shown so far, in order, and the pages opened.
  std::vector<BoxRecord> Boxes() const { return boxes_; }
  std::vector<std::string> Titles() const;  // titles of the boxes, as UTF-8
  std::vector<Text> Opened() const { return opened_; }
  void ClearRecords();

  // How a box is answered; the default takes Ok, No or Cancel (the harmless
  // choice). Called on the window thread.
  std::function<BoxAnswer(const BoxRecord&)> answer;
  // Runs on the window thread for each box before it is answered (tests use
  // it to act while a box is up).
  std::function<void(const BoxRecord&)> onBox;

  // Pumps window events until condition holds or timeoutMs passes.
  static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000);

  const QTemporaryDir& Home() const { return home_; }

 private:
  QTemporaryDir home_;
  MainWindow* window_ = nullptr;
  std::vector<BoxRecord> boxes_;
  std::vector<Text> opened_;
  std::map<std::string, std::optional<std::string>> savedEnvironment_;
};

// UTF-8 of a program text, for readable test expectations and messages.
std::string Utf8(const Text& text);
