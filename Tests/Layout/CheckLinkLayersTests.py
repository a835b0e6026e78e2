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
    # Two modules: a core that (in its faulty form) needs what only the
    # meeting module above it defines.
    "Core": {"core.c": "int core_entry(void) { return 1; }\n"},
    "CoreReaching": {"core_reaching.c": "int meeting_entry(void);\n"
                     "int core_entry(void) { return meeting_entry(); }\n"},
    "Meeting": {"meeting.c": "int core_entry(void);\nint meeting_entry(void) { return core_entry() + 1; }\n"},
}


class BuiltArchives(unittest.TestCase):
    """The archives of ARCHIVES, built once for the tests of a class."""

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



class CheckLinkLayers(BuiltArchives):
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


class CheckModuleLayers(BuiltArchives):
    """The modules and their order as the build lists them (--modules)."""

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w") as out:
            out.write(text)
        return path

    def modules_file(self, lines):
        """A modules file of (name, archive, links) lines, in declaration order."""
        return self.write("modules.txt", "".join(f"{name}\t{self.archives[archive]}\t{' '.join(links)}\n"
                                                 for name, archive, links in lines))

    def run_modules(self, lines, readme_rows=None):
        command = [sys.executable, SCRIPT, "--modules", self.modules_file(lines)]
        if readme_rows is not None:
            table = "".join(f"| `{row}` | what | `AurenCore/` |\n" for row in readme_rows)
            command += ["--readme", self.write("README.md", "## Folders\n\n| Folder | What | May include |\n"
                                                             f"|---|---|---|\n{table}\n## Next\n")]
        result = subprocess.run(command, capture_output=True, text=True)
        return result.returncode, result.stdout.splitlines(), result.stderr

    def test_modules_in_link_order(self):
        upward = ["AurenCore needs meeting_entry, which only AurenMeeting, a layer above it, defines"]
        cases = [
            ("two modules, downward", [("AurenCore", "Core", []), ("AurenMeeting", "Meeting", ["AurenCore"])], 0, []),
            ("the core needs a symbol only the meeting module defines",
             [("AurenCore", "CoreReaching", []), ("AurenMeeting", "Meeting", ["AurenCore", "Threads::Threads"])], 1,
             upward),
            # Declared first, the meeting module still links after what it links.
            ("the order comes from the links, not the declarations",
             [("AurenMeeting", "Meeting", ["AurenCore"]), ("AurenCore", "CoreReaching", [])], 1, upward),
            ("a module declared between keeps its place",
             [("AurenCore", "Core", []), ("Middle", "Middle", ["Low"]), ("Low", "Low", []),
              ("AurenMeeting", "Meeting", ["AurenCore"])], 0, []),
        ]
        for name, lines, status, expected in cases:
            with self.subTest(name):
                got_status, got_lines, error = self.run_modules(lines)
                self.assertEqual(got_status, status, error)
                self.assertEqual(got_lines, expected)

    def test_module_rows_in_link_order(self):
        lines = [("AurenMeeting", "Meeting", ["AurenCore"]), ("AurenCore", "Core", [])]
        cases = [
            ("in link order, sub-folders and other rows between",
             ["AurenCore/", "AurenCore/Base/", "murmel/", "AurenMeeting/", "AurenMeeting/Workspace/Review/"], 0, []),
            ("a module without a row", ["AurenMeeting/"], 0, []),
            ("out of order", ["AurenMeeting/", "AurenCore/Base/", "AurenCore/"], 1,
             ["README.md:5: the row of `AurenMeeting/` stands where `AurenCore/` belongs: the module rows go in "
              "link order, lowest first (AurenCore, AurenMeeting)"]),
        ]
        for name, rows, status, expected in cases:
            with self.subTest(name):
                got_status, got_lines, error = self.run_modules(lines, rows)
                self.assertEqual(got_status, status, error)
                self.assertEqual([line.replace(self.folder + os.sep, "") for line in got_lines], expected)

    def test_refusals_of_a_modules_file(self):
        cycle = [("AurenCore", "Core", ["AurenMeeting"]), ("AurenMeeting", "Meeting", ["AurenCore"])]
        status, _, error = self.run_modules(cycle)
        self.assertEqual(status, 65)
        self.assertIn("the modules link in a cycle: AurenCore -> AurenMeeting -> AurenCore", error)
        broken = self.write("broken.txt", "AurenCore libAurenCore.a\n")
        result = subprocess.run([sys.executable, SCRIPT, "--modules", broken], capture_output=True, text=True)
        self.assertEqual(result.returncode, 65)
        self.assertIn("expected '<name> TAB <archive> TAB <linked modules>'", result.stderr)


if __name__ == "__main__":
    unittest.main()
