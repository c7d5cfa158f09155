#!/usr/bin/env python3
"""Counts the character edits of `recognition_screen_score --misses` by class.

Usage: recognition_screen_score --misses PART | edit_classes.py
Reads the "row want ... got ..." lines (rows joined, blanks collapsed) and
prints, per class, the edits against the truth: spaces dropped (beside a
digit or Latin letter and a Chinese character, between two Chinese
characters, beside punctuation, other) and spaces added; characters
inserted that the truth does not hold (icons read as text); masking
characters (`*`, `•`) lost; characters lost on rows of one-character pieces
(keys); full- and half-width forms swapped (which the score forgives); the
other edits.
"""
import difflib
import re
import sys
import unicodedata

ROW = re.compile(r'^\s+(?:width )?row want "(.*)" got "(.*)"$')


def cjk(c):
    o = ord(c)
    return 0x2E80 <= o <= 0x2FFF or 0x3040 <= o <= 0x9FFF or 0xF900 <= o <= 0xFAFF


def narrow(s):
    # The score counts full-width forms as their narrow twins; so do we.
    return unicodedata.normalize("NFKC", s)


def space_kind(left, right):
    sides = (left, right)
    if any(cjk(c) for c in sides) and any(c.isascii() and c.isalnum() for c in sides):
        return "space beside Chinese and a digit or letter"
    if all(cjk(c) for c in sides):
        return "space between Chinese characters"
    if any(unicodedata.category(c).startswith("P") for c in sides if c):
        return "space beside punctuation"
    return "space, other"


counts = {}


def add(kind, n=1):
    counts[kind] = counts.get(kind, 0) + n


for line in sys.stdin:
    m = ROW.match(line.rstrip("\n"))
    if not m:
        continue
    raw_want, raw_got = m.group(1), re.sub(" +", " ", m.group(2)).strip()
    # Full- and half-width forms swapped: the score forgives them, so they
    # are counted from the texts as shown.
    for op, a, b, c, d in difflib.SequenceMatcher(None, raw_want, raw_got, autojunk=False).get_opcodes():
        if op == "replace" and b - a == d - c:
            add("width form swapped", sum(x != y and narrow(x) == narrow(y) for x, y in zip(raw_want[a:b], raw_got[c:d])))
    want, got = narrow(m.group(1)), narrow(m.group(2))
    keys = all(len(p) == 1 for p in want.split(" ") if p) and len(want) > 1
    for op, a, b, c, d in difflib.SequenceMatcher(None, want, got, autojunk=False).get_opcodes():
        if op == "equal":
            continue
        lost, extra = want[a:b], got[c:d]
        for i, ch in enumerate(lost):
            if ch == " ":
                add(space_kind(want[a + i - 1] if a + i > 0 else "", want[a + i + 1] if a + i + 1 < len(want) else ""))
            elif ch in "*•":
                add("masking character lost")
            elif keys:
                add("key character lost")
            elif op == "delete":
                add("other character lost")
        for ch in extra:
            if ch == " ":
                add("space added")
            elif op == "insert":
                add("character inserted")
        if op == "replace":
            add("other character replaced", min(len(lost.replace(" ", "")), len(extra.replace(" ", ""))))

for kind in sorted(counts):
    print(f"{counts[kind]:6d}  {kind}")
