#!/usr/bin/env python3
"""Tests of scripts/count-parameters on a planted source tree."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts", "count-parameters")

# What each planted file holds, and the functions over six parameters the
# counter must find in it (name, count), in line order.
CASES = {
    "Long.hpp": (
        "#pragma once\n"
        "#define MACRO(a, b, c, d, e, f, g) a\n"
        "struct Long {\n"
        "    Long(int a, int b, int c, int d, int e, int f, int g);\n"
        "    static void run(const std::string& a, std::shared_ptr<const X> b, std::function<void(int, int)> c,\n"
        "                    Y d, Z e, W f, std::stop_token stop = {});\n"
        "    explicit Long(const Request& request);\n"
        "};\n",
        [("Long", 7), ("run", 7)],
    ),
    "Long.cpp": (
        "#include \"Long.hpp\"\n"
        "// void commented(int a, int b, int c, int d, int e, int f, int g);\n"
        "Long::Long(int a, int b, int c, int d, int e, int f, int g) : a_(a), b_(b) {}\n"
        "void Long::run(const std::string& a, std::shared_ptr<const X> b, std::function<void(int, int)> c, Y d,\n"
        "               Z e, W f, std::stop_token stop) {\n"
        "    call(a, b, c, d, e, f, stop);\n"
        "    other(std::move(a), b, \"x, y\", d, e, f, g);\n"
        "    auto lambda = [](int a, int b, int c, int d, int e, int f, int g) { return a; };\n"
        "    std::function<void(int, int, int, int, int, int, int)> type;\n"
        "    const std::string text = \"void quoted(int a, int b, int c, int d, int e, int f, int g);\";\n"
        "    if (a < b && c > d) return;\n"
        "}\n"
        "namespace {\n"
        "std::optional<int> helper(const A& a, B* b, C c, D d, E e, F f, G g, H h) { return {}; }\n"
        "int six(int a, int b, int c, int d, int e, int f) { return a; }\n"
        "}\n",
        [("Long", 7), ("run", 7), ("helper", 8)],
    ),
}


class CountParameters(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="count-parameters-")
        folder = os.path.join(self.root, "Sources", "Module")
        os.makedirs(folder)
        for name, (text, _) in CASES.items():
            with open(os.path.join(folder, name), "w") as out:
                out.write(text)
        self.allowlist = os.path.join(self.root, "allowlist.txt")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def run_script(self, *arguments):
        return subprocess.run([sys.executable, SCRIPT, "--root", self.root, "--folder", "Sources/Module", *arguments],
                              capture_output=True, text=True)

    def write_allowlist(self, lines):
        with open(self.allowlist, "w") as out:
            out.write("# comment\n" + "".join(line + "\n" for line in lines))

    def test_declarations_and_definitions_are_found_but_not_calls_lambdas_or_types(self):
        result = self.run_script()
        self.assertEqual(result.returncode, 1)
        found = []
        for line in result.stdout.splitlines()[:-1]:
            location, name, count = line.split(": ")
            found.append((os.path.basename(location.split(":")[0]), name, int(count.split()[0])))
        expected = sorted((file, name, count) for file, (_, functions) in CASES.items() for name, count in functions)
        self.assertEqual(sorted(found), expected)
        self.assertIn("5 functions with more than 6 parameters", result.stdout)

    def test_the_allowlist_lets_the_figure_only_go_down(self):
        every = ["Sources/Module/Long.hpp Long 7", "Sources/Module/Long.hpp run 7", "Sources/Module/Long.cpp Long 7",
                 "Sources/Module/Long.cpp run 7", "Sources/Module/Long.cpp helper 8"]
        cases = [
            ("every one listed", every, 0, None),
            ("more allowed than taken", every[:-1] + ["Sources/Module/Long.cpp helper 9"], 0, None),
            ("one missing", every[:-1], 1, "helper takes 8 parameters (at most 6"),
            ("one grown", every[:-1] + ["Sources/Module/Long.cpp helper 7"], 1, "more than the 7"),
            ("one no longer needed", every + ["Sources/Module/Long.cpp gone 9"], 1, "gone is no longer needed"),
            ("an overload listed once too many", every + ["Sources/Module/Long.hpp run 7"], 1,
             "run is no longer needed 1 time(s)"),
        ]
        for label, lines, code, message in cases:
            with self.subTest(label):
                self.write_allowlist(lines)
                result = self.run_script("--allowlist", self.allowlist)
                self.assertEqual(result.returncode, code, result.stderr)
                if message:
                    self.assertIn(message, result.stderr)

    def test_a_written_allowlist_passes_and_a_faulty_line_is_refused(self):
        written = self.run_script("--write-allowlist", self.allowlist)
        self.assertEqual(written.returncode, 0, written.stderr)
        self.assertEqual(self.run_script("--allowlist", self.allowlist).returncode, 0)
        self.write_allowlist(["Sources/Module/Long.cpp helper"])
        refused = self.run_script("--allowlist", self.allowlist)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn("expected '<file> <name> <parameters>'", refused.stderr)


class EveryModule(unittest.TestCase):
    """Without --folder the counter reads every module of Sources/."""

    FILES = {
        "Sources/AurenSpeakers/Edits/Replay.hpp":
            "#pragma once\nstruct Replay {\n    static Replay make(const A& a, B b, C c, D d, E e, F f, G g);\n};\n",
        "Sources/AurenCore/Base/Six.hpp": "#pragma once\nint six(int a, int b, int c, int d, int e, int f);\n",
        "Sources/AurenMeeting/Workspace/Review/Rules.cpp": "void rule(const Request& request) {}\n",
    }

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="count-parameters-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        for relative, text in self.FILES.items():
            os.makedirs(os.path.dirname(os.path.join(self.root, relative)), exist_ok=True)
            with open(os.path.join(self.root, relative), "w") as out:
                out.write(text)
        self.allowlist = os.path.join(self.root, "allowlist.txt")

    def run_with(self, lines):
        with open(self.allowlist, "w") as out:
            out.write("".join(line + "\n" for line in lines))
        return subprocess.run([sys.executable, SCRIPT, "--root", self.root, "--allowlist", self.allowlist],
                              capture_output=True, text=True)

    def test_a_seven_parameter_function_outside_the_meeting_module(self):
        cases = [
            ("not listed", [], 1,
             "Sources/AurenSpeakers/Edits/Replay.hpp:3: make takes 7 parameters (at most 6: use a request"),
            ("listed", ["Sources/AurenSpeakers/Edits/Replay.hpp make 7"], 0, None),
            ("listed in the module it was in", ["Sources/AurenMeeting/Edits/Replay.hpp make 7"], 1,
             "Sources/AurenMeeting/Edits/Replay.hpp make is no longer needed"),
        ]
        for label, lines, code, message in cases:
            with self.subTest(label):
                result = self.run_with(lines)
                self.assertEqual(result.returncode, code, result.stdout + result.stderr)
                self.assertIn("1 functions with more than 6 parameters in Sources", result.stdout)
                if message:
                    self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()
