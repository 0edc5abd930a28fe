#!/usr/bin/env python3
"""Runs a test program's cases for CTest (see VexorTestCases.cmake).

share: runs a share of the cases in one process and leaves each case's
  output in the folder of this ctest run, as <n>.pass, <n>.skip or <n>.fail
  (n its line in the cases file), for the test that reports that case
  (report_test_case.sh). Fails when any case or the process itself failed.
alone: runs one case in a process of its own and passes or fails with it.

A case passes only on GoogleTest's own result (--gtest_output=json), never on
what the output says: a process that ends without writing it passes nothing.
The output is read only to split it among the cases, to give each case its
time and to say which case the program ended in; that case fails, and the
cases that have no result yet run again in a new process. A process that
fails or outlasts its time after its cases fails the share, and its cases
that passed run again one per process, so that the fault also lands on the
case that has it alone. A process that failed with failed cases runs its
other cases again without them, so that a fault outside any case (a suite's
set-up or tear-down) is not taken for theirs. Whatever a program started
ends with it, also a process that left its session.

The run's folder is named after the ctest process (its id and start time),
the parent of every test of one run, so two runs on one build folder never
share it and a result is never read by a later run.

Usage:
  run_test_cases.py share --cases FILE --runs DIR --share N
                    --case-timeout S --deadline S PROGRAM
  run_test_cases.py alone --case NAME --case-timeout S PROGRAM
"""

import argparse
import ctypes
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import time

RUN = "[ RUN      ] "
CLOSING = ("[       OK ] ", "[  FAILED  ] ", "[  SKIPPED ] ")
# A skipped case, for SKIP_RETURN_CODE.
SKIPPED = 77
PASS, SKIP, FAIL = "pass", "skip", "fail"
# Seconds the output is still read after the program ended.
LINGER = 1.0
GTEST_FAILED = 1

_libc = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36
# Process groups of the programs running now, ended with the runner.
_live = set()


def _processes():
    """(pid, parent, group) of every process but the ended ones."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as f:
                state, parent, group = f.read().rsplit(")", 1)[1].split()[:3]
        except (OSError, ValueError):
            continue
        if state != "Z":
            yield int(entry), int(parent), int(group)


def _reap():
    while True:
        try:
            if os.waitpid(-1, os.WNOHANG)[0] == 0:
                return
        except ChildProcessError:
            return


def end_left_behind(groups=(), patience=2.0):
    """Ends and reaps what the programs run so far left behind. A process
    that left its program's group (setsid) escapes the group's end; the
    runner is the subreaper of them all, so once the group it came from has
    ended it is the runner's child, and ends here."""
    me = os.getpid()
    until = time.monotonic() + patience
    while time.monotonic() < until:
        _reap()
        alive = list(_processes())
        ours = [pid for pid, parent, _ in alive if parent == me]
        ending = any(group in groups for _, _, group in alive)
        if not ours and not ending:
            return
        for pid in ours:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.01)


def _end_live(signum, _frame):
    for pgid in list(_live):
        try:
            os.killpg(pgid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    end_left_behind(tuple(_live), 0.5)
    sys.exit(128 + signum)


def end_with_ctest():
    """Ends the runner and every program it started when ctest stops (Ctrl-C
    reaches ctest and this runner, not a program in a session of its own)
    or ends without telling."""
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, _end_live)
    parent = os.getppid()
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    _libc.prctl(PR_SET_CHILD_SUBREAPER, 1)
    if os.getppid() != parent:
        _end_live(signal.SIGTERM, None)


def _child_setup():
    # A session and group of its own (no terminal), so that a program
    # stopped is stopped with every process it started; and it dies with the
    # runner, however the runner ends.
    os.setsid()
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def run_key(pid):
    """A name for the ctest run that started this process."""
    with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return f"run-{pid}-{fields[19]}"


def describe(status):
    if status < 0:
        return "signal " + signal.Signals(-status).name
    return f"exit status {status}"


class Outcome:
    """What one process of the program did."""

    def __init__(self):
        self.verdicts = {}     # name: (PASS|SKIP|FAIL, GoogleTest's failures)
        self.texts = {}        # name: the output between its start and the next
        self.outside = []      # output that no case started
        self.status = None
        self.stopped = False   # outlasted its time
        self.out_of_time = False  # stopped for the share's time, not the case's
        self.current = None    # the case it ended or was stopped in
        self.reported = False  # GoogleTest wrote its result


def read_result(path, cases):
    try:
        with open(path, encoding="utf-8") as f:
            result = json.load(f)
    except (OSError, ValueError):
        return None
    verdicts = {}
    for suite in result.get("testsuites", []):
        for test in suite.get("testsuite", []):
            name = f"{test.get('classname', suite.get('name'))}.{test.get('name')}"
            if name not in cases or test.get("status") != "RUN":
                continue
            failures = [f.get("failure", "") for f in test.get("failures", [])]
            if failures:
                verdicts[name] = (FAIL, failures)
            elif test.get("result") == "SKIPPED":
                verdicts[name] = (SKIP, [])
            elif test.get("result") == "COMPLETED":
                verdicts[name] = (PASS, [])
            else:
                verdicts[name] = (FAIL, [f"result {test.get('result')!r}"])
    return verdicts


def run_process(program, cases, timeout, result_path, deadline):
    """Runs the cases in one process, giving each `timeout` seconds from its
    start and the process as much after its last case."""
    wanted = set(cases)
    out = Outcome()
    try:
        os.remove(result_path)
    except FileNotFoundError:
        pass
    proc = subprocess.Popen(
        [program, "--gtest_filter=" + ":".join(cases), "--gtest_color=no",
         "--gtest_also_run_disabled_tests", "--gtest_output=json:" + result_path],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
        preexec_fn=_child_setup)
    _live.add(proc.pid)
    last = None  # the case whose output this is, while no other starts
    pending = b""
    started = time.monotonic()
    fd = proc.stdout.fileno()

    def take(line):
        nonlocal last, started
        if line.startswith(RUN) and line[len(RUN):].strip() in wanted:
            out.current = last = line[len(RUN):].strip()
            out.texts.setdefault(last, [])
            started = time.monotonic()
        elif out.current and any(line.startswith(m + out.current) for m in CLOSING):
            out.texts[last].append(line)
            out.current = None
            started = time.monotonic()
            return
        if last is not None:
            out.texts[last].append(line)
        if out.current is None:
            out.outside.append(line)

    def exited():
        # Not reaped, so that its process group stays its own until the
        # group is ended below.
        return os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None

    eof = False
    exited_at = None
    try:
        while True:
            now = time.monotonic()
            limit = min(timeout - (now - started), deadline - now)
            if exited():
                exited_at = exited_at or now
                # What it started may still hold the output open a moment.
                if eof or now - exited_at >= LINGER:
                    break
            elif limit <= 0:
                out.stopped = True
                out.out_of_time = deadline <= now
                break
            if eof:
                time.sleep(0.02)
                continue
            if not select.select([fd], [], [], max(0.0, min(limit, 0.2)))[0]:
                continue
            chunk = os.read(fd, 65536)
            if not chunk:
                eof = True
                continue
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for raw in lines:
                take(raw.decode("utf-8", "replace") + "\n")
        if pending:
            take(pending.decode("utf-8", "replace"))
    finally:
        try:
            os.killpg(proc.pid, signal.SIGKILL)  # it, if stopped, and whatever it left
        except ProcessLookupError:
            pass
        proc.stdout.close()
        out.status = proc.wait()
        _live.discard(proc.pid)
        end_left_behind((proc.pid,))
    verdicts = read_result(result_path, wanted)
    if verdicts is not None:
        out.reported = True
        out.verdicts = verdicts
    return out


def fault_of(out, timeout):
    """Why the process failed apart from its cases' own results, or None."""
    if out.out_of_time:
        return "the share ran out of its time and was stopped"
    if out.stopped:
        if out.current is not None:
            return f"the case ran longer than {timeout:g} s and was stopped"
        return f"the program did not end within {timeout:g} s after its last case and was stopped"
    if out.status == GTEST_FAILED and any(v[0] == FAIL for v in out.verdicts.values()):
        # GoogleTest's own exit status for a failed case (the share fails
        # with that case).
        return None
    if out.status != 0:
        where = "during this case" if out.current is not None else "after its cases"
        return f"the program ended {where} with {describe(out.status)}"
    return None


def case_text(out, name, verdict=None, why=None):
    text = "".join(out.texts.get(name, []))
    if verdict is not None and verdict[1]:
        text += "\n(GoogleTest's result: failed)\n" + "\n".join(verdict[1]) + "\n"
    if why:
        text += f"\n({why})\n"
    return text


def run_share(program, cases, timeout, folder, deadline):
    """Runs the cases, a process at a time, until each has a result.
    Returns {name: (PASS|SKIP|FAIL, text)} and the faults of the share."""
    results = {}
    faults = []
    todo = list(cases)
    attempt = 0
    while todo:
        attempt += 1
        result_path = os.path.join(folder, f"process-{attempt}.json")
        out = run_process(program, todo, timeout, result_path, deadline)
        fault = fault_of(out, timeout)
        if not out.reported:
            # Nothing the process did counts: the case it ended in fails,
            # the others run again.
            why = fault or "the program ended without writing GoogleTest's result"
            if out.current is None or out.out_of_time:
                faults.append(f"{why}; its output outside the cases:\n" + "".join(out.outside))
                for name in todo:
                    results[name] = (FAIL, case_text(out, name, why=f"never reported: {why}"))
                break
            results[out.current] = (FAIL, case_text(out, out.current, why=why))
            faults.append(f"{out.current}: {why}")
            todo = [n for n in todo if n != out.current]
            continue
        for name in todo:
            verdict = out.verdicts.get(name)
            if verdict is None:
                results[name] = (FAIL, case_text(out, name, why="listed, but the program never reported this case"))
                faults.append(f"{name}: never reported")
            else:
                results[name] = (verdict[0], case_text(out, name, verdict))
        if fault is None and out.status == GTEST_FAILED:
            # The failed cases account for the status, but a fault outside
            # any case (a suite's set-up or tear-down, an exit of the
            # program's own) would give the same one: the others run again
            # without them, where such a fault has nothing to hide behind.
            others = [n for n in todo if results[n][0] != FAIL]
            if others and len(others) < len(todo):
                todo = others
                continue
        if fault is not None:
            faults.append(f"{fault}; its output outside the cases:\n" + "".join(out.outside))
            if len(todo) > 1:
                for name in todo:
                    if results[name][0] == FAIL:
                        continue
                    status, text = run_alone(program, name, timeout, folder, deadline)
                    if status == FAIL:
                        results[name] = (FAIL, results[name][1] + "\n(run again alone:)\n" + text)
            else:
                name = todo[0]
                results[name] = (FAIL, results[name][1] + f"\n({fault})\n" + "".join(out.outside))
        break
    return results, faults


def run_alone(program, name, timeout, folder, deadline):
    out = run_process(program, [name], timeout, os.path.join(folder, "alone.json"), deadline)
    fault = fault_of(out, timeout)
    verdict = out.verdicts.get(name)
    text = case_text(out, name, verdict) + "".join(out.outside)
    if not out.reported:
        why = fault or "the program ended without writing GoogleTest's result"
        return FAIL, text + f"\n(never reported: {why})\n"
    if verdict is None:
        return FAIL, text + "\n(listed, but the program never reported this case)\n"
    if fault is not None:
        return FAIL, text + f"\n({fault})\n"
    return verdict[0], text


def clear_ended_runs(runs):
    """Removes the folders of ctest runs that have ended."""
    try:
        entries = os.listdir(runs)
    except FileNotFoundError:
        return
    for entry in entries:
        parts = entry.split("-")
        if len(parts) != 3 or parts[0] != "run":
            continue
        try:
            if run_key(int(parts[1])) == entry:
                continue
        except (OSError, ValueError, IndexError):
            pass
        shutil.rmtree(os.path.join(runs, entry), ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="mode", required=True)
    share = sub.add_parser("share")
    share.add_argument("--cases", required=True)
    share.add_argument("--runs", required=True)
    share.add_argument("--share", required=True)
    share.add_argument("--case-timeout", type=float, required=True)
    share.add_argument("--deadline", type=float, required=True)
    share.add_argument("program")
    alone = sub.add_parser("alone")
    alone.add_argument("--case", required=True)
    alone.add_argument("--case-timeout", type=float, required=True)
    alone.add_argument("program")
    args = parser.parse_args()

    end_with_ctest()
    started = time.monotonic()
    if args.mode == "alone":
        folder = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"vexor-case-{os.getpid()}")
        os.makedirs(folder, exist_ok=True)
        try:
            status, text = run_alone(args.program, args.case, args.case_timeout, folder,
                                     started + 2 * args.case_timeout)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        sys.stdout.write(text)
        print("\n(run alone)")
        return {PASS: 0, SKIP: SKIPPED, FAIL: 1}[status]

    with open(args.cases, encoding="utf-8") as f:
        cases = [line.strip() for line in f if line.strip()]
    clear_ended_runs(args.runs)
    run_folder = os.path.join(args.runs, run_key(os.getppid()))
    folder = os.path.join(run_folder, args.share)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    results, faults = run_share(args.program, cases, args.case_timeout, folder,
                                started + args.deadline)
    for n, name in enumerate(cases):
        status, text = results[name]
        # Written whole under another name first: the reporting test takes
        # it by its final name only.
        path = os.path.join(folder, f"{n}.{status}")
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(path + ".tmp", path)
    failed = [name for name in cases if results[name][0] == FAIL]
    for name in failed:
        print(f"FAILED {name}")
    for fault in faults:
        print(f"FAULT {fault}")
    print(f"{len(cases)} cases: {len(cases) - len(failed)} without fault, {len(failed)} with")
    return 1 if failed or faults else 0


if __name__ == "__main__":
    sys.exit(main())
