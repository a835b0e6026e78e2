#!/usr/bin/env python3
"""Tests of scripts/check-link-layers on archives built here from small C files."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts", "check-link-layers")
COMPILER = shutil.which("cc") or shutil.which("clang-16") or shutil.which("gcc")

# Each archive: name -> {file name: C text}.
ARCHIVES = {
    "Low": {"low.c": "int shared_helper(void) { return 1; }\nint low_entry(void) { return shared_helper(); }\n"},
    "Middle": {"middle.c": "int low_entry(void);\nint middle_entry(void) { return low_entry() + 1; }\n"},
    # Needs a function of the layer above it, and one of the C library.
    "Reaching": {"reaching.c": "#include <string.h>\nint middle_entry(void);\n"
                 "int reaching(const char* text) { return middle_entry() + (int)strlen(text); }\n"},
    "Top": {"top.c": "int middle_entry(void);\nint top_entry(void) { return middle_entry(); }\n"},
}


class CheckLinkLayers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if COMPILER is None:
            raise unittest.SkipTest("no C compiler")
        cls.folder = tempfile.mkdtemp(prefix="check-link-layers-")
        cls.archives = {}
        for name, files in ARCHIVES.items():
            objects = []
            for file_name, text in files.items():
                source = os.path.join(cls.folder, file_name)
                with open(source, "w") as out:
                    out.write(text)
                objects.append(source[:-2] + ".o")
                subprocess.run([COMPILER, "-c", source, "-o", objects[-1]], check=True)
            archive = os.path.join(cls.folder, f"lib{name}.a")
            subprocess.run(["ar", "rcs", archive] + objects, check=True)
            cls.archives[name] = archive

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def run_check(self, *names):
        result = subprocess.run([sys.executable, SCRIPT] + [self.archives.get(n, n) for n in names],
                                capture_output=True, text=True)
        return result.returncode, result.stdout.splitlines(), result.stderr

    def test_layers(self):
        cases = [
            ("downward only", ("Low", "Middle", "Top"), 0, []),
            ("a layer that needs the one above it", ("Low", "Reaching", "Middle"), 1,
             ["Reaching needs middle_entry, which only Middle, a layer above it, defines"]),
            ("two layers up", ("Middle", "Top", "Low"), 1,
             ["Middle needs low_entry, which only Low, a layer above it, defines"]),
            ("the order turned round", ("Top", "Middle", "Low"), 1,
             ["Top needs middle_entry, which only Middle, a layer above it, defines",
              "Middle needs low_entry, which only Low, a layer above it, defines"]),
        ]
        for name, order, status, lines in cases:
            with self.subTest(name):
                got_status, got_lines, _ = self.run_check(*order)
                self.assertEqual(got_status, status)
                self.assertEqual(got_lines, lines)

    def test_refusals(self):
        status, _, error = self.run_check("Low")
        self.assertEqual(status, 64)
        self.assertIn("usage", error)
        missing = os.path.join(self.folder, "libMissing.a")
        status, _, error = self.run_check("Low", missing)
        self.assertEqual(status, 66)
        self.assertIn(f"{missing} does not exist; build it first.", error)


if __name__ == "__main__":
    unittest.main()
