#!/usr/bin/env python3
"""Runs a share of a test program's cases in one process (see
VexorTestCases.cmake) and leaves each case's output in <n>.log (n its line in
the cases file), ending in the line "== case passed" only if it passed, for
the test that reports that case.

A case that ends the program (a crash, a sanitizer's report) or outlasts the
case timeout fails with what it printed, and the cases after it go on in a new
process. When the program fails after its last case (a leak report at exit),
the cases that passed in that process run again one per process, so that the
fault lands on the case that has it. This runner fails only when it could not
run the program at all.

Usage: run_test_cases.py --cases FILE --results DIR --case-timeout S PROGRAM
"""

import argparse
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time

RUN = "[ RUN      ] "
ENDS = (("[       OK ] ", 0), ("[  FAILED  ] ", 1), ("[  SKIPPED ] ", 0))
# gtest's exit status when a case failed; any other failure came from
# outside the cases (a sanitizer at exit, a crash).
GTEST_FAILED = 1


def closing(line, name):
    """The status a gtest closing line gives the case, or None."""
    for mark, status in ENDS:
        at = line.find(mark + name)
        if at < 0:
            continue
        rest = line[at + len(mark) + len(name):]
        if rest == "" or rest[0] in " ,\n":
            return status
    return None


def run_group(program, cases, timeout):
    """Runs the cases in one process, in order, until it ends.

    Returns the results of the cases that ended or were stopped
    ({name: (status, text)}), the process's exit status, the case it ended
    or was stopped in (None when it ended between cases), whether it failed
    outside any case, and what it printed outside the cases.
    """
    # A process group, so that a case that outlasts its time is ended with
    # every child it started.
    proc = subprocess.Popen(
        [program, "--gtest_filter=" + ":".join(cases), "--gtest_color=no"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
        start_new_session=True)
    results = {}
    current = None
    text = []
    outside = []
    pending = b""
    started = time.monotonic()
    timed_out = False
    fd = proc.stdout.fileno()

    def take(line):
        nonlocal current, text
        if current is None:
            if line.startswith(RUN):
                name = line[len(RUN):].strip()
                if name in cases:
                    current, text = name, [line]
                    return
            outside.append(line)
            return
        text.append(line)
        status = closing(line, current)
        if status is not None:
            results[current] = (status, "".join(text))
            current, text = None, []

    while True:
        limit = timeout - (time.monotonic() - started)
        ready = select.select([fd], [], [], max(limit, 0))[0] if limit > 0 else []
        if not ready:
            timed_out = True
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            break
        chunk = os.read(fd, 65536)
        if not chunk:
            break
        pending += chunk
        *lines, pending = pending.split(b"\n")
        for raw in lines:
            before = current
            take(raw.decode("utf-8", "replace") + "\n")
            if current != before:
                # Each case has the whole timeout of its own.
                started = time.monotonic()
    if pending:
        take(pending.decode("utf-8", "replace"))
    status = proc.wait()
    proc.stdout.close()

    stopped = current
    if stopped is not None:
        if timed_out:
            why = f"\n(stopped: the case ran longer than {timeout:g} s)\n"
        else:
            why = f"\n(the program ended during this case: {describe(status)})\n"
        results[stopped] = (1, "".join(text) + why)
    failed_inside = any(s != 0 for s, _ in results.values())
    outside_fault = (stopped is None and status != 0
                     and not (status == GTEST_FAILED and failed_inside))
    return results, status, stopped, outside_fault, "".join(outside)


def describe(status):
    if status < 0:
        return "signal " + signal.Signals(-status).name
    return f"exit status {status}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cases", required=True)
    parser.add_argument("--results", required=True)
    parser.add_argument("--case-timeout", type=float, required=True)
    parser.add_argument("program")
    args = parser.parse_args()

    with open(args.cases, encoding="utf-8") as f:
        cases = [line.strip() for line in f if line.strip()]
    shutil.rmtree(args.results, ignore_errors=True)
    os.makedirs(args.results)

    def record(name, status, text):
        n = cases.index(name)
        with open(os.path.join(args.results, f"{n}.log"), "w", encoding="utf-8") as f:
            f.write(text)
            # The test that reports the case passes on this line alone.
            f.write("\n== case passed" if status == 0 else "\n== case FAILED\n")

    passed = failed = 0
    todo = list(cases)
    while todo:
        results, status, stopped, outside_fault, outside = run_group(
            args.program, todo, args.case_timeout)
        if not results:
            # Not one case started: the program cannot run them.
            sys.stdout.write(outside)
            print(f"{args.program}: no case started ({describe(status)})")
            return 1
        if stopped is not None:
            # The process never made its checks at exit (leaks) for the
            # cases that passed before: they run again.
            results = {n: r for n, r in results.items() if r[0] != 0 or n == stopped}
        elif outside_fault:
            # Whichever case caused it gets it alone.
            sys.stdout.write(outside)
            print(f"(the program failed after its cases: {describe(status)}; "
                  "each case that passed runs again alone)")
            for name, (s, text) in list(results.items()):
                if s != 0:
                    continue
                if len(todo) > 1:
                    alone, st, stop, fault, after = run_group(args.program, [name], args.case_timeout)
                    s, text = alone.get(name, (1, after))
                else:
                    st, fault, after = status, True, outside
                if fault:
                    s, text = 1, text + after + f"\n(the program failed after this case: {describe(st)})\n"
                results[name] = (s, text)
        for name, (s, text) in results.items():
            record(name, s, text)
            if s == 0:
                passed += 1
            else:
                failed += 1
        todo = [c for c in todo if c not in results]
    print(f"{len(cases)} cases run: {passed} without fault, {failed} with")
    return 0


if __name__ == "__main__":
    sys.exit(main())
