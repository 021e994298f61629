/*
 * Runs the operator commands. RunCommand finds the command name in kCommands, answers --help from
 * that table, starts libsodium, then hands ParseArgs the options that command takes as values and
 * as flags, and passes the parsed Args to the command's function. Most commands open the store
 * through OpenDatabase, which also seeds the bundled draw history. A CommandError becomes exit
 * code 2 with the command's synopsis; any other exception becomes exit code 1 with its message.
 */
#include "server/commands.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "net/text.h"
#include "server/accounts.h"
#include "server/http_server.h"
#include "server/log.h"
#include "server/migrate.h"
#include "server/service.h"
#include "server/site/ticket_check.h"

namespace qx {

namespace {

// A relative path, so the file sits in the working folder.
const char* kDefaultDb = "qamrotix.db";

// One row per command. FindCommand matches name, the overview and usage errors print synopsis, and
// help is printed for --help.
struct Usage {
  const char* name;
  const char* synopsis;
  const char* help;
};

// The order of this table is the order of the overview. A name listed here but not dispatched in
// RunCommand reaches the final return 2.
const Usage kCommands[] = {
    {"serve",
     "serve [--listen HOST:PORT] [--db FILE|URL] [--threads N] [--site URL] [--member-months N]\n"
     "                        [--cookie-domain DOMAIN] [--trusted-proxy ADDRESS] [--downloads DIR] [--quiet]",
     "Runs the web server until SIGINT or SIGTERM. Defaults: --listen 127.0.0.1:8080, --db qamrotix.db,\n"
     "one thread per core, --site http://HOST:PORT (the download address of the default notice),\n"
     "--member-months 120 (library depth of new members). --quiet drops the request log.\n"
     "--db postgresql://USER@HOST:PORT/NAME shares one PostgreSQL database among several servers.\n"
     "--cookie-domain example.com sets the session cookie for every host under that domain, so a\n"
     "member moved to another host of the deployment keeps the session. --trusted-proxy 127.0.0.1\n"
     "takes the client address from the X-Real-IP header of requests coming from that address\n"
     "(nginx in front), so login limits count per client.\n"
     "--downloads DIR: the folder whose files are served under /soft/qamrotix/ (default: the folder\n"
     "\"downloads\" beside the SQLite file, or in the working folder with PostgreSQL).\n"
     "A new database is created and filled with the bundled draw history."},
    {"import-draws", "import-draws [--db FILE] CSV",
     "Adds the draws of CSV (issue,date,red1..red6,blue; a header line is allowed). Every row is\n"
     "checked (reds distinct 1..33, blue 1..16, issue and date after the previous one); a bad row\n"
     "is reported with its line and reason and nothing of the file is stored."},
    {"add-draw", "add-draw [--db FILE] ISSUE DATE R1 R2 R3 R4 R5 R6 BLUE",
     "Adds one draw after the latest, e.g. add-draw 2026097 2026-08-23 3 9 14 22 27 32 1."},
    {"set-notice", "set-notice [--db FILE] TEXT | --default",
     "Replaces the version announcement. It must hold \"v\" and the version (e.g. v4.3) and the\n"
     "download address starting http:// and ending before a \"。\". --default restores the built-in one."},
    {"set-discovery", "set-discovery [--db FILE] HOST | --unset",
     "Makes the discovery answer name HOST (host[:port], no scheme), so clients use http://HOST.\n"
     "--unset lets clients keep their own address."},
    {"set-rebate-share", "set-rebate-share [--db FILE] SHARE",
     "Sets the share (0 to 1, default 0.2) of a member's payment credited to the inviter: credit uses it\n"
     "unless given --share, and the rebates page (/news/80.html) states it."},
    {"credit", "credit [--db FILE] [--share F] ACCOUNT AMOUNT",
     "Records a payment of AMOUNT yuan by member ACCOUNT and credits the member's inviter the share F\n"
     "of it (default: the share of set-rebate-share, else 0.2) as a rebate, in one transaction."},
    {"withdrawals", "withdrawals [--db FILE] list [--all] | pay ID | reject ID",
     "Lists pending withdrawals (--all: every one), marks one paid (to the total withdrawn), or\n"
     "rejects it (the amount goes back to the balance)."},
    {"backtest", "backtest [--db FILE] [--months N] [--from ISSUE] [--to ISSUE]",
     "Recomputes the featured pick of every draw in the range from the N months before it\n"
     "(default 36; range default: the last 300 draws) and compares the hits with the random\n"
     "baseline (1.09 red hits and a 1/16 blue hit per pick); also reports the recorded picks."},
    {"check-ticket", "check-ticket [--db FILE] [--issue ISSUE] TICKET...",
     "Checks each TICKET (one bet, a 复式 or a 胆拖 in the site's forms, e.g. \"01 02 03 04 05 06+07\",\n"
     "\"01 02 03 04 05 06 07+01 02\", \"胆 01 02 拖 03 04 05 06 07+08\") against the draw of ISSUE (default\n"
     "the latest): the bets, their cost and the winning bets per tier with the fixed prizes. A malformed\n"
     "ticket is reported with its number and reason, and the exit code is then 1."},
    {"stats", "stats [--db FILE]", "Prints program starts per version and day, members and money totals."},
    {"migrate", "migrate --from FILE.db --to postgresql://USER@HOST:PORT/NAME",
     "Copies everything of a SQLite database (draws, members and their password hashes, invites,\n"
     "payments, rebates, balances, withdrawals, sessions, settings, recorded picks, start counts)\n"
     "into an empty PostgreSQL database in one transaction. Refuses a target that holds any row.\n"
     "Stop the server on the file first; afterwards `stats` on both gives the same figures."},
};

// Returns the first entry with an exactly matching name. An unknown name gives nullptr, which
// RunCommand turns into exit code 2.
const Usage* FindCommand(const std::string& name) {
  for (const Usage& usage : kCommands)
    if (name == usage.name) return &usage;
  return nullptr;
}

void PrintOverview(FILE* out) {
  std::fprintf(out, "qamrotix-server: the maker's web server of Qalmor双色球荐号器 and its operator commands.\n\nUsage:\n");
  for (const Usage& usage : kCommands) std::fprintf(out, "  qamrotix-server %s\n", usage.synopsis);
  std::fprintf(out,
               "\nEvery command accepts --help. --db takes a SQLite file (default %s in the working folder)\n"
               "or a PostgreSQL URL postgresql://USER@HOST:PORT/NAME shared by several servers.\n",
               kDefaultDb);
}

// Means the command was used wrongly. RunCommand prints it with the synopsis and exits with 2.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Options of the form --name VALUE or --flag, and the positional arguments.
struct Args {
  // Maps each option name, without its dashes, to its value. A repeated option keeps the last
  // value. A flag is stored with an empty value, so Has finds it.
  std::map<std::string, std::string> options;
  std::vector<std::string> positional;
  bool Has(const std::string& name) const { return options.count(name) > 0; }
  // The fallback is returned only when the option is absent. A flag present with an empty value
  // returns "".
  std::string Get(const std::string& name, const std::string& fallback) const {
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
  }
};

// Starts at argv[2], past the program and command names. "--" makes every later argument
// positional. "--name=value" gives the value inline; a flag written with "=" is refused. "-x" is
// refused, but "-5" and a lone "-" stay positional.
Args ParseArgs(int argc, char** argv, const std::vector<std::string>& valued, const std::vector<std::string>& flags) {
  Args args;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") {
      for (++i; i < argc; ++i) args.positional.push_back(argv[i]);
      break;
    }
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      std::string name = arg.substr(2);
      std::string value;
      size_t eq = name.find('=');
      bool inlineValue = eq != std::string::npos;
      if (inlineValue) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
      }
      if (std::find(valued.begin(), valued.end(), name) != valued.end()) {
        if (!inlineValue) {
          // A valued option as the last argument, with no inline value, has nothing to read.
          if (i + 1 >= argc) throw CommandError("--" + name + " needs a value");
          value = argv[++i];
        }
        args.options[name] = value;
      } else if (std::find(flags.begin(), flags.end(), name) != flags.end() && !inlineValue) {
        args.options[name] = "";
      } else {
        // Also reached by a flag written with "=value", because only valued options may carry one.
        throw CommandError("unknown option --" + name);
      }
    } else if (arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1]))) {
      throw CommandError("unknown option " + arg);
    } else {
      args.positional.push_back(arg);
    }
  }
  return args;
}

// stol must use the whole text and the value must lie in [low, high]. ToNumber("70000", "the
// port", 0, 65535) throws "the port must be a whole number from 0 to 65535, got "70000"". Trailing
// junk and overflow end in the same message.
int ToNumber(const std::string& text, const std::string& what, int low, int high) {
  try {
    size_t used = 0;
    long value = std::stol(text, &used);
    if (used == text.size() && value >= low && value <= high) return int(value);
  } catch (const std::exception&) {
  }
  throw CommandError(what + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                     ", got \"" + text + "\"");
}

// A path opens SQLite, a postgresql:// URL the shared PostgreSQL database;
// `connections` bounds the latter's pool.
std::unique_ptr<Store> OpenDatabase(const Args& args, int connections = 2) {
  std::string path = args.Get("db", kDefaultDb);
  auto store = OpenStore(path, connections);
  // A message goes to stderr only when draws were actually added.
  size_t seeded = SeedDraws(*store, 36);
  if (seeded > 0) std::fprintf(stderr, "%s: seeded %zu draws of the bundled history\n", ShownDatabase(path).c_str(), seeded);
  return store;
}

// Letters, digits, "-" and "." in labels of 1 to 63 characters.
bool IsHostName(const std::string& name) {
  // 253 is the limit on the whole name.
  if (name.empty() || name.size() > 253) return false;
  size_t label = 0;
  for (char c : name) {
    if (c == '.') {
      // A dot with no label before it fails. This rejects a leading dot and "..".
      if (label == 0) return false;
      label = 0;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
      if (++label > 63) return false;
    } else {
      return false;
    }
  }
  // A trailing dot leaves an empty last label, so "example.com." is refused.
  return label > 0;
}

// The count must match exactly. Extra and missing arguments get the same message.
void ExpectPositional(const Args& args, size_t count) {
  if (args.positional.size() != count)
    throw CommandError("expected " + std::to_string(count) + " argument(s), got " + std::to_string(args.positional.size()));
}

// rfind finds the last colon, so "[::1]:8080" splits into "[::1]" and "8080", and the brackets are
// then stripped to "::1". Port 0 is accepted.
int Serve(const Args& args) {
  ExpectPositional(args, 0);
  ServeOptions serve;
  ServiceOptions service;
  std::string listen = args.Get("listen", "127.0.0.1:8080");
  size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0) throw CommandError("--listen must be HOST:PORT, got \"" + listen + "\"");
  serve.host = listen.substr(0, colon);
  if (serve.host.size() > 2 && serve.host.front() == '[' && serve.host.back() == ']')
    serve.host = serve.host.substr(1, serve.host.size() - 2);
  serve.port = static_cast<unsigned short>(ToNumber(listen.substr(colon + 1), "the port", 0, 65535));
  // 0 means one thread per core, which is worked out below.
  serve.threads = ToNumber(args.Get("threads", "0"), "--threads", 0, 256);
  // The default is the --listen text as typed. When --site is absent, onListening later replaces
  // it with the address actually bound.
  service.siteUrl = args.Get("site", "http://" + listen);
  service.memberMonths = ToNumber(args.Get("member-months", "120"), "--member-months", 1, 1200);
  // The downloads folder sits beside an SQLite file, or in the working
  // folder when the database is a PostgreSQL URL.
  const std::string db = args.Get("db", kDefaultDb);
  // Only these two URL prefixes count as PostgreSQL. Anything else is taken as a SQLite path.
  const bool url = db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
  // With the default "qamrotix.db", absolute() gives the working folder plus that name. Its parent
  // plus "downloads" is then the working folder's downloads folder.
  service.downloadsFolder = args.Get(
      "downloads", (std::filesystem::absolute(url ? "." : db).parent_path() / "downloads").lexically_normal().string());
  service.cookieDomain = args.Get("cookie-domain", "");
  if (args.Has("cookie-domain") && !IsHostName(service.cookieDomain))
    throw CommandError("--cookie-domain must be a domain name such as example.com, got \"" + service.cookieDomain + "\"");
  serve.trustedProxy = args.Get("trusted-proxy", "");
  if (args.Has("trusted-proxy")) {
    boost::system::error_code ec;
    // Only a single address is accepted. It is kept in the form boost prints it, so later
    // comparisons see one spelling.
    auto address = boost::asio::ip::make_address(serve.trustedProxy, ec);
    if (ec) throw CommandError("--trusted-proxy must be an IP address, got \"" + serve.trustedProxy + "\"");
    serve.trustedProxy = address.to_string();
  }
  // Only set when given; otherwise ServeOptions keeps its own refresh interval.
  if (args.Has("test-refresh-seconds"))
    serve.refreshSeconds = ToNumber(args.Get("test-refresh-seconds", "2"), "--test-refresh-seconds", 1, 3600);

  // One connection per thread that may wait on the database (the blocking
  // pool is as large as the thread count, at least 2) and one for the reload.
  const int threads = serve.threads > 0 ? serve.threads : int(std::max(1u, std::thread::hardware_concurrency()));
  // Eight threads give max(2, 8) + 1 = 9 connections. One thread still gets 2 + 1 = 3.
  auto store = OpenDatabase(args, std::max(2, threads) + 1);
  Service handler(*store, service);
  // handler is captured by reference. It outlives the server, which has returned by the time Serve
  // ends.
  if (!args.Has("site")) serve.onListening = [&handler](const std::string& url) { handler.SetSiteUrl(url); };
  int code;
  {
    // The log's scope closes before "stopped" is printed, so the log is written out first.
    RequestLog log(!args.Has("quiet"));  // written out when it goes
    code = qx::Serve(handler, log, serve);
  }
  if (code == 0) std::fprintf(stderr, "stopped\n");
  return code;
}

// Reads the whole file, then parses it before opening the store. A parse error or an out-of-order
// first row stores nothing.
int ImportDraws(const Args& args) {
  ExpectPositional(args, 1);
  std::ifstream file(args.positional[0], std::ios::binary);
  if (!file) throw CommandError("cannot read " + args.positional[0]);
  std::stringstream content;
  content << file.rdbuf();
  std::optional<CsvError> error;
  std::vector<Draw> draws = ParseDrawsCsv(content.str(), error);
  auto store = OpenDatabase(args);
  std::vector<Draw> stored = store->LoadDraws();
  if (!error && !draws.empty() && !stored.empty()) {
    // Only the first new row is checked against the last stored draw. ParseDrawsCsv's result is
    // relied on for the order inside the file.
    std::string reason = CheckOrder(stored.back(), draws.front());
    if (!reason.empty()) {
      // Find the line of the first row for the message.
      std::string text = content.str();
      // Counts the newlines before the first appearance of the issue's digits. When the issue sits
      // on the third line, two newlines come before it and line is 3.
      int line = 1;
      std::string key = std::to_string(draws.front().issue);
      size_t at = text.find(key);
      for (size_t i = 0; i < at && i < text.size(); ++i) line += text[i] == '\n';
      error = CsvError{line, key, reason};
    }
  }
  if (error) {
    std::fprintf(stderr, "error: %s line %d: %s\n  %s\nnothing was imported\n", args.positional[0].c_str(), error->line,
                 error->reason.c_str(), error->text.c_str());
    return 1;
  }
  // The new draws are added to the list in memory too, so RecordNextPick sees the updated history
  // without a reload.
  store->AddDraws(draws);
  stored.insert(stored.end(), draws.begin(), draws.end());
  RecordNextPick(*store, stored, 36);
  std::printf("imported %zu draws; latest is now %d\n", draws.size(), stored.empty() ? 0 : stored.back().issue);
  return 0;
}

// The nine arguments are joined with commas into one CSV row, so ParseDrawLine checks it like an
// import line. "add-draw 2026097 2026-08-23 3 9 14 22 27 32 1" becomes
// "2026097,2026-08-23,3,9,14,22,27,32,1".
int AddDraw(const Args& args) {
  ExpectPositional(args, 9);
  std::string line;
  for (size_t i = 0; i < 9; ++i) line += (i ? "," : "") + args.positional[i];
  std::string reason;
  auto draw = ParseDrawLine(line, reason);
  auto store = OpenDatabase(args);
  std::vector<Draw> stored = store->LoadDraws();
  // A row that did not parse keeps the parser's reason. Otherwise reason is empty unless the order
  // check fails.
  if (draw && !stored.empty()) reason = CheckOrder(stored.back(), *draw);
  if (!draw || !reason.empty()) {
    std::fprintf(stderr, "error: %s\n  %s\nnothing was added\n", reason.c_str(), line.c_str());
    return 1;
  }
  store->AddDraws({*draw});
  stored.push_back(*draw);
  RecordNextPick(*store, stored, 36);
  std::printf("added draw %d of %s: %s\n", draw->issue, draw->date.c_str(), DigitsOf(*draw).c_str());
  return 0;
}

// --default removes the setting. Otherwise the text is checked, the version clients will read is
// reported, and the text is stored.
int SetNotice(const Args& args) {
  auto store = OpenDatabase(args);
  if (args.Has("default")) {
    ExpectPositional(args, 0);
    store->SetSetting("notice", std::nullopt);
    std::printf("the notice is the built-in one again\n");
    return 0;
  }
  ExpectPositional(args, 1);
  const std::string& text = args.positional[0];
  if (!IsValidUtf8(text) || text.empty() || text.size() > 4000) throw CommandError("the notice must be UTF-8 text of 1 to 4000 bytes");
  // Clients take the three characters after the first "v" or "V" anywhere in
  // the notice as the announced version; say what they will read.
  const size_t v = text.find_first_of("vV");
  const std::string version = v == std::string::npos ? "" : text.substr(v + 1, 3);
  // This is the global ToNumber, not the ranged one in this namespace. The version text goes to it
  // as it is.
  if (::ToNumber(version) <= 0)
    std::fprintf(stderr,
                 "warning: clients read the version of this notice as \"%s\", which is no version; "
                 "put \"v\" and the version (v4.3) before any other \"v\"\n",
                 version.c_str());
  store->SetSetting("notice", text);
  std::printf("notice set; clients read version \"%s\" (running servers pick it up within seconds)\n",
              version.c_str());
  return 0;
}

// --unset removes the setting. Otherwise HOST is checked against a set of characters and stored as
// typed.
int SetDiscovery(const Args& args) {
  auto store = OpenDatabase(args);
  if (args.Has("unset")) {
    ExpectPositional(args, 0);
    store->SetSetting("discovery", std::nullopt);
    std::printf("discovery unset: clients keep their own address\n");
    return 0;
  }
  ExpectPositional(args, 1);
  const std::string& host = args.positional[0];
  bool sound = !host.empty() && host.size() <= 253;
  for (char c : host)
    sound = sound && (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']');
  if (!sound) throw CommandError("HOST must be a host name or address with an optional :port, got \"" + host + "\"");
  store->SetSetting("discovery", host);
  std::printf("discovery set: clients will use http://%s\n", host.c_str());
  return 0;
}

// A rebate share of 0 to 1 as typed, read with a "." whatever the
// operator's locale says; nullopt for anything else.
std::optional<double> ParseShare(const std::string& text) {
  // from_chars always reads "." as the decimal point, whatever the locale. "0.25" passes. "1.5",
  // "0,25" and "0.2x" fail.
  double share = -1;
  const char* const end = text.data() + text.size();
  const auto [used, error] = std::from_chars(text.data(), end, share);
  // The negated range test also refuses NaN, for which both comparisons are false.
  if (error != std::errc() || used != end || !(share >= 0 && share <= 1)) return std::nullopt;
  return share;
}

int Credit(const Args& args) {
  ExpectPositional(args, 2);
  // Parsing the "0.2" fallback succeeds, so only a bad --share reaches the throw below.
  std::optional<double> share = ParseShare(args.Get("share", "0.2"));
  if (!share) throw CommandError("--share must be a number from 0 to 1");
  auto cents = ParseYuan(args.positional[1]);
  if (!cents || *cents <= 0) throw CommandError("AMOUNT must be a positive amount in yuan with at most two decimals");
  auto store = OpenDatabase(args);
  // Without --share, the share the site states (set-rebate-share).
  if (!args.Has("share"))
    if (auto configured = store->Setting("rebate_share")) share = ParseShare(*configured).value_or(*share);
  // Returns nothing when the account is not a member. The result's inviterAccount decides which of
  // the two messages follows.
  auto result = store->Credit(args.positional[0], *cents, *share);
  if (!result) throw CommandError("no member " + args.positional[0]);
  std::printf("payment %lld of %s yuan by %s recorded", static_cast<long long>(result->paymentId),
              YuanText(*cents).c_str(), args.positional[0].c_str());
  if (result->inviterAccount)
    std::printf("; rebate %s yuan to %s\n", YuanText(result->rebateCents).c_str(), result->inviterAccount->c_str());
  else
    std::printf("; no inviter, no rebate\n");
  return 0;
}

int SetRebateShare(const Args& args) {
  ExpectPositional(args, 1);
  // The share is checked before the store is opened. The typed text is what gets stored.
  if (!ParseShare(args.positional[0])) throw CommandError("SHARE must be a number from 0 to 1, got \"" + args.positional[0] + "\"");
  auto store = OpenDatabase(args);
  store->SetSetting("rebate_share", args.positional[0]);
  std::printf("rebate share set to %s: credit uses it unless given --share, and the rebates page states it\n",
              args.positional[0].c_str());
  return 0;
}

int Withdrawals(const Args& args) {
  // Checked before any ExpectPositional, so a bare "withdrawals" gets a message that names the
  // actions.
  if (args.positional.empty()) throw CommandError("expected list, pay ID or reject ID");
  const std::string& action = args.positional[0];
  auto store = OpenDatabase(args);
  if (action == "list") {
    ExpectPositional(args, 1);
    // The argument is true when only pending withdrawals are wanted, which is the negation of
    // --all.
    auto list = store->Withdrawals(!args.Has("all"));
    std::printf("%-6s %-10s %-12s %-9s %-20s %s\n", "id", "account", "amount", "status", "requested", "payee");
    for (const Withdrawal& w : list)
      std::printf("%-6lld %-10s %-12s %-9s %-20s %s\n", static_cast<long long>(w.id), w.account.c_str(),
                  YuanText(w.cents).c_str(), w.status.c_str(), w.created.c_str(), w.payee.c_str());
    if (list.empty()) std::printf("(none)\n");
    return 0;
  }
  if (action == "pay" || action == "reject") {
    ExpectPositional(args, 2);
    int id = ToNumber(args.positional[1], "ID", 1, 2147483647);
    // Ends in a CommandError when the ID is not a pending withdrawal.
    if (!store->DecideWithdrawal(id, action == "pay")) throw CommandError("no pending withdrawal " + args.positional[1]);
    std::printf("withdrawal %d %s\n", id, action == "pay" ? "paid" : "rejected; the amount is back in the balance");
    return 0;
  }
  throw CommandError("unknown action " + action + "; expected list, pay or reject");
}

int RunBacktest(const Args& args) {
  ExpectPositional(args, 0);
  // The months of history behind each recomputed pick, 36 by default.
  int months = ToNumber(args.Get("months", "36"), "--months", 1, 1200);
  auto store = OpenDatabase(args);
  std::vector<Draw> draws = store->LoadDraws();
  if (draws.size() < 2) throw CommandError("need at least two draws");
  // Returns the first draw whose issue is at least the one wanted, or the last index when none is.
  // An empty option gives the fallback.
  auto indexOf = [&](const std::string& issue, size_t fallback) {
    if (issue.empty()) return fallback;
    int wanted = ToNumber(issue, "ISSUE", 1000000, 9999999);
    for (size_t i = 0; i < draws.size(); ++i)
      if (draws[i].issue >= wanted) return i;
    return draws.size() - 1;
  };
  // By default the range covers the last 300 draws. With 300 or fewer it starts at index 1.
  size_t first = indexOf(args.Get("from", ""), draws.size() > 300 ? draws.size() - 300 : 1);
  size_t last = indexOf(args.Get("to", ""), draws.size() - 1);
  // An absent --to issue lands on the next higher draw, so this steps back one. With draws 2026095
  // and 2026097, --to 2026096 ends the range at 2026095.
  if (args.Has("to") && draws[last].issue > ToNumber(args.Get("to", ""), "ISSUE", 1000000, 9999999) && last > 0) --last;
  // Index 0 is never tested.
  first = std::max<size_t>(first, 1);
  if (first > last) throw CommandError("empty range");
  BacktestResult result = Backtest(draws, first, last, months);
  std::printf("featured picks recomputed from the %d months before each draw, issues %d..%d\n", months,
              draws[first].issue, draws[last].issue);
  std::printf("  picks             %d\n", result.picks);
  std::printf("  red hits per pick %.3f   (random: 6*6/33 = 1.091)\n", double(result.redHits) / result.picks);
  std::printf("  blue hit rate     %.4f  (random: 1/16 = 0.0625)\n", double(result.blueHits) / result.picks);
  std::printf("  picks by red hits ");
  for (int k = 0; k <= 6; ++k) std::printf(" %d:%d", k, result.redHitCounts[k]);
  std::printf("\n");
  // A 95%% band around the random mean, so a reader can tell noise from skill.
  HitBand band = RedHitBand(result.picks);
  std::printf("  random 95%% band for red hits per pick: %.3f .. %.3f\n", band.low, band.high);

  // Points into draws, which is not resized after this, so the pointers stay valid.
  std::map<int, const Draw*> byIssue;
  for (const Draw& d : draws) byIssue[d.issue] = &d;
  int picks = 0, red = 0, blue = 0;
  for (const auto& [issue, pick] : store->RecordedPicks()) {
    auto it = byIssue.find(issue);
    // Recorded picks with no stored draw, or outside the tested issues, are skipped.
    if (it == byIssue.end() || issue < draws[first].issue || issue > draws[last].issue) continue;
    ++picks;
    red += RedHits(pick, *it->second);
    blue += pick.blue == it->second->blue;
  }
  if (picks > 0)
    std::printf("recorded picks issued before their draw: %d, red hits per pick %.3f, blue hit rate %.4f\n", picks,
                double(red) / picks, double(blue) / picks);
  else
    std::printf("recorded picks issued before their draw: none in this range yet\n");
  std::printf("draws are random; no pick beats the baseline for long.\n");
  return 0;
}

// Checks against the latest draw unless --issue names one that must be stored exactly.
int CheckTicket(const Args& args) {
  if (args.positional.empty()) throw CommandError("expected at least one TICKET");
  auto store = OpenDatabase(args);
  std::vector<Draw> draws = store->LoadDraws();
  if (draws.empty()) throw CommandError("no draws in the database");
  const Draw* draw = &draws.back();
  if (args.Has("issue")) {
    int issue = ToNumber(args.Get("issue", ""), "ISSUE", 1000000, 9999999);
    auto it = std::find_if(draws.begin(), draws.end(), [issue](const Draw& d) { return d.issue == issue; });
    if (it == draws.end()) throw CommandError("no draw " + args.Get("issue", "") + " in the database");
    draw = &*it;
  }
  std::string text;
  for (const std::string& ticket : args.positional) {
    // The tickets are joined one per line, so a line break inside an argument would split it into
    // two tickets.
    if (ticket.find_first_of("\r\n") != std::string::npos) throw CommandError("a TICKET is one line");
    text += ticket + "\n";
  }
  site::TicketCheck check = site::CheckTickets(text, *draw);
  std::printf("draw %d of %s: %s\n", draw->issue, draw->date.c_str(), site::DrawText(*draw).c_str());
  // A general error or any bad ticket line makes the exit code 1. The good lines are still
  // printed.
  bool malformed = !check.error.empty();
  if (malformed) std::fprintf(stderr, "error: %s\n", check.error.c_str());
  for (const site::TicketLine& line : check.lines) {
    if (!line.ticket) {
      std::fprintf(stderr, "error: ticket %d \"%s\": %s\n", line.lineNumber, line.text.c_str(), line.error.c_str());
      malformed = true;
      continue;
    }
    std::printf("ticket %d: %s  %s  %lld bet(s), %lld yuan:", line.lineNumber, ssq::FormatTicket(*line.ticket).c_str(),
                std::string(ssq::KindName(ssq::KindOf(*line.ticket))).c_str(), line.bets, line.bets * ssq::kYuanPerBet);
    if (line.wins.WinningBets() == 0) std::printf(" no prize");
    for (int tier = 1; tier <= 6; ++tier)
      if (line.wins.bets[tier] > 0) std::printf(" %s %lld", std::string(ssq::TierName(tier)).c_str(), line.wins.bets[tier]);
    std::printf("\n");
  }
  std::printf("total: %lld bet(s), %lld yuan; winning bets %lld; fixed prizes %lld yuan\n", check.bets, check.CostYuan(),
              check.wins.WinningBets(), check.wins.FixedPrizeYuan());
  for (int tier = 1; tier <= 6; ++tier) {
    // A tier with no fixed prize is printed as floating, with no amount.
    auto prize = ssq::FixedPrizeYuan(tier);
    std::printf("  %s %lld", std::string(ssq::TierName(tier)).c_str(), check.wins.bets[tier]);
    if (prize)
      std::printf(" x %lld = %lld yuan\n", *prize, *prize * check.wins.bets[tier]);
    else
      std::printf(" (浮动: floating prize)\n");
  }
  return malformed ? 1 : 0;
}

int Migrate(const Args& args) {
  ExpectPositional(args, 0);
  if (!args.Has("from") || !args.Has("to")) throw CommandError("--from and --to are both needed");
  // Does not go through OpenDatabase, so the source is not seeded before it is copied.
  MigrationReport report = MigrateSqliteToPostgres(args.Get("from", ""), args.Get("to", ""));
  int64_t rows = 0;
  // Adds up the rows of all tables for the final line.
  for (const auto& [table, count] : report.tables) {
    std::printf("  %-12s %lld rows\n", table.c_str(), static_cast<long long>(count));
    rows += count;
  }
  std::printf("copied %lld rows of %zu tables to %s\n", static_cast<long long>(rows), report.tables.size(),
              ShownDatabase(args.Get("to", "")).c_str());
  return 0;
}

int Stats(const Args& args) {
  ExpectPositional(args, 0);
  auto store = OpenDatabase(args);
  auto counts = store->StartCounts();
  std::printf("program starts per version and day:\n");
  for (const StartCount& c : counts)
    std::printf("  %-12s %-10s %lld\n", c.day.c_str(), c.version.c_str(), static_cast<long long>(c.count));
  if (counts.empty()) std::printf("  (none)\n");
  StoreTotals t = store->Totals();
  // Gives the latest issue and the number of stored draws, in that order.
  auto [latest, draws] = store->DrawsVersion();
  std::printf("draws: %lld, latest issue %d\n", static_cast<long long>(draws), latest);
  std::printf("members: %lld (%lld with an inviter)\n", static_cast<long long>(t.members),
              static_cast<long long>(t.invitedMembers));
  std::printf("payments: %s yuan; rebates: %s yuan\n", YuanText(t.paymentsCents).c_str(), YuanText(t.rebatesCents).c_str());
  std::printf("balances: %s yuan; pending withdrawals: %s yuan; paid out: %s yuan\n", YuanText(t.balanceCents).c_str(),
              YuanText(t.pendingCents).c_str(), YuanText(t.withdrawnCents).c_str());
  return 0;
}

}  // namespace

// No command gives the overview on stdout and exit code 2. A help word gives it with exit code 0,
// and an unknown name gives it on stderr with 2. A --help or -h anywhere after the name shows that
// command's help, even in place of an option's value.
int RunCommand(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
      std::strcmp(argv[1], "help") == 0) {
    PrintOverview(stdout);
    return argc < 2 ? 2 : 0;
  }
  std::string name = argv[1];
  const Usage* usage = FindCommand(name);
  if (!usage) {
    std::fprintf(stderr, "error: unknown command %s\n\n", name.c_str());
    PrintOverview(stderr);
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("Usage: qamrotix-server %s\n\n%s\n", usage->synopsis, usage->help);
      return 0;
    }
  }
  // Runs before any command, so a failed libsodium start ends every command with exit code 1.
  if (!InitCrypto()) {
    std::fprintf(stderr, "error: libsodium failed to start\n");
    return 1;
  }
  try {
    const std::vector<std::string> none;
    if (name == "serve")
      return Serve(ParseArgs(argc, argv,
                             {"db", "listen", "threads", "site", "member-months", "cookie-domain", "trusted-proxy",
                              "downloads", "test-refresh-seconds"},
                             {"quiet"}));
    if (name == "import-draws") return ImportDraws(ParseArgs(argc, argv, {"db"}, none));
    if (name == "add-draw") return AddDraw(ParseArgs(argc, argv, {"db"}, none));
    if (name == "set-notice") return SetNotice(ParseArgs(argc, argv, {"db"}, {"default"}));
    if (name == "set-discovery") return SetDiscovery(ParseArgs(argc, argv, {"db"}, {"unset"}));
    if (name == "credit") return Credit(ParseArgs(argc, argv, {"db", "share"}, none));
    if (name == "set-rebate-share") return SetRebateShare(ParseArgs(argc, argv, {"db"}, none));
    if (name == "withdrawals") return Withdrawals(ParseArgs(argc, argv, {"db"}, {"all"}));
    if (name == "backtest") return RunBacktest(ParseArgs(argc, argv, {"db", "months", "from", "to"}, none));
    if (name == "stats") return Stats(ParseArgs(argc, argv, {"db"}, none));
    if (name == "check-ticket") return CheckTicket(ParseArgs(argc, argv, {"db", "issue"}, none));
    if (name == "migrate") return Migrate(ParseArgs(argc, argv, {"from", "to"}, none));
  } catch (const CommandError& e) {
    std::fprintf(stderr, "error: %s\nUsage: qamrotix-server %s\n", e.what(), usage->synopsis);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  // Reached only by a name listed in kCommands that has no branch above.
  return 2;
}

}  // namespace qx
