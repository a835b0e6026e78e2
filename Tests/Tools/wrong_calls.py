"""The check the test tools' own tests share: a wrong call exits 64 with a sentence saying what is wrong."""

import subprocess


def assert_refused(test, program, cases):
    """Runs `program` with each case's arguments: exit status 64, and the
    case's sentence on standard error. `cases` holds (arguments, sentence)."""
    for arguments, sentence in cases:
        with test.subTest(arguments=arguments):
            result = subprocess.run([program, *arguments], capture_output=True, text=True, timeout=60)
            test.assertEqual(result.returncode, 64)
            test.assertIn(sentence, result.stderr)
