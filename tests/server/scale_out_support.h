// Helpers of the tests with several servers on one PostgreSQL database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/server_process.h"

namespace qxtest {

struct Account {
  std::string name, password;
};

std::string Status(const std::string& answer);
std::string Login(const ServerProcess& server, const Account& a);
std::string Withdraw(const ServerProcess& server, const Account& a, const std::string& yuan);
std::string Wallet(const ServerProcess& server, const Account& a);

// The figures of a wallet answer, in fen.
struct WalletFigures {
  bool ok = false;
  int64_t rebates = 0;  // the sum of the rebate list
  size_t rebateCount = 0;
  int64_t balance = 0, pending = 0, withdrawn = 0;
};
WalletFigures ParseWallet(const std::string& answer);

// Registers host and guest, binds guest to host and credits guest `yuan`,
// so host holds a fifth of it.
void HostWithRebate(const ServerProcess& server, const Account& host, const Account& guest, const std::string& yuan);

// Ids of the withdrawals `withdrawals list [--all]` prints for an account.
std::vector<int64_t> WithdrawalIds(const ServerProcess& server, const std::string& account, bool all);

// A PostgreSQL cluster of the test's own (scripts/pg-cluster), for tests
// that restart it; stopped and removed when the object goes.
class PrivateCluster {
 public:
  PrivateCluster();
  ~PrivateCluster();
  // A new empty database on it.
  std::string NewDatabase(const std::string& name) const;
  void Restart() const;

 private:
  std::string state_;
  std::string url_;
};

}  // namespace qxtest
