// The operator's metrics: a listener of their own whose page Prometheus'
// own text parser (Debian's python3-prometheus-client) reads, counters that
// move with the requests sent, /metrics absent from the public listener,
// and /healthz on it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/server_process.h"

namespace {

using qxtest::HttpAnswer;
using qxtest::ServerProcess;

// GET over a unix socket, the whole answer (the request asks to close).
HttpAnswer GetUnix(const std::string& path, const std::string& target) {
  HttpAnswer answer;
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(s);
    return answer;
  }
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  if (write(s, request.data(), request.size()) != ssize_t(request.size())) {
    close(s);
    return answer;
  }
  std::string all;
  char buffer[4096];
  for (ssize_t n; (n = read(s, buffer, sizeof buffer)) > 0;) all.append(buffer, size_t(n));
  close(s);
  const size_t end = all.find("\r\n\r\n");
  if (all.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return answer;
  answer.status = std::atoi(all.c_str() + 9);
  answer.body = all.substr(end + 4);
  return answer;
}

// Samples as Prometheus' parser reads the page: "name{a=x,b=y}" -> value,
// labels sorted. Fails the test when the parser refuses the page.
std::map<std::string, double> Parse(const std::string& page, const std::string& folder) {
  const std::string file = folder + "/metrics.txt";
  std::ofstream(file) << page;
  static const char* kScript =
      "import sys\n"
      "from prometheus_client.parser import text_string_to_metric_families\n"
      "for family in text_string_to_metric_families(open(sys.argv[1]).read()):\n"
      "    for s in family.samples:\n"
      "        labels = ','.join(k + '=' + v for k, v in sorted(s.labels.items()))\n"
      "        print(s.name + '{' + labels + '} ' + repr(float(s.value)))\n";
  // Debian's own interpreter, which holds the Debian package.
  const std::string command = "/usr/bin/python3 -c \"$QX_PARSE\" '" + file + "' 2>&1";
  setenv("QX_PARSE", kScript, 1);
  std::map<std::string, double> samples;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run python3";
    return samples;
  }
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << "Prometheus' parser refused the page:\n" << out << "\npage:\n" << page;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t space = line.rfind(' ');
    if (space != std::string::npos) samples[line.substr(0, space)] = std::stod(line.substr(space + 1));
  }
  return samples;
}

double Value(const std::map<std::string, double>& samples, const std::string& key) {
  auto found = samples.find(key);
  return found == samples.end() ? 0 : found->second;
}

// Waits, bounded, for the public /healthz to give 200: the first probe of
// the store runs just after the start.
bool Healthy(const ServerProcess& server) {
  for (int i = 0; i < 100; ++i) {
    if (server.Get("/healthz").status == 200) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

struct Listener {
  const char* name;
  bool unix;
};
// Names the case in test lists by its name, not its bytes (a pointer that
// moves from run to run).
void PrintTo(const Listener& listener, std::ostream* out) { *out << listener.name; }

class Metrics : public testing::TestWithParam<Listener> {};

TEST_P(Metrics, ThePageParsesAndItsCountersMoveWithTheRequests) {
  ServerProcess server;
  server.Stop();
  const std::string socketPath = server.folder() + "/metrics.sock";
  server.SetServeArgs({"--metrics-listen", GetParam().unix ? "unix:" + socketPath : "127.0.0.1:0"});
  server.Start();
  int port = 0;
  if (!GetParam().unix) {
    std::smatch found;
    const std::string log = server.Log();
    ASSERT_TRUE(std::regex_search(log, found, std::regex("metrics on http://127\\.0\\.0\\.1:(\\d+)"))) << log;
    port = std::stoi(found[1]);
  }
  auto scrape = [&](const std::string& target = "/metrics") {
    return GetParam().unix ? GetUnix(socketPath, target) : qxtest::Get(port, target);
  };
  ASSERT_TRUE(Healthy(server));

  const HttpAnswer first = scrape();
  ASSERT_EQ(first.status, 200);
  const auto before = Parse(first.body, server.folder());
  ASSERT_FALSE(before.empty());
  EXPECT_GT(Value(before, "qamrotix_latest_draw_issue{}"), 2003000);
  EXPECT_GT(Value(before, "process_resident_memory_bytes{}"), 1e6);
  EXPECT_GT(Value(before, "process_open_fds{}"), 3);

  // A member, then requests of known outcome.
  ASSERT_EQ(server.Get("/payjs/dl.php?lx=qamrotix&" + qxtest::Pair("m1", "pw")).body.substr(0, 2), "cg");
  const std::string draws = "/soft/qamrotix/php/index.php?zh=&mm=1&sc=36";
  for (int i = 0; i < 5; ++i) ASSERT_EQ(server.Get(draws).status, 200);
  for (int i = 0; i < 2; ++i)
    EXPECT_NE(server.Get("/payjs/dl.php?lx=qamrotix&" + qxtest::Pair("m1", "bad")).body.find("密码错误"),
              std::string::npos);
  EXPECT_EQ(server.Get("/metrics").status, 404);  // never on the public listener
  EXPECT_EQ(server.Get("/no/such/page").status, 404);
  EXPECT_EQ(server.Get("/healthz").status, 200);

  const HttpAnswer second = scrape();
  ASSERT_EQ(second.status, 200);
  const auto after = Parse(second.body, server.folder());
  auto moved = [&](const std::string& key) { return Value(after, key) - Value(before, key); };
  const std::string drawsRoute = "qamrotix_http_requests_total{route=/soft/qamrotix/php/index.php,status=200}";
  EXPECT_EQ(moved(drawsRoute), 5);
  EXPECT_EQ(moved("qamrotix_login_refusals_total{reason=wrong_password}"), 2);
  EXPECT_EQ(moved("qamrotix_http_requests_total{route=/payjs/dl.php,status=200}"), 3);
  EXPECT_GE(moved("qamrotix_http_requests_total{route=/healthz,status=200}"), 1);
  // The two 404s: the public /metrics and the unknown page, both routed nowhere
  // (or to the site's catch-all, which answers its own 404).
  double notFound = 0;
  for (const auto& [key, value] : after)
    if (key.starts_with("qamrotix_http_requests_total{") && key.ends_with("status=404}"))
      notFound += value - Value(before, key);
  EXPECT_EQ(notFound, 2);
  // Latency: the draws ran on the network lane, the logins on the blocking one.
  EXPECT_GE(moved("qamrotix_http_request_duration_seconds_count{lane=network}"), 5);
  EXPECT_EQ(moved("qamrotix_http_request_duration_seconds_count{lane=blocking}"), 3);
  EXPECT_EQ(Value(after, "qamrotix_http_request_duration_seconds_bucket{lane=blocking,le=+Inf}"),
            Value(after, "qamrotix_http_request_duration_seconds_count{lane=blocking}"));
  EXPECT_GE(Value(after, "qamrotix_connections_open{}"), 0);

  // The metrics listener answers nothing else.
  EXPECT_EQ(scrape("/").status, 404);
  EXPECT_EQ(scrape(draws).status, 404);
}

INSTANTIATE_TEST_SUITE_P(Listeners, Metrics, testing::Values(Listener{"Tcp", false}, Listener{"Unix", true}),
                         [](const testing::TestParamInfo<Listener>& info) { return std::string(info.param.name); });

// Without --metrics-listen there is no page anywhere, and /healthz still answers.
TEST(MetricsOff, NoPageWithoutTheListener) {
  ServerProcess server;
  EXPECT_EQ(server.Get("/metrics").status, 404);
  EXPECT_TRUE(Healthy(server));
  EXPECT_EQ(server.Log().find("metrics on"), std::string::npos);
}

}  // namespace
