#!/usr/bin/env python3
"""The server's memory under a flood of /sx/ text downloads that nobody reads.

Each request asks for the text of every bet of the whole game with all 16
blues (200,000 lines, about 13.2 MB) on a new connection from one of
ADDRESSES loopback addresses and never reads the answer. Meanwhile a visitor
from another address asks for the trend chart (a page of the same lane) one
request after the other. Prints the server's memory before, at the peak and
after the flood's connections are closed, the downloads answered and refused,
and the visitor's answer times. Loopback only; bounded by the duration and
RATE x duration connections.
"""
import argparse
import http.client
import resource
import socket
import threading
import time


def memory_kb(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def percentile(values, share):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def visitor(port, stop, latencies, statuses):
    while not stop.is_set():
        started = time.monotonic()
        try:
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.bind(("127.0.0.200", 0))
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
            connection.sock = s
            s.settimeout(60)
            s.connect(("127.0.0.1", port))
            connection.request("GET", "/zst/")
            answer = connection.getresponse()
            answer.read()
            connection.close()
            statuses[answer.status] = statuses.get(answer.status, 0) + 1
        except OSError:
            statuses["error"] = statuses.get("error", 0) + 1
        latencies.append(time.monotonic() - started)
        time.sleep(0.1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--rate", type=float, default=20)
    parser.add_argument("--addresses", type=int, default=15)
    args = parser.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    target = "/sx/?do=filter.txt" + "".join(f"&b={blue:02d}" for blue in range(1, 17))
    request = f"GET {target} HTTP/1.1\r\nHost: bench\r\n\r\n".encode()
    rss_before = memory_kb(args.pid, "VmRSS")
    stop = threading.Event()
    latencies, statuses = [], {}
    sampler = threading.Thread(target=visitor, args=(args.port, stop, latencies, statuses), daemon=True)
    sampler.start()

    held, sent, peak = [], 0, rss_before
    started = time.monotonic()
    while time.monotonic() - started < args.seconds:
        due = started + sent / args.rate
        if due > time.monotonic():
            time.sleep(due - time.monotonic())
        source = f"127.0.0.{2 + sent % args.addresses}"
        sent += 1
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        try:
            s.bind((source, 0))
            s.settimeout(1)
            s.connect(("127.0.0.1", args.port))
            s.sendall(request)
            held.append(s)
        except OSError:
            s.close()
        peak = max(peak, memory_kb(args.pid, "VmRSS"))
    # The status line of each answer, without reading its body.
    answered = {}
    for s in held:
        try:
            s.settimeout(10)
            head = s.recv(12, socket.MSG_PEEK).decode(errors="replace")
            status = head[9:12] if head.startswith("HTTP/1.1") else "none"
        except OSError:
            status = "none"
        answered[status] = answered.get(status, 0) + 1
    peak = max(peak, memory_kb(args.pid, "VmRSS"))
    stop.set()
    sampler.join(90)
    for s in held:
        s.close()
    after = 0
    for _ in range(30):  # the server sees the closed connections within moments
        time.sleep(0.2)
        after = memory_kb(args.pid, "VmRSS")

    print(f"flood: {sent} downloads of about 13.2 MB asked in {args.seconds:g} s from {args.addresses} addresses, "
          f"never read; answered {dict(sorted(answered.items()))}")
    print(f"visitor's /zst/ during the flood: p50 {percentile(latencies, .5) * 1000:.0f} ms, "
          f"max {max(latencies) * 1000:.0f} ms, statuses {statuses}")
    print(f"server memory: {rss_before // 1024} MB before, peak {peak // 1024} MB during "
          f"(VmHWM {memory_kb(args.pid, 'VmHWM') // 1024} MB), {after // 1024} MB 6 s after the flood closed")


if __name__ == "__main__":
    main()
