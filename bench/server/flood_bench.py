#!/usr/bin/env python3
"""Member and data answers while the site's ticket check is flooded.

Samples a member's wallet and the past draws one after the other, first on a
quiet server, then while a flood of large ticket checks (50 lines of 63 bets
each) arrives at RATE a second from ADDRESSES loopback addresses on new
connections that never read their answers. Prints the latencies and the
server's memory. Loopback only; bounded by the duration and RATE x duration
connections.
"""
import argparse
import http.client
import resource
import socket
import threading
import time


def percentile(values, share):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def memory_kb(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


class Sampler(threading.Thread):
    """Asks for one path at a time, every interval, and keeps how long each took."""

    def __init__(self, port, path, interval):
        super().__init__(daemon=True)
        self.port, self.path, self.interval = port, path, interval
        self.latencies, self.failures = [], 0
        self.running = True

    def run(self):
        while self.running:
            started = time.monotonic()
            try:
                connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
                connection.request("GET", self.path)
                answer = connection.getresponse()
                answer.read()
                connection.close()
                if answer.status != 200:
                    self.failures += 1
            except OSError:
                self.failures += 1
            self.latencies.append(time.monotonic() - started)
            time.sleep(max(0.0, self.interval - (time.monotonic() - started)))


def sample(port, paths, seconds, interval):
    samplers = [Sampler(port, path, interval) for path in paths]
    for s in samplers:
        s.start()
    time.sleep(seconds)
    for s in samplers:
        s.running = False
    for s in samplers:
        s.join(90)
    return samplers


def flood(port, rate, seconds, addresses, body, stop):
    """New connections at rate a second, each sending one ticket check and never reading."""
    request = (
        "POST /kj/ HTTP/1.1\r\nHost: bench\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        f"Content-Length: {len(body)}\r\n\r\n{body}"
    ).encode()
    held, sent, refused = [], 0, 0
    started = time.monotonic()
    while not stop.is_set() and time.monotonic() - started < seconds:
        due = started + sent / rate
        now = time.monotonic()
        if due > now:
            time.sleep(due - now)
        source = f"127.0.0.{2 + sent % addresses}"
        sent += 1
        try:
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.bind((source, 0))
            s.settimeout(1)
            s.connect(("127.0.0.1", port))
            s.sendall(request)
            held.append(s)
        except OSError:
            refused += 1
            s.close()
    return held, sent, refused


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--wallet", required=True, help="the wallet path of a registered member")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--rate", type=float, default=800)
    parser.add_argument("--addresses", type=int, default=12)
    args = parser.parse_args()

    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    paths = [args.wallet, "/soft/qamrotix/php/index.php?zh=&mm=1&sc=36"]
    names = ["member wallet", "past draws"]
    line = "01+02+03+04+05+06+07%2B01+02+03+04+05+06+07+08+09"  # 7 reds x 9 blues: 63 bets
    body = "issue=&t=" + "%0A".join([line] * 50)

    quiet = sample(args.port, paths, 3, 0.05)
    rss_before = memory_kb(args.pid, "VmRSS")
    stop = threading.Event()
    result = {}
    flooder = threading.Thread(
        target=lambda: result.update(zip(("held", "sent", "refused"),
                                         flood(args.port, args.rate, args.seconds, args.addresses, body, stop))))
    flooder.start()
    time.sleep(0.5)  # the flood under way before the first sample
    loaded = sample(args.port, paths, args.seconds - 0.5, 0.05)
    stop.set()
    flooder.join()
    rss_during = memory_kb(args.pid, "VmRSS")
    for s in result.get("held", []):
        s.close()

    print(f"flood: {result.get('sent', 0)} ticket checks of {len(body)} bytes in {args.seconds:g} s "
          f"from {args.addresses} addresses, never read; {result.get('refused', 0)} connections refused")
    for name, q, l in zip(names, quiet, loaded):
        print(f"{name:14s} quiet p50 {percentile(q.latencies, .5) * 1000:7.1f} ms  p99 "
              f"{percentile(q.latencies, .99) * 1000:7.1f} ms | flooded p50 {percentile(l.latencies, .5) * 1000:7.1f} ms"
              f"  p99 {percentile(l.latencies, .99) * 1000:7.1f} ms  max {max(l.latencies) * 1000:7.1f} ms"
              f"  ({len(l.latencies)} samples, {l.failures} not 200)")
    print(f"server memory: {rss_before // 1024} MB before the flood, {rss_during // 1024} MB at its end, "
          f"peak {memory_kb(args.pid, 'VmHWM') // 1024} MB")


if __name__ == "__main__":
    main()
