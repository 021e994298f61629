#!/usr/bin/env python3
"""Opens a page of the site in headless Chromium, ticks the given checkboxes,
fills the given fields and clicks a submit button, as a visitor would, then
writes the page the browser lands on (its text) and a screenshot of it.

The browser is driven over its DevTools pipe (--remote-debugging-pipe: the
commands on fd 3, the answers on fd 4, each a JSON text ended by NUL), so no
library beyond Python's own is needed.

Usage: submit_form.py CHROMIUM URL WIDTH HEIGHT SCREENSHOT ACTIONS_JSON
ACTIONS_JSON: {"check": ["input[name=r][value='01']", ...],
               "fill": {"select[name=g]": "中6保5", ...},
               "click": "button[value=wheel]"}
Prints the landed page's text on stdout; exits 1 on any failure.
"""
import base64
import json
import os
import subprocess
import sys
import tempfile
import time


class Browser:
    def __init__(self, chromium, width, height, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def wire():
            # The pipe ends may themselves be 3 or 4: move them out of the way
            # first, then place them (dup2 leaves the copies inheritable).
            reading, writing = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        self.process = subprocess.Popen(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--hide-scrollbars",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--disable-extensions", "--mute-audio", "--remote-debugging-pipe", "--user-data-dir=" + profile,
             "--window-size=%d,%d" % (width, height), "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(os.environ.get("QX_BROWSER_LOG", os.devnull), "wb"),
            # The pipe ends are close-on-exec; only the copies on 3 and 4
            # cross into the browser (close_fds would close those too).
            preexec_fn=wire, close_fds=False)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.monotonic() > deadline:
                raise RuntimeError("the browser did not answer in time")
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None, seconds=30):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + seconds
        while True:
            answer = self.read_message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})
            self.events.append(answer)

    def wait_event(self, method, session, seconds=30):
        deadline = time.monotonic() + seconds
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method and event.get("sessionId") == session:
                    del self.events[i]
                    return event
            self.events.append(self.read_message(deadline))

    def close(self):
        try:
            self.call("Browser.close", seconds=5)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def main():
    chromium, url, width, height, screenshot, actions = sys.argv[1:7]
    actions = json.loads(actions)
    with tempfile.TemporaryDirectory(prefix="qx-submit-") as profile:
        browser = Browser(chromium, int(width), int(height), profile)
        try:
            target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
            session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
            browser.call("Page.enable", session=session)
            # A headless window is no narrower than 500 pixels: the phone's
            # width is set on the page's viewport instead.
            browser.call("Emulation.setDeviceMetricsOverride",
                         {"width": int(width), "height": int(height), "deviceScaleFactor": 1,
                          "mobile": int(width) < 600}, session=session)
            browser.call("Page.navigate", {"url": url}, session=session)
            browser.wait_event("Page.loadEventFired", session)
            script = ["var missing = [];",
                      "function find(s) { var e = document.querySelector(s); if (!e) missing.push(s); return e; }"]
            for selector in actions.get("check", []):
                script.append("var e = find(%s); if (e) e.checked = true;" % json.dumps(selector))
            for selector, value in actions.get("fill", {}).items():
                script.append("var e = find(%s); if (e) e.value = %s;" % (json.dumps(selector), json.dumps(value)))
            script.append("var b = find(%s); if (!missing.length) b.click();" % json.dumps(actions["click"]))
            script.append("missing.join(', ')")
            missing = browser.call("Runtime.evaluate", {"expression": "\n".join(script), "returnByValue": True},
                                   session=session)["result"].get("value")
            if missing:
                raise RuntimeError("the page has no " + missing)
            browser.wait_event("Page.loadEventFired", session, seconds=60)
            text = browser.call("Runtime.evaluate", {"expression": "document.body.innerText", "returnByValue": True},
                                session=session)["result"]["value"]
            shot = browser.call("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": False},
                                session=session)["data"]
            with open(screenshot, "wb") as out:
                out.write(base64.b64decode(shot))
            sys.stdout.write(text)
        finally:
            browser.close()


if __name__ == "__main__":
    try:
        main()
    except Exception as error:  # one line for the shell test to show
        print("submit_form: %s" % error, file=sys.stderr)
        sys.exit(1)
