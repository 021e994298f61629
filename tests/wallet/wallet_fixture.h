// A wallet window and a login window against a canned server, with every
// message box and browser opening recorded; the program-wide values are
// reset afterwards.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "account/login_window.h"
#include "net/text.h"
#include "tests/support/canned_server.h"
#include "ui/message_box.h"
#include "wallet/wallet_window.h"

class WalletFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Fills the login window's boxes (what the wallet requests send).
  void SetLoginBoxes(const Text& account, const Text& password);
  // The wallet answer of the canned server.
  void SetWalletAnswer(const Text& localAnswer);
  // The withdrawal answer of the canned server.
  void SetWithdrawalAnswer(const Text& localAnswer);
  // Shows the window (which loads the wallet) and lets it settle.
  void Open();
  void Reopen();

  // Requests to one path, in order.
  std::vector<CannedServer::Request> RequestsTo(const std::string& path) const;
  // Titles of the recorded boxes, in order.
  std::vector<Text> BoxTitles() const;

  CannedServer server;
  std::unique_ptr<LoginWindow> login;
  std::unique_ptr<WalletWindow> wallet;
  std::vector<BoxRecord> boxes;
  std::deque<BoxAnswer> answers;  // answers to give, in order; Ok when empty
  std::vector<Text> opened;       // addresses handed to the browser
};

// Base64 of the UTF-8 bytes of a source literal, as the server sends names.
Text Encoded(const char* utf8);
