// Raw bytes from the network up to the handlers: the request parser with the
// server's own limits, the method check, then the service over an in-memory
// database holding the bundled history. Pipelined requests are read one
// after another as on a kept-alive connection. Every request gets an answer
// with a body, and its log line never shows a credential.
#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>

#include <memory>

#include "server/cli/server_app.h"
#include "server/http/http_server.h"
#include "server/store/store.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

namespace http = boost::beast::http;

struct World {
  std::unique_ptr<qx::Store> store;
  std::unique_ptr<qx::ServerApp> app;
};

World& TheWorld() {
  static World* world = [] {
    FUZZ_CHECK(qx::InitCrypto());
    auto* w = new World;
    w->store = qx::OpenSqliteStore(":memory:");
    qx::SeedDraws(*w->store, 36);
    w->app = std::make_unique<qx::ServerApp>(*w->store, qx::ServiceOptions{});
    return w;
  }();
  return *world;
}

bool IsCredentialKey(const std::string& key) { return key == "zh" || key == "mm" || key == "yqzh" || key == "txzh"; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheWorld();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  qx::Dispatcher& service = TheWorld().app->dispatcher;
  const char* bytes = reinterpret_cast<const char*>(data);
  size_t offset = 0;
  for (int requests = 0; offset < size && requests < 8; ++requests) {
    http::request_parser<http::empty_body> parser;
    parser.header_limit(qx::kRequestHeaderLimit);
    parser.body_limit(qx::kDefaultFormLimit);
    boost::beast::error_code ec;
    while (offset < size && !parser.is_done()) {
      size_t used = parser.put(boost::asio::buffer(bytes + offset, size - offset), ec);
      offset += used;
      if (ec == http::error::need_more) {
        ec = {};
        if (used == 0) break;
      } else if (ec) {
        break;
      }
    }
    if (!ec && !parser.is_done()) parser.put_eof(ec);
    if (ec || !parser.is_done()) return 0;  // the server answers 400 and closes
    const auto& request = parser.get();
    if (request.method() != http::verb::get && request.method() != http::verb::head) return 0;  // 405
    const std::string_view target(request.target().data(), request.target().size());
    const auto cookie = request[http::field::cookie];
    qx::HttpRequest call{target, std::string_view(cookie.data(), cookie.size()), "127.0.0.1", false, {}, {}};
    (void)service.LaneOf(target);
    const qx::HttpResponse answer = service.Handle(call);
    FUZZ_CHECK(answer.body != nullptr);
    // 503 stands for a failing store; an in-memory one does not fail, so a 503
    // here is an exception that the handler let escape.
    FUZZ_CHECK(answer.status == 200 || answer.status == 404 || answer.status == 429);
    const std::string logged = qx::Service::LoggedTarget(target.substr(0, 512));
    const size_t q = logged.find('?');
    if (q != std::string::npos) {
      for (const auto& [key, value] : qx::ParseQuery(std::string_view(logged).substr(q + 1)))
        if (IsCredentialKey(key)) FUZZ_CHECK(value == "-");
    }
    if (!request.keep_alive()) break;
  }
  return 0;
}
