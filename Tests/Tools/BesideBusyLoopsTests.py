#!/usr/bin/env python3
"""Tests of scripts/beside-busy-loops, which `make test-busy` runs the suites beside."""

import os
import subprocess
import time
import unittest

from tool_test_support import alive, assert_refused

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts", "beside-busy-loops")

# Prints the processes beside it (the loops) once as many as it is given
# hold one core each, each as "<pid> <cores it may run on>".
SIBLINGS = ('beside() { for pid in $(cat /proc/$PPID/task/*/children); do [ $pid = $$ ] || '
            'echo $pid $(grep Cpus_allowed_list /proc/$pid/status | cut -f2); done; }; '
            'i=0; while [ $(beside | grep -c " [0-9]*$") -lt "$0" ] && [ $i -lt 600 ]; do '
            'sleep 0.05; i=$((i+1)); done; beside')


def allowed():
    return sorted(os.sched_getaffinity(0))


class BesideBusyLoopsTests(unittest.TestCase):
    def test_a_loop_holds_each_core_asked_for_and_ends_with_the_command(self):
        cores = allowed()
        # (options, cores kept busy)
        cases = [([], cores), (["--cores", "1"], cores[:1])]
        for options, busy in cases:
            with self.subTest(options=options):
                result = subprocess.run([SCRIPT, *options, "sh", "-c", SIBLINGS, str(len(busy))],
                                        capture_output=True, text=True, timeout=120)
                self.assertEqual(result.returncode, 0, result.stderr)
                loops = {int(pid): where for pid, where in (line.split() for line in result.stdout.splitlines())}
                self.assertEqual(sorted(loops.values()), sorted(str(core) for core in busy))
                deadline = time.monotonic() + 10
                while any(alive(pid) for pid in loops) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertFalse(any(alive(pid) for pid in loops), "a loop outlived the command")

    def test_the_commands_exit_status_is_the_scripts(self):
        for status in [0, 3]:
            with self.subTest(status=status):
                result = subprocess.run([SCRIPT, "--cores", "1", "sh", "-c", f"exit {status}"], timeout=60)
                self.assertEqual(result.returncode, status)

    def test_a_wrong_call_says_what_is_wrong(self):
        # (arguments, words of the sentence)
        cases = [
            ([], "usage: beside-busy-loops"),
            (["--cores", "many", "true"], '--cores takes a number of cores, not "many"'),
            (["--after", "1.5", "true"], '--after takes a whole number of seconds, not "1.5"'),
        ]
        assert_refused(self, SCRIPT, cases)


if __name__ == "__main__":
    unittest.main()
