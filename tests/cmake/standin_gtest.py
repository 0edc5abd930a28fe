#!/usr/bin/env python3
"""Answers a test runner as a GoogleTest program does (--gtest_list_tests,
--gtest_filter, --gtest_output=json:), with each case doing what the plan in
$STANDIN_PLAN says:

  pass, fail, crash, hang (writes its process id to <plan>.pids first),
  fake_ok_then_fail   prints a line like its own passing one, then fails,
  after:<case>        passes only after <case> in the same process,
  leaks               passes, but the process fails at exit,
  leaks_when_shared   passes, but the process fails at exit when it ran
                      another case too,
  hangs_at_exit       passes, but the process never ends,
  hangs_silently_at_exit  the same, after closing its output,
  never_reported      listed, never run nor reported,
  suite_teardown_fails  passes, but its suite's tear-down fails: as
                      GoogleTest, no case's result says so, only the
                      process's exit status 1,
  leaves_a_session    passes, leaving a process in a session of its own
                      (its id in <plan>.pids),
  flaky:<n>           fails its first n runs (counted in <plan>.runs),
  env                 fails when named in $STANDIN_FAIL (after a moment, so
                      that two runs overlap).
"""
import fnmatch
import json
import os
import signal
import sys
import time

plan_path = os.environ["STANDIN_PLAN"]
with open(plan_path, encoding="utf-8") as f:
    plan = json.load(f)
cases = plan["cases"]  # [[name, behaviour], ...]

args = sys.argv[1:]
if "--gtest_list_tests" in args:
    suite = None
    for name, _ in cases:
        s, c = name.split(".", 1)
        if s != suite:
            print(f"{s}.")
            suite = s
        print(f"  {c}")
    sys.exit(0)

patterns = ["*"]
output = None
for a in args:
    if a.startswith("--gtest_filter="):
        patterns = a.split("=", 1)[1].split(":")
    elif a.startswith("--gtest_output=json:"):
        output = a.split(":", 1)[1]

ran = []
results = []
at_exit = None
for name, what in cases:
    if not any(fnmatch.fnmatchcase(name, p) for p in patterns) or what == "never_reported":
        continue
    print(f"[ RUN      ] {name}", flush=True)
    failures = []
    if what == "fail":
        failures.append("expected 1, got 2")
    elif what == "fake_ok_then_fail":
        print(f"[       OK ] {name} (0 ms)", flush=True)
        failures.append("failed after its child's passing line")
    elif what == "crash":
        os.kill(os.getpid(), signal.SIGSEGV)
    elif what == "hang":
        with open(plan_path + ".pids", "a", encoding="utf-8") as f:
            f.write(f"{os.getpid()}\n")
        while True:
            time.sleep(60)
    elif what.startswith("after:"):
        if what[len("after:"):] not in ran:
            failures.append("needs an earlier case")
    elif what == "leaks":
        at_exit = "leak"
    elif what == "leaks_when_shared":
        at_exit = "leak_when_shared"
    elif what == "hangs_at_exit":
        at_exit = "hang"
    elif what == "hangs_silently_at_exit":
        at_exit = "hang_silently"
    elif what.startswith("flaky:"):
        counter = plan_path + ".runs"
        runs = int(open(counter).read()) if os.path.exists(counter) else 0
        with open(counter, "w", encoding="utf-8") as f:
            f.write(str(runs + 1))
        if runs < int(what.split(":")[1]):
            failures.append(f"run {runs + 1} fails")
    elif what == "suite_teardown_fails":
        at_exit = "teardown"
    elif what == "leaves_a_session":
        child = os.fork()
        if child == 0:
            os.setsid()
            if os.fork() == 0:
                with open(plan_path + ".pids", "a", encoding="utf-8") as f:
                    f.write(f"{os.getpid()}\n")
                devnull = os.open(os.devnull, os.O_RDWR)
                for fd in (0, 1, 2):
                    os.dup2(devnull, fd)
                while True:
                    time.sleep(60)
            os._exit(0)
        os.waitpid(child, 0)
        while not os.path.exists(plan_path + ".pids"):
            time.sleep(0.01)
    elif what == "env":
        time.sleep(0.3)
        if name in os.environ.get("STANDIN_FAIL", "").split(","):
            failures.append("failed as asked")
    for text in failures:
        print(f"standin.cpp:1: Failure\n{text}")
    print(f"[{'  FAILED  ' if failures else '       OK '}] {name} (0 ms)", flush=True)
    ran.append(name)
    results.append((name, failures))

if output:
    suites = {}
    for name, failures in results:
        s, c = name.split(".", 1)
        test = {"name": c, "status": "RUN", "result": "COMPLETED", "classname": s}
        if failures:
            test["failures"] = [{"failure": t, "type": ""} for t in failures]
        suites.setdefault(s, []).append(test)
    with open(output, "w", encoding="utf-8") as f:
        json.dump({"testsuites": [{"name": s, "testsuite": t} for s, t in suites.items()]}, f)
failed = any(f for _, f in results)
sys.stdout.flush()
if at_exit == "leak" or (at_exit == "leak_when_shared" and len(ran) > 1):
    print("ERROR: LeakSanitizer: detected memory leaks", flush=True)
    os._exit(23)
if at_exit == "teardown":
    print("[  FAILED  ] a suite: SetUpTestSuite or TearDownTestSuite", flush=True)
    sys.exit(1)
if at_exit == "hang_silently":
    os.close(1)
    os.close(2)
if at_exit in ("hang", "hang_silently"):
    while True:
        time.sleep(60)
sys.exit(1 if failed else 0)
