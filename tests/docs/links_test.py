#!/usr/bin/env python3
"""Every relative link and picture of the project's Markdown pages names a file
that exists, and every #anchor a heading of its page (as GitHub makes anchors),
so moving a section or a screenshot cannot leave a dead link behind.
Usage: links_test.py ROOT [PAGE...]  (default: README.md, docs/*.md, */README.md)"""
import glob
import os
import re
import sys

FENCE = re.compile(r"^(```|~~~).*?^\1", re.S | re.M)
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")


def slug(heading):
    # GitHub: lower case, punctuation dropped (word characters, CJK included,
    # hyphens and spaces kept), spaces to hyphens.
    heading = re.sub(r"[`*]", "", heading.strip().lower())
    return re.sub(r"[^\w\- ]", "", heading).replace(" ", "-")


def anchors(text):
    found, seen = set(), {}
    for line in FENCE.sub("", text).splitlines():
        m = re.match(r"#{1,6} (.*)", line)
        if m:
            s = slug(m.group(1))
            n = seen.get(s, 0)
            seen[s] = n + 1
            found.add(s if n == 0 else f"{s}-{n}")
    return found


def broken_links(page):
    text = open(page, encoding="utf-8").read()
    for target in LINK.findall(FENCE.sub("", text)):
        if re.match(r"[a-z][a-z0-9+.-]*:", target):
            continue  # http:, https:, mailto:
        path, _, anchor = target.partition("#")
        full = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        if not os.path.exists(full):
            yield f"{page}: {target}: no such file"
        elif anchor and (not full.endswith(".md") or anchor not in anchors(open(full, encoding="utf-8").read())):
            yield f"{page}: {target}: no such heading"


def main():
    root = sys.argv[1]
    os.chdir(root)
    pages = sys.argv[2:] or ["README.md"] + sorted(glob.glob("docs/*.md") + glob.glob("*/README.md"))
    problems = [p for page in pages for p in broken_links(page)]
    print("\n".join(problems) or f"{len(pages)} pages, every link resolves")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
