#!/usr/bin/env python3
"""GoogleTest's assertions expand to an if/else of their own, so GCC's
-Werror=dangling-else refuses `if (c) EXPECT_...;` without braces and no else
of its own. The checks build uses clang, which does not see it: this finds the
pattern in the test sources so a plain GCC configure with the tests still
builds. Usage: check_braced_assertions.py <folder> [<folder> ...]"""
import pathlib
import re
import sys

ASSERTION = re.compile(r"(EXPECT|ASSERT)_[A-Z_0-9]+\s*\(")
IF_START = re.compile(r"(?:^\s*|[;{}]\s*|\belse\s+)if\s*\(")


def strip(line: str) -> str:
    """The line without its // comment and the contents of its string literals."""
    out, quote, i = [], None, 0
    while i < len(line):
        ch = line[i]
        if quote:
            if ch == "\\":
                i += 2
                continue
            if ch == quote:
                quote = None
                out.append(ch)
        elif ch in "\"'":
            quote = ch
            out.append(ch)
        elif line.startswith("//", i):
            break
        else:
            out.append(ch)
        i += 1
    return "".join(out)


def after_condition(text: str, start: int):
    """The index just past the parenthesis that closes the one at start."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return i + 1
    return None


def findings(path: pathlib.Path):
    raw = path.read_text(encoding="utf-8", errors="replace").splitlines()
    lines = [strip(l) for l in raw]
    for n, line in enumerate(lines):
        for m in IF_START.finditer(line):
            end = after_condition(line, m.end() - 1)
            if end is None:
                continue  # a condition over several lines: rare, left to the compiler
            body, body_line = line[end:].strip(), n
            if not body and n + 1 < len(lines):
                body, body_line = lines[n + 1].strip(), n + 1
            if not ASSERTION.match(body):
                continue
            # An else of the if's own settles which if it belongs to.
            rest = ""
            for k in range(body_line + 1, min(body_line + 3, len(lines))):
                rest = lines[k].strip()
                if rest:
                    break
            if rest.startswith("else"):
                continue
            yield n + 1, raw[n].strip()


def main(folders):
    bad = 0
    for folder in folders:
        for path in sorted(pathlib.Path(folder).rglob("*.cpp")):
            for n, text in findings(path):
                print(f"{path}:{n}: brace the assertion under this if (GCC's -Werror=dangling-else): {text}")
                bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or ["."]))
