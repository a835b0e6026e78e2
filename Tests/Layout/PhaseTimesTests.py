#!/usr/bin/env python3
"""Tests of scripts/phase-times, the phase line of make test."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts", "phase-times")


def phase_times(folder, *args):
    return subprocess.run([sys.executable, SCRIPT, "--dir", folder, *args], capture_output=True, text=True)


def record(folder, name):
    with open(os.path.join(folder, name.replace(" ", "-")), encoding="utf-8") as f:
        return f.read().split()


class PhaseTimesTests(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def test_run_gives_back_the_commands_exit_status_and_records_it(self):
        # (command, exit status make must see)
        cases = [
            (["true"], 0),
            (["sh", "-c", "exit 3"], 3),
            (["sh", "-c", "kill -TERM $$"], 128 + 15),
            (["/nonexistent/command"], 127),
        ]
        for command, status in cases:
            with self.subTest(command=command):
                result = phase_times(self.folder, "run", "debug build", "--", *command)
                self.assertEqual(result.returncode, status)
                if status != 127:
                    self.assertEqual(int(record(self.folder, "debug build")[2]), status)

    def test_cpu_seconds_count_the_processes_the_command_waited_for(self):
        # The CPU is spent by a grandchild, as a compiler under ninja under cmake.
        burn = "import time\nwhile time.process_time() < 0.3: pass\n"
        result = phase_times(self.folder, "run", "debug tests", "--", "sh", "-c", f'"{sys.executable}" -c "{burn}"')
        self.assertEqual(result.returncode, 0, result.stderr)
        wall, cpu, _ = record(self.folder, "debug tests")
        self.assertGreaterEqual(float(cpu), 0.3)
        self.assertGreaterEqual(float(wall), float(cpu) - 0.05)

    def test_report_gives_each_phase_with_its_change_from_the_run_before(self):
        os.makedirs(self.folder, exist_ok=True)
        for name, now, before in [("engines", "10.0 20.0 0", "20.0 10.0 0"),
                                  ("debug-build", "150.0 300.0 2", None),
                                  ("tsan-tests", None, "5.0 5.0 0")]:
            path = os.path.join(self.folder, name)
            for file, text in [(path, now), (path + ".previous", before)]:
                if text:
                    with open(file, "w", encoding="utf-8") as f:
                        f.write(text + "\n")
        result = phase_times(self.folder, "report", "engines", "debug build", "tsan tests")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()[1:]
        self.assertEqual(len(lines), 3)
        self.assertRegex(lines[0], r"engines +10 s wall \(-50 %\) +20 s CPU \(\+100 %\)$")
        self.assertRegex(lines[1], r"debug build +150 s wall +300 s CPU +\(exit status 2\)$")
        self.assertRegex(lines[2], r"tsan tests +not run$")

    def test_a_failed_run_is_not_what_the_next_run_compares_with(self):
        # (exit status of the second run, whether the third compares with it)
        for second, compared in [(0, True), (1, False)]:
            with self.subTest(second=second), tempfile.TemporaryDirectory() as folder:
                phase_times(folder, "run", "debug build", "--", "true")
                first = record(folder, "debug build")
                phase_times(folder, "run", "debug build", "--", "sh", "-c", f"exit {second}")
                middle = record(folder, "debug build")
                phase_times(folder, "run", "debug build", "--", "true")
                with open(os.path.join(folder, "debug-build.previous"), encoding="utf-8") as f:
                    self.assertEqual(f.read().split(), middle if compared else first)

    def test_a_cleared_phase_reports_not_run_and_compares_with_its_last_run(self):
        phase_times(self.folder, "run", "tsan build", "--", "true")
        first = record(self.folder, "tsan build")
        phase_times(self.folder, "clear", "tsan build")
        self.assertIn("not run", phase_times(self.folder, "report", "tsan build").stdout)
        phase_times(self.folder, "run", "tsan build", "--", "true")
        with open(os.path.join(self.folder, "tsan-build.previous"), encoding="utf-8") as f:
            self.assertEqual(f.read().split(), first)


if __name__ == "__main__":
    unittest.main()
