#!/usr/bin/env python3
"""The test run reports every failed case by name and never calls it passed:
the cases of a stand-in test program (standin_gtest.py) are registered as the
build registers a test program's cases, and ctest runs them; each run's
verdicts are read from ctest's JUnit file.

VEXOR_CMAKE_DIR runs the same table against the files of another tree.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from concurrent.futures import ThreadPoolExecutor
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
CMAKE_DIR = os.environ.get("VEXOR_CMAKE_DIR",
                           os.path.join(os.path.dirname(os.path.dirname(HERE)), "cmake"))
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
CTEST = os.environ.get("CTEST_COMMAND", "ctest")
CASE_TIMEOUT = 10
SHARE = "prog run 1/1"

# name, the stand-in's cases, cases per share, then the steps: each a list
# of ctest runs started at once on one build folder, each run its arguments,
# the cases that $STANDIN_FAIL fails and the tests it must fail.
ROWS = [
    ("a case prints its own passing line, then fails, beside another failure",
     [("S.A", "fake_ok_then_fail"), ("S.B", "fail"), ("S.C", "pass")], 3,
     [[([], "", {"S.A", "S.B", SHARE})]]),
    ("a fault at exit that only shows when cases share a process",
     [("S.A", "pass"), ("S.B", "leaks_when_shared")], 2,
     [[([], "", {SHARE})]]),
    ("two runs at once on one build folder",
     [("S.A", "env"), ("S.B", "env"), ("T.A", "env"), ("T.B", "env")], 2,
     [[([], "S.B", {"S.B", "prog run 1/2"}), ([], "T.A", {"T.A", "prog run 2/2"})]] * 3),
    ("a run with the share filtered out, after a run that passed",
     [("S.A", "env"), ("S.B", "env")], 2,
     [[([], "", set())],
      [(["-R", r"^S\.B$"], "S.B", {"S.B"})],
      [(["-E", " run "], "S.A", {"S.A"})]]),
    ("a case selected while fixture set-ups are kept out",
     [("S.A", "env"), ("S.B", "env")], 2,
     [[([], "", set())],
      [(["-R", r"^S\.B$", "-FA", ".*"], "S.B", {"S.B"})]]),
    ("a repeat until the case passes runs the case again",
     [("S.A", "pass"), ("S.B", "flaky:2")], 2,
     [[(["--repeat", "until-pass:2"], "", {SHARE})]]),
    ("a case that passes only after an earlier case of its process",
     [("S.A", "pass"), ("S.B", "after:S.A")], 2,
     [[([], "", set())],
      [(["-R", r"^S\.B$"], "", {"S.B"})]]),
    ("a leak at exit",
     [("S.A", "pass"), ("S.B", "leaks")], 2,
     [[([], "", {SHARE, "S.B"})]]),
    ("a hang at the program's exit",
     [("S.A", "pass"), ("S.B", "hangs_at_exit")], 2,
     [[([], "", {SHARE, "S.B"})]]),
    ("a hang at exit after closing its output",
     [("S.A", "pass"), ("S.B", "hangs_silently_at_exit")], 2,
     [[([], "", {SHARE, "S.B"})]]),
    ("a case listed but never reported",
     [("S.A", "pass"), ("S.B", "never_reported"), ("S.C", "pass")], 3,
     [[([], "", {"S.B", SHARE})]]),
    ("a crash half way through a share",
     [("S.A", "pass"), ("S.B", "crash"), ("S.C", "pass")], 3,
     [[([], "", {"S.B", SHARE})]]),
    ("a suite's tear-down fails beside another failed case of its process",
     [("S.A", "fail"), ("T.A", "suite_teardown_fails"), ("T.B", "pass")], 3,
     [[([], "", {"S.A", "T.A", SHARE})]]),
    ("a hang in a case",
     [("S.A", "hang"), ("S.B", "pass")], 2,
     [[([], "", {"S.A", SHARE})]]),
]


def default_sigint():
    # A run started in the background of a shell ignores SIGINT.
    signal.signal(signal.SIGINT, signal.SIG_DFL)


class Project:
    """A build folder holding the stand-in program and its registered cases."""

    def __init__(self, root, cases, share):
        self.dir = root
        os.makedirs(root, exist_ok=True)
        self.plan = os.path.join(root, "plan.json")
        with open(self.plan, "w", encoding="utf-8") as f:
            json.dump({"cases": [list(c) for c in cases]}, f)
        prog = os.path.join(root, "prog")
        with open(os.path.join(HERE, "standin_gtest.py"), encoding="utf-8") as f:
            body = f.read().split("\n", 1)[1]
        with open(prog, "w", encoding="utf-8") as f:
            f.write(f"#!{sys.executable}\n{body}")
        os.chmod(prog, 0o755)
        subprocess.run(
            [CMAKE, f"-DEXE={prog}", f"-DWORK_DIR={root}",
             f"-DCTEST_FILE={root}/prog_cases.cmake", f"-DRESULTS_DIR={root}/prog_cases",
             f"-DRUNNER={CMAKE_DIR}/run_test_cases.py",
             f"-DREPORTER={CMAKE_DIR}/report_test_case.sh",
             f"-DPYTHON={sys.executable}", "-DTARGET=prog", f"-DSHARE={share}",
             f"-DCASE_TIMEOUT={CASE_TIMEOUT}", "-DOWN_PROCESS=",
             "-P", f"{CMAKE_DIR}/VexorTestCases.cmake"],
            env=self.env(""), check=True, capture_output=True)
        with open(os.path.join(root, "CTestTestfile.cmake"), "w", encoding="utf-8") as f:
            f.write("include(prog_cases.cmake)\n")

    def env(self, fail):
        return dict(os.environ, STANDIN_PLAN=self.plan, STANDIN_FAIL=fail)

    def start(self, args, fail, junit):
        return subprocess.Popen(
            [CTEST, "--test-dir", self.dir, "-j", "4", "--output-junit", junit, *args],
            env=self.env(fail), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            preexec_fn=default_sigint)


def failed_tests(junit):
    """The tests that did not pass, from ctest's JUnit file."""
    root = ET.parse(junit).getroot()
    return {c.get("name") for c in root.iter("testcase") if c.get("status") not in ("run", "disabled")}


def run_row(root, cases, share, steps):
    """Runs a row's steps on a folder of its own: for each ctest run, what
    it was, the tests that failed, its exit status and its output."""
    project = Project(root, cases, share)
    seen = []
    for s, runs in enumerate(steps):
        started = []
        for r, (args, fail, _) in enumerate(runs):
            junit = os.path.join(project.dir, f"junit-{s}-{r}.xml")
            started.append((project.start(args, fail, junit), junit))
        outputs = [proc.communicate()[0].decode(errors="replace") for proc, _ in started]
        for (args, fail, _), (proc, junit), output in zip(runs, started, outputs):
            seen.append((f"step {s}, ctest {args} failing {fail!r}", failed_tests(junit),
                         proc.returncode, output))
    return seen


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        return False


class TestCaseRunner(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="vexor-runner-")
        self.addCleanup(shutil.rmtree, self.root, True)

    def test_every_failed_case_fails_the_run_by_name(self):
        # A few rows at once.
        with ThreadPoolExecutor(max_workers=4) as pool:
            futures = [pool.submit(run_row, os.path.join(self.root, str(n)), cases, share, steps)
                       for n, (_, cases, share, steps) in enumerate(ROWS)]
        for (name, _, _, steps), future in zip(ROWS, futures):
            with self.subTest(name):
                expected = [e for runs in steps for _, _, e in runs]
                for want, (step, got, status, output) in zip(expected, future.result()):
                    self.assertEqual(got, want, f"{step}:\n{output}")
                    self.assertEqual(status != 0, bool(want), f"{step}:\n{output}")

    def test_interrupting_ctest_ends_every_program_it_started(self):
        for name, args in (("a share", []), ("a case alone", ["-R", r"^S\.A$"])):
            with self.subTest(name):
                project = Project(tempfile.mkdtemp(dir=self.root), [("S.A", "hang"), ("S.B", "pass")], 2)
                ctest = project.start(args, "", os.path.join(project.dir, "junit.xml"))
                reader = threading.Thread(target=ctest.communicate, daemon=True)
                reader.start()
                pids = project.plan + ".pids"
                deadline = time.monotonic() + 30
                while not read(pids).strip():
                    self.assertLess(time.monotonic(), deadline, "the hanging case never started")
                    time.sleep(0.05)
                program = int(read(pids).split()[0])
                ctest.send_signal(signal.SIGINT)
                ctest.wait(timeout=30)
                deadline = time.monotonic() + 10
                while alive(program) and time.monotonic() < deadline:
                    time.sleep(0.05)
                still = alive(program)
                if still:
                    os.kill(program, signal.SIGKILL)
                self.assertFalse(still, "the test program outlived the interrupted run")

    def test_a_process_a_case_left_in_a_session_of_its_own_ends_with_the_run(self):
        for name, args in (("a share", []), ("a case alone", ["-R", r"^S\.A$"])):
            with self.subTest(name):
                project = Project(tempfile.mkdtemp(dir=self.root), [("S.A", "leaves_a_session"), ("S.B", "pass")], 2)
                ctest = project.start(args, "", os.path.join(project.dir, "junit.xml"))
                ctest.communicate(timeout=120)
                left = [int(p) for p in read(project.plan + ".pids").split()]
                self.assertTrue(left, "the case left nothing behind")
                still = [p for p in left if alive(p)]
                for p in still:
                    os.kill(p, signal.SIGKILL)
                self.assertEqual(still, [], "a process the case left outlived the run")


if __name__ == "__main__":
    unittest.main()
