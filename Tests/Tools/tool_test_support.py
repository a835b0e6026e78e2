"""What the test tools' own tests share."""

import os
import subprocess


def alive(pid):
    """Whether a process of that id is still there."""
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def assert_refused(test, program, cases):
    """Runs `program` with each case's arguments: exit status 64, and the
    case's sentence on standard error. `cases` holds (arguments, sentence)."""
    for arguments, sentence in cases:
        with test.subTest(arguments=arguments):
            result = subprocess.run([program, *arguments], capture_output=True, text=True, timeout=60)
            test.assertEqual(result.returncode, 64)
            test.assertIn(sentence, result.stderr)
