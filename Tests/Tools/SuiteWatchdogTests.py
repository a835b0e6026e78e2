#!/usr/bin/env python3
"""Tests of suite-watchdog, which stops a CTest entry once it makes no progress.

    SuiteWatchdogTests.py WATCHDOG
"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from tool_test_support import alive, assert_refused

WATCHDOG = None

# The watchdogs these tests start add no lines to the times file of the run
# that runs them (make test's); the test of that file names its own.
os.environ.pop("AUREN_SUITE_TIMES", None)

# Spins until this process has used the CPU seconds given.
SPIN = 'import sys, time\nwhile time.process_time() < float(sys.argv[1]): pass\n'


def watched(*command, quiet=2, work=60, **options):
    return subprocess.run([WATCHDOG, "--quiet", str(quiet), "--work", str(work), "--", *command],
                          capture_output=True, text=True, timeout=120, **options)


class SuiteWatchdogTests(unittest.TestCase):
    def test_a_command_that_ends_is_reported_as_it_ended(self):
        # (command, status CTest must see)
        cases = [
            (["true"], 0),
            (["sh", "-c", "exit 7"], 7),
            (["sh", "-c", "kill -SEGV $$"], -signal.SIGSEGV),
            (["sh", "-c", "kill -ABRT $$"], -signal.SIGABRT),
            (["/nonexistent/command"], 127),
        ]
        for command, status in cases:
            with self.subTest(command=command):
                result = watched(*command)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertNotIn("stopped", result.stderr)

    def test_a_command_that_makes_no_progress_is_stopped_with_its_reason(self):
        # (command, limits, words of the reason)
        cases = [
            ("waits for nothing", ["sleep", "60"], {"quiet": 1}, "less than half a second of CPU in the last 1 s"),
            ("spins for ever", [sys.executable, "-c", SPIN, "600"], {"quiet": 60, "work": 1}, "past its limit of 1 s"),
            ("spins in a child", ["sh", "-c", f'"{sys.executable}" -c "$0" 600', SPIN], {"quiet": 60, "work": 1},
             "past its limit of 1 s"),
        ]
        for name, command, limits, reason in cases:
            with self.subTest(name):
                started = time.monotonic()
                result = watched(*command, **limits)
                self.assertEqual(result.returncode, 124, result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertLess(time.monotonic() - started, 30)

    def test_work_in_processes_that_come_and_go_is_progress(self):
        # Each child spins 0.4 s of CPU and is waited for: its seconds move to
        # its parent's, and together they outlast the quiet limit (half a
        # second of CPU in 3 s, which a busy machine still gives).
        script = f'for i in $(seq 15); do "{sys.executable}" -c "$0" 0.4; done; echo worked'
        result = watched("sh", "-c", script, SPIN, quiet=3, work=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.strip(), "worked")

    def test_the_cpu_and_wall_seconds_of_each_command_are_added_to_the_times_file(self):
        # A child spins 1 s of CPU; the line of a second command follows the first's.
        with tempfile.TemporaryDirectory() as folder:
            times = os.path.join(folder, "times.txt")
            environment = dict(os.environ, AUREN_SUITE_TIMES=times)
            for status in (0, 7):
                script = f'"{sys.executable}" -c "$0" 1; exit {status}'
                result = watched("sh", "-c", script, SPIN, quiet=30, env=environment)
                self.assertEqual(result.returncode, status, result.stderr)
            with open(times, encoding="utf-8") as f:
                lines = f.read().splitlines()
            self.assertEqual(len(lines), 2, lines)
            for line, status in zip(lines, (0, 7)):
                cpu, wall, command = line.split(" ", 2)
                self.assertGreaterEqual(float(cpu), 1.0, line)
                self.assertGreaterEqual(float(wall), 0.0, line)
                self.assertTrue(command.startswith("-c ") and command.endswith(f"exit {status} " + SPIN.replace("\n", " ")), line)

    def test_a_stopped_command_leaves_none_of_its_processes(self):
        with tempfile.TemporaryDirectory() as folder:
            pids = os.path.join(folder, "pids")
            # A child in the command's group and one in a session of its own.
            script = f'sleep 60 & echo $! > {pids}; setsid sleep 60 & echo $! >> {pids}; wait'
            result = watched("sh", "-c", script, quiet=1)
            self.assertEqual(result.returncode, 124, result.stderr)
            with open(pids, encoding="utf-8") as f:
                left = [int(line) for line in f if line.strip()]
            self.assertEqual(len(left), 2)
            deadline = time.monotonic() + 10
            while any(alive(pid) for pid in left) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertEqual([pid for pid in left if alive(pid)], [])

    def test_a_termination_is_passed_on_to_the_command(self):
        # Sent as soon as the command runs: it reaches the command even when
        # the watchdog has not yet looked at it.
        process = subprocess.Popen([WATCHDOG, "--quiet", "60", "--work", "60", "--", "sh", "-c",
                                    'trap "exit 3" TERM; echo $$; while :; do sleep 0.05; done'],
                                   stdout=subprocess.PIPE, text=True)
        self.addCleanup(process.stdout.close)
        command = int(process.stdout.readline())
        self.addCleanup(lambda: alive(command) and os.kill(command, signal.SIGKILL))
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(timeout=30), 3)

    def test_a_wrong_call_says_what_is_wrong(self):
        # (arguments, words of the sentence)
        cases = [
            ([], "no command given"),
            (["--quiet", "0", "--", "true"], "--quiet takes a number of seconds above zero, not \"0\""),
            (["--work", "soon", "--", "true"], "--work takes a number of seconds above zero, not \"soon\""),
            (["--later", "--", "true"], "unknown option --later"),
        ]
        assert_refused(self, WATCHDOG, cases)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    WATCHDOG = sys.argv.pop(1)
    unittest.main()
