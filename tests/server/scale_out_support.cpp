/*
 * Drives running servers through their member endpoints and their command line for the tests that
 * run several servers on one PostgreSQL database. Login, Withdraw and Wallet build requests from
 * an Account's name and password. Status and ParseWallet read the answers that come back.
 * HostWithRebate and WithdrawalIds prepare and inspect money state through commands.
 * PrivateCluster starts its own cluster with scripts/pg-cluster in a fresh temporary folder and
 * reads the cluster's URL from it. The destructor stops that cluster and deletes the folder.
 */
#include "tests/server/scale_out_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/store/postgres/pg_connection.h"
#include "server/core/server_text.h"

namespace qxtest {

// The answer code is everything before the first '*', for example "cg*..." gives "cg". Without a
// '*', find returns npos and the whole answer is returned.
std::string Status(const std::string& answer) { return answer.substr(0, answer.find('*')); }

std::string Login(const ServerProcess& server, const Account& a) {
  return server.Get("/payjs/dl.php?" + Pair(a.name, a.password) + "&lx=qamrotix").body;
}

std::string Withdraw(const ServerProcess& server, const Account& a, const std::string& yuan) {
  return server
      .Get("/payjs/zc.php?" + Pair(a.name, a.password) + "&tx=" + yuan + "&txzh=" + Cred("支付宝:p|") +
           "&lx=qamrotix&cz=tx")
      .body;
}

std::string Wallet(const ServerProcess& server, const Account& a) {
  return server.Get("/payjs/dl.php?" + Pair(a.name, a.password) + "&lx=qamrotix&cz=tx").body;
}

// Reads "rebate,rebate|balance*pending*x*withdrawn", where each rebate item is "something*yuan".
// Any malformed piece returns early with ok still false.
WalletFigures ParseWallet(const std::string& answer) {
  WalletFigures f;
  size_t bar = answer.find('|');
  if (bar == std::string::npos) return f;
  // A bar at position 0 means an empty rebate list, leaving the sum and the count at zero.
  if (bar > 0) {
    for (const std::string& item : SplitText(answer.substr(0, bar), ',')) {
      auto parts = SplitText(item, '*');
      auto cents = parts.size() == 2 ? qx::ParseYuan(parts[1]) : std::nullopt;
      if (!cents) return f;
      f.rebates += *cents;
      ++f.rebateCount;
    }
  }
  auto parts = SplitText(answer.substr(bar + 1), '*');
  if (parts.size() != 4) return f;
  // The third field is not read.
  auto balance = qx::ParseYuan(parts[0]), pending = qx::ParseYuan(parts[1]), withdrawn = qx::ParseYuan(parts[3]);
  if (!balance || !pending || !withdrawn) return f;
  f.balance = *balance;
  f.pending = *pending;
  f.withdrawn = *withdrawn;
  f.ok = true;
  return f;
}

void HostWithRebate(const ServerProcess& server, const Account& host, const Account& guest, const std::string& yuan) {
  // Both logins must answer "cg", so host and guest must be new accounts on this database.
  ASSERT_EQ(Status(Login(server, host)), "cg");
  ASSERT_EQ(Status(Login(server, guest)), "cg");
  ASSERT_EQ(Status(server
                       .Get("/payjs/zc.php?" + Pair(guest.name, guest.password) +
                            "&lx=qamrotix&yqzh=" + Cred(host.name) + "&cz=yq")
                       .body),
            "cg");
  CommandResult credit = server.Run({"credit", guest.name, yuan});
  ASSERT_EQ(credit.exitCode, 0) << credit.err;
}

// The listing's lines whose first word does not start with a digit, such as headers, are skipped.
// A line only counts when its second word equals the account.
std::vector<int64_t> WithdrawalIds(const ServerProcess& server, const std::string& account, bool all) {
  std::vector<std::string> args = {"withdrawals", "list"};
  if (all) args.push_back("--all");
  std::vector<int64_t> ids;
  std::istringstream lines(server.Run(args).out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string id, name;
    words >> id >> name;
    if (name == account && !id.empty() && std::isdigit(static_cast<unsigned char>(id[0])))
      ids.push_back(std::stoll(id));
  }
  return ids;
}

namespace {
std::string Script() { return std::string(QX_SOURCE_DIR) + "/scripts/pg-cluster"; }
}  // namespace

PrivateCluster::PrivateCluster() {
  // mkdtemp rewrites the X's in place, so pattern then holds the created folder's path.
  char pattern[] = "/tmp/qx-pg-state-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  state_ = pattern;
  if (std::system((Script() + " start " + state_ + " >/dev/null").c_str()) != 0)
    throw std::runtime_error("scripts/pg-cluster start failed");
  // The script leaves the connection URL in <state>/url; if that file is missing, url_ stays
  // empty.
  std::ifstream file(state_ + "/url");
  std::getline(file, url_);
}

// Exit status and removal errors are ignored, so the destructor never throws.
PrivateCluster::~PrivateCluster() {
  std::system((Script() + " stop " + state_).c_str());
  std::error_code ignored;
  std::filesystem::remove_all(state_, ignored);
}

std::string PrivateCluster::NewDatabase(const std::string& name) const {
  qx::PgConnection(url_).Exec(("CREATE DATABASE " + name).c_str());
  // Swaps the database after the last '/': "…:5432/postgres" with name "b" gives "…:5432/b".
  return url_.substr(0, url_.rfind('/') + 1) + name;
}

void PrivateCluster::Restart() const {
  if (std::system((Script() + " restart " + state_).c_str()) != 0)
    throw std::runtime_error("scripts/pg-cluster restart failed");
}

}  // namespace qxtest
