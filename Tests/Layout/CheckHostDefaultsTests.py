#!/usr/bin/env python3
"""Tests of scripts/check-host-defaults on a planted source tree."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts", "check-host-defaults")

# What each planted file holds, and the lines of its defaults to the host.
CASES = {
    "Sources/Module/Store.hpp": (
        "#pragma once\n"
        "struct Store {\n"
        "    static constexpr long limit{172'800};\n"
        "    static void write(const Path& path, const SystemEnv& env = SystemEnv::host());\n"
        "    static void read(const Path& path,\n"
        "                     const SystemEnv& env =\n"
        "                         auren::SystemEnv::host(), int flags = 0);\n"
        "    std::reference_wrapper<const SystemEnv> env = SystemEnv::host();\n"
        "    const SystemEnv* pointer = &SystemEnv::host();\n"
        "    std::reference_wrapper<const SystemEnv> braced{SystemEnv::host()};\n"
        "};\n",
        [4, 6, 8, 9, 10],
    ),
    "Sources/Module/Store.cpp": (
        "// void old(const SystemEnv& env = SystemEnv::host());\n"
        "/* const SystemEnv& env = SystemEnv::host(); */\n"
        "const char* text = \"const SystemEnv& env = SystemEnv::host()\";\n"
        "namespace {\n"
        "const SystemEnv& fallback = SystemEnv::host();\n"
        "}\n"
        "void Store::write(const Path& path, const SystemEnv& env) {\n"
        "    const Date now = SystemEnv::host().wallNow();\n"
        "    run(Services{SystemEnv::host(), 1}, SystemEnv::host());\n"
        "    const SystemEnv& local = SystemEnv::host();\n"
        "    call({.env = SystemEnv::host(), .count = 1});\n"
        "    auto later = [](const SystemEnv& env = SystemEnv::host()) { return &env; };\n"
        "    if (path.empty()) { const SystemEnv& inner = SystemEnv::host(); }\n"
        "}\n",
        [5, 12],
    ),
    "Sources/murmel/main.cpp": (
        "int run(const SystemEnv& env = SystemEnv::host());\n",
        [],
    ),
}


class CheckHostDefaults(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="check-host-defaults-")
        for path, (text, _) in CASES.items():
            full = os.path.join(self.root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as out:
                out.write(text)
        self.allowlist = os.path.join(self.root, "allowlist.txt")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def run_script(self, *arguments):
        return subprocess.run([sys.executable, SCRIPT, "--root", self.root, *arguments],
                              capture_output=True, text=True)

    def write_allowlist(self, lines):
        with open(self.allowlist, "w") as out:
            out.write("# comment\n" + "".join(line + "\n" for line in lines))

    def test_defaults_are_found_in_declarations_but_not_in_locals_reads_calls_comments_or_main(self):
        result = self.run_script()
        self.assertEqual(result.returncode, 1, result.stdout)
        for path, (_, lines) in CASES.items():
            reported = [line for line in result.stdout.splitlines() if line.startswith(path)]
            if not lines:
                self.assertEqual(reported, [], path)
                continue
            self.assertEqual(len(reported), 1, result.stdout)
            self.assertIn("lines " + ", ".join(str(line) for line in lines) + ")", reported[0])
        self.assertIn("7 defaults to the host in 2 files", result.stdout)

    def test_the_allowlist_only_shrinks(self):
        # (allowlist lines, exit status, what the output must hold)
        table = [
            (["Sources/Module/Store.hpp 5", "Sources/Module/Store.cpp 2"], 0, "0 problem(s)"),
            (["Sources/Module/Store.hpp 6", "Sources/Module/Store.cpp 2"], 1,
             "Sources/Module/Store.hpp is listed with 6 defaults to the host but has 5: lower its entry"),
            (["Sources/Module/Store.hpp 4", "Sources/Module/Store.cpp 2"], 1,
             "Sources/Module/Store.hpp: 5 defaults to SystemEnv::host() (lines 4, 6, 8, 9, 10), more than the 4"),
            (["Sources/Module/Store.hpp 5"], 1, "Sources/Module/Store.cpp:5: a default to SystemEnv::host()"),
            (["Sources/Module/Store.hpp 5", "Sources/Module/Store.cpp 2", "Sources/Module/Gone.hpp 1"], 1,
             "Gone.hpp is listed with 1 defaults to the host but has 0: lower its entry (or take it off)"),
            (["Sources/Module/Store.hpp five"], 2, "expected '<file> <count>'"),
        ]
        for lines, status, expected in table:
            with self.subTest(lines=lines):
                self.write_allowlist(lines)
                result = self.run_script("--allowlist", self.allowlist)
                self.assertEqual(result.returncode, status, result.stdout)
                self.assertIn(expected, result.stdout)

    def test_a_written_allowlist_passes_and_fails_on_a_planted_default(self):
        written = self.run_script("--write-allowlist", self.allowlist)
        self.assertEqual(written.returncode, 0, written.stdout)
        with open(self.allowlist) as handle:
            entries = [line.strip() for line in handle if not line.startswith("#")]
        self.assertEqual(entries, ["Sources/Module/Store.cpp 2", "Sources/Module/Store.hpp 5"])
        self.assertEqual(self.run_script("--allowlist", self.allowlist).returncode, 0)
        with open(os.path.join(self.root, "Sources/Module/Store.cpp"), "a") as out:
            out.write("void more(const SystemEnv& env = SystemEnv::host());\n")
        planted = self.run_script("--allowlist", self.allowlist)
        self.assertEqual(planted.returncode, 1)
        self.assertIn("Sources/Module/Store.cpp: 3 defaults to SystemEnv::host() (lines 5, 12, 15)", planted.stdout)


    def test_the_host_by_another_name_and_an_unset_record_member_of_a_header_are_defaults(self):
        # A tree of its own: (file, text, the lines reported).
        planted = [
            ("Sources/Other/Request.hpp",
             "#pragma once\n"
             "struct Request {\n"
             "    SystemEnv env;\n"
             "    auren::SystemEnv other{};\n"
             "    SystemEnv copied = SystemEnv::system();\n"
             "    SystemEnv made = SystemEnv{};\n"
             "    std::reference_wrapper<const SystemEnv> given;\n"
             "    std::optional<SystemEnv> maybe;\n"
             "    static void run(SystemEnv env = SystemEnv::system());\n"
             "};\n"
             "class Store {\n"
             "    const SystemEnv env_;\n"
             "};\n",
             [3, 4, 5, 6, 9]),
            ("Sources/Other/Request.cpp",
             "namespace {\n"
             "struct Removal {\n"
             "    SystemEnv env;\n"
             "};\n"
             "}\n"
             "void run(const SystemEnv& env) {\n"
             "    SystemEnv local;\n"
             "    const SystemEnv copy = SystemEnv::system();\n"
             "}\n",
             []),
        ]
        root = tempfile.mkdtemp(prefix="check-host-defaults-other-")
        self.addCleanup(shutil.rmtree, root, True)
        for path, text, _ in planted:
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as out:
                out.write(text)
        result = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1, result.stdout)
        for path, _, lines in planted:
            reported = [line for line in result.stdout.splitlines() if line.startswith(path)]
            if not lines:
                self.assertEqual(reported, [], result.stdout)
                continue
            self.assertEqual(len(reported), 1, result.stdout)
            self.assertIn("lines " + ", ".join(str(line) for line in lines) + ")", reported[0])


if __name__ == "__main__":
    unittest.main()
