// The listener of the operator's monitoring: GET /metrics gives the
// registry's page (metrics.h) and every other request 404. It listens apart
// from the public listener, which never answers /metrics, so the page can be
// kept to the machine or the monitoring network.
#pragma once

#include <boost/asio/io_context.hpp>

#include <memory>
#include <string>

namespace qx {

class MetricsServer {
 public:
  // address: "HOST:PORT" ("[::1]:9100"; port 0 takes a free one) or
  // "unix:PATH", whose file gets unixMode. Binds at once; throws
  // std::runtime_error saying why it cannot.
  MetricsServer(boost::asio::io_context& context, const std::string& address, unsigned unixMode);
  ~MetricsServer();  // removes a unix socket's file
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

  // "http://127.0.0.1:9100" or "unix:/run/qamrotix/metrics.sock".
  const std::string& shown() const;
  void Start();
  void Stop();  // closes the listener; connections end with their requests

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qx
