#!/usr/bin/env python3
"""Tests of scripts/check-layout on the small tree of Tests/Fixtures/Layout.

Each case copies the tree, plants files or changes a row of its table, runs
the script with --root and compares its exit status and its lines.
"""

import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(PROJECT, "scripts", "check-layout")
FIXTURE = os.path.join(PROJECT, "Tests", "Fixtures", "Layout")


def row_change(folder, old, new):
    """A change of one row of the fixture's table."""
    return (f"| `{folder}/` |", old, new)


# name, files planted (path under Sources/ -> text), row changes,
# expected exit status, expected lines (each line starts with its entry; when
# the table cannot be read, status 2, what the one error line must hold).
CASES = [
    ("the tree as it is", {}, [], 0, []),

    # Includes the table does not allow.
    ("a folder the row does not name",
     {"Alpha/Sound/Bad.cpp": '#include "Alpha/Sound/Handle.hpp"\n\n#include "Alpha/Text/Letters.hpp"\n'}, [], 1,
     ['Sources/Alpha/Sound/Bad.cpp:3: `Alpha/Sound/` may not include "Alpha/Text/Letters.hpp"']),
    ("a neighbour of the one header the row names",
     {"Beta/Use/Bad.cpp": '#include "Alpha/Text/Letters.hpp"\n'}, [], 1,
     ['Sources/Beta/Use/Bad.cpp:1: `Beta/Use/` may not include "Alpha/Text/Letters.hpp"']),
    ("a folder without a row follows the folder above it",
     {"Alpha/Text/Deep/Bad.cpp": '#include "Alpha/Sound/Handle.hpp"\n'}, [], 1,
     ['Sources/Alpha/Text/Deep/Bad.cpp:1: `Alpha/Text/` may not include "Alpha/Sound/Handle.hpp"']),
    ("a sub-folder with its own row is not its module's own",
     {"Beta/Bad.cpp": '#include "Beta/Use/User.hpp"\n'}, [], 1,
     ['Sources/Beta/Bad.cpp:1: `Beta/` may not include "Beta/Use/User.hpp"']),
    ("a library the row does not name",
     {"Alpha/Base/Bad.cpp": "#include <string>\n#include <nlohmann/json.hpp>\n"}, [], 1,
     ["Sources/Alpha/Base/Bad.cpp:2: `Alpha/Base/` may not include <nlohmann/json.hpp> (nlohmann/json)"]),
    ("a file that is not in the tree",
     {"Beta/Use/Bad.cpp": '#include "Alpha/Base/Gone.hpp"\n'}, [], 1,
     ['Sources/Beta/Use/Bad.cpp:1: "Alpha/Base/Gone.hpp" is not a file of Sources/']),
    ("everything above takes what the earlier rows of the module allow",
     {"Beta/Top/Sound.cpp": '#include <pulse/stream.h>\n\n#include "Alpha/Sound/Handle.hpp"\n'}, [], 0, []),
    ("everything above without the row that allowed it",
     {"Beta/Top/Sound.cpp": '#include "Alpha/Sound/Handle.hpp"\n'},
     [row_change("Beta/Top", "everything above", "`Alpha/Text/`, `Beta/Use/User.hpp`")], 1,
     ['Sources/Beta/Top/Sound.cpp:1: `Beta/Top/` may not include "Alpha/Sound/Handle.hpp"']),

    # Cycles between folders.
    ("two folders that include each other",
     {"Alpha/Base/Loop.cpp": '#include "Alpha/Text/Letters.hpp"\n'},
     [row_change("Alpha/Base", "the standard library only", "`Text/`")], 1,
     ["cycle between folders Alpha/Base/, Alpha/Text/: Alpha/Base/ -> Alpha/Text/ (Sources/Alpha/Base/Loop.cpp:1); "
      "Alpha/Text/ -> Alpha/Base/ (Sources/Alpha/Text/Words.hpp:3)"]),
    ("three folders in a ring",
     {"Alpha/Base/Loop.cpp": '#include "Alpha/Sound/Handle.hpp"\n',
      "Alpha/Sound/Loop.cpp": '#include "Alpha/Text/Letters.hpp"\n'},
     [row_change("Alpha/Base", "the standard library only", "`Sound/`"),
      row_change("Alpha/Sound", "`Base/`, libpulse", "`Base/`, `Text/`, libpulse")], 1,
     ["cycle between folders Alpha/Base/, Alpha/Sound/, Alpha/Text/: "]),
    # A header the table names by itself is still part of its folder: a cycle
    # through it is a cycle of its folder, whether or not the header itself
    # includes anything that leads back.
    ("a header named by itself that leads back",
     {"Alpha/Base/Loop.cpp": '#include "Alpha/Text/Words.hpp"\n'},
     [row_change("Alpha/Base", "the standard library only", "`Text/Words.hpp`")], 1,
     ["cycle between folders Alpha/Base/, Alpha/Text/: Alpha/Base/ -> Alpha/Text/ (Sources/Alpha/Base/Loop.cpp:1); "
      "Alpha/Text/ -> Alpha/Base/ (Sources/Alpha/Text/Words.hpp:3)"]),
    ("a header named by itself whose folder leads back",
     {"Alpha/Base/Uses.cpp": '#include "Alpha/Text/Letters.hpp"\n'},
     [row_change("Alpha/Base", "the standard library only", "`Text/Letters.hpp`")], 1,
     ["cycle between folders Alpha/Base/, Alpha/Text/: Alpha/Base/ -> Alpha/Text/ (Sources/Alpha/Base/Uses.cpp:1); "
      "Alpha/Text/ -> Alpha/Base/ (Sources/Alpha/Text/Words.hpp:3)"]),
    ("a header of a lower module named by itself",
     {"Beta/Use/More.cpp": '#include "Alpha/Text/Words.hpp"\n'}, [], 0, []),

    # System headers outside their folders.
    ("a library header in a header of another folder",
     {"Beta/Use/Leaky.hpp": "#pragma once\n\n#include <pulse/stream.h>\n"}, [], 1,
     ["Sources/Beta/Use/Leaky.hpp:3: <pulse/stream.h> in a header outside `Alpha/Sound/`"]),
    ("a library header brought in through its folder's header",
     {"Beta/Use/Leaky.hpp": '#pragma once\n\n#include "Alpha/Sound/Server.hpp"\n'}, [], 1,
     ['Sources/Beta/Use/Leaky.hpp:3: "Alpha/Sound/Server.hpp" brings <pulse/...> into a header outside `Alpha/Sound/`']),
    ("a Qt or X11 header in a header outside the folders that own them",
     {"Alpha/Text/Window.hpp": "#pragma once\n\n#include <QString>\n#include <QtCore/QObject>\n",
      "Alpha/Text/Display.hpp": "#pragma once\n\n#include <X11/Xlib.h>\n",
      "Alpha/Text/Display.cpp": "#include <X11/extensions/XTest.h>\n#include <QString>\n"},
     [row_change("Alpha/Text", "`Base/`, nlohmann/json", "`Base/`, nlohmann/json, Qt, X11")], 1,
     ["Sources/Alpha/Text/Display.hpp:3: <X11/Xlib.h> in a header outside no folder",
      "Sources/Alpha/Text/Window.hpp:3: <QString> in a header outside no folder",
      "Sources/Alpha/Text/Window.hpp:4: <QtCore/QObject> in a header outside no folder"]),
    ("a Qt or X11 header in a folder whose row does not name it",
     {"Alpha/Text/Display.cpp": "#include <X11/Xlib.h>\n#include <QWidget>\n"}, [], 1,
     ["Sources/Alpha/Text/Display.cpp:1: `Alpha/Text/` may not include <X11/Xlib.h> (X11)",
      "Sources/Alpha/Text/Display.cpp:2: `Alpha/Text/` may not include <QWidget> (Qt)"]),
    ("a library header in a header of a folder that owns none",
     {"Alpha/Text/Leaky.hpp": "#pragma once\n\n#include <sndfile.h>\n"},
     [row_change("Alpha/Text", "`Base/`, nlohmann/json", "`Base/`, nlohmann/json, libsndfile")], 1,
     ["Sources/Alpha/Text/Leaky.hpp:3: <sndfile.h> in a header outside no folder"]),

    # Types of the same name in the same namespace, defined by two files.
    ("a struct of another module's name",
     {"Beta/Use/Letters.hpp": "#pragma once\n\nnamespace fixture {\nstruct Letters {\n    int count = 0;\n};\n}\n"},
     [], 1,
     ["Sources/Alpha/Text/Letters.hpp:4: fixture::Letters is also defined at Sources/Beta/Use/Letters.hpp:4"]),
    ("a class template, an enum class and a union of names taken",
     {"Beta/Use/Shapes.hpp": "namespace fixture {\ntemplate <class Text, typename Size = int>\n"
                             "class Letters : public Base<Text> {\n};\n"
                             "enum class Error : unsigned char { none };\nunion alignas(8) Words { int n; };\n}\n"},
     [], 1,
     ["Sources/Alpha/Base/Error.hpp:6: fixture::Error is also defined at Sources/Beta/Use/Shapes.hpp:5",
      "Sources/Alpha/Text/Letters.hpp:4: fixture::Letters is also defined at Sources/Beta/Use/Shapes.hpp:3",
      "Sources/Alpha/Text/Words.hpp:6: fixture::Words is also defined at Sources/Beta/Use/Shapes.hpp:6"]),
    ("one name in three files",
     {"Beta/Use/Page.cpp": "namespace fixture { namespace inner {\nstruct Page {};\n}  }\n",
      "Beta/Top/Page.cpp": "namespace fixture::inner {\nstruct [[nodiscard]] Page final {};\n}\n",
      "Alpha/Sound/Page.hpp": "namespace fixture {\nnamespace inner {\n\nstruct Page {\n};\n}\n}\n"},
     [], 1,
     ["Sources/Alpha/Sound/Page.hpp:4: fixture::inner::Page is also defined at Sources/Beta/Top/Page.cpp:2",
      "Sources/Alpha/Sound/Page.hpp:4: fixture::inner::Page is also defined at Sources/Beta/Use/Page.cpp:2"]),
    ("braces in directives, comments and literals",
     {"Beta/Use/Noise.cpp": 'namespace fixture {\n#define BRACE \\\n    }\n// a closing brace: }\n/* } */ const char* close = "}\\"}";\n'
                            "const char* raw = R\"x(\")}\")x\";\nconst char open = '{', quote = '\\'';\n"
                            "const int many = 1'000; struct Letters {};\n"
                            'struct Holder {\n    const char* close = "}";  // }\n    struct Words {};\n};\n}\n'},
     [], 1,
     ["Sources/Alpha/Text/Letters.hpp:4: fixture::Letters is also defined at Sources/Beta/Use/Noise.cpp:8"]),
    ("a type in an extern block is of the namespace around it",
     {"Beta/Use/Extern.cpp": 'namespace fixture {\nextern "C++" {\nstruct Letters {};\n}\n}\n'}, [], 1,
     ["Sources/Alpha/Text/Letters.hpp:4: fixture::Letters is also defined at Sources/Beta/Use/Extern.cpp:3"]),
    ("a header and a .cpp of another name",
     {"Alpha/Text/Words.cpp": "namespace fixture {\nstruct Letters {};\n}\n"}, [], 1,
     ["Sources/Alpha/Text/Letters.hpp:4: fixture::Letters is also defined at Sources/Alpha/Text/Words.cpp:2"]),
    ("a header and its own .cpp count as one",
     {"Alpha/Text/Letters.cpp": '#include "Alpha/Text/Letters.hpp"\n\nnamespace fixture {\nstruct Letters::Impl {};\n'
                                "struct Letters {};\n}\n"}, [], 0, []),
    ("declarations",
     {"Beta/Use/Declares.hpp": "namespace fixture {\nstruct Letters;\nenum class Error : int;\nstruct Words* make();\n"
                               "using Text = struct Letters;\ntemplate <class Letters> struct Box {};\n}\n"}, [], 0, []),
    ("a nested type defined outside its class",
     {"Beta/Use/Nested.cpp": "namespace fixture {\nstruct Words::Letters {\n};\n}\n"}, [], 0, []),
    ("types in a class",
     {"Beta/Use/Holder.hpp": "namespace fixture {\nstruct Holder {\n    struct Error {};\n"
                             "    enum class Words { one };\n};\n}\n"}, [], 0, []),
    ("a type in a function",
     {"Beta/Use/Spell.cpp": "namespace fixture {\nvoid spell() {\n    struct Letters {};\n}\n}\n"}, [], 0, []),
    ("types of an anonymous namespace",
     {"Beta/Use/Local.cpp": "namespace fixture {\nnamespace {\nstruct Letters {};\n"
                            "namespace inner {\nstruct Words {};\n}\n}\n}\n",
      "Beta/Top/Local.cpp": "namespace fixture {\nnamespace {\nstruct Letters {};\n}\n}\n"}, [], 0, []),
    ("specialisations",
     {"Beta/Use/Hash.hpp": "namespace std {\ntemplate <>\nstruct hash<fixture::Letters> {};\n}\n",
      "Beta/Top/Hash.hpp": "namespace std {\ntemplate <>\nstruct hash<fixture::Words> {};\n}\n"}, [], 0, []),
    ("the same name in another namespace or in none",
     {"Beta/Top/Other.hpp": "namespace other {\nstruct Letters {};\n}\nstruct Error {};\n",
      "Beta/Use/Other.hpp": 'namespace other::inner {\nstruct Letters {};\n}\nextern "C" {\nstruct Words {};\n}\n'},
     [], 0, []),

    # Calls that only the environment's own implementation makes.
    ("each call the environment makes, made elsewhere",
     {"Beta/Use/Direct.cpp": '#include <unistd.h>\n\nnamespace fixture {\nvoid save(int fd, int dir) {\n'
                             "    std::filesystem::create_directories(\"a/b\");\n"
                             "    ::fsync(fd);\n"
                             "    if (fsync(fd) != 0) return;\n"
                             '    ::renameat2(dir, "a", dir, "b", 1);\n'
                             '    return ::renameat(dir, "a", dir, "b");\n'
                             '    std::rename("a", "b");\n'
                             "    auto now = std::chrono::system_clock::now();\n"
                             "    while (::flock(fd, LOCK_EX) != 0) {}\n"
                             "    if (flock(fd, LOCK_UN) != 0) return;\n"
                             "}\n}\n"}, [], 1,
     ["Sources/Beta/Use/Direct.cpp:5: std::filesystem::create_directories called directly: take it from the "
      "environment (only the .cpp files of `Alpha/Base/` call it)",
      "Sources/Beta/Use/Direct.cpp:6: ::fsync called directly",
      "Sources/Beta/Use/Direct.cpp:7: fsync called directly",
      "Sources/Beta/Use/Direct.cpp:8: ::renameat2 called directly",
      "Sources/Beta/Use/Direct.cpp:9: ::renameat called directly",
      "Sources/Beta/Use/Direct.cpp:10: ::rename called directly",
      "Sources/Beta/Use/Direct.cpp:11: std::chrono::system_clock::now() called directly",
      "Sources/Beta/Use/Direct.cpp:12: ::flock called directly",
      "Sources/Beta/Use/Direct.cpp:13: flock called directly"]),
    ("a header of the environment's folder is not its implementation",
     {"Alpha/Base/Clock.hpp": "inline auto now() { return std::chrono::system_clock::now(); }\n"}, [], 1,
     ["Sources/Alpha/Base/Clock.hpp:1: std::chrono::system_clock::now() called directly"]),
    ("the environment's own implementation",
     {"Alpha/Base/Steps.cpp": "int flush(int fd) { return ::fsync(fd); }\n"
                              "int lock(int fd, int operation) { return ::flock(fd, operation); }\n"
                              "auto now() { return std::chrono::system_clock::now(); }\n"}, [], 0, []),
    ("without the rule's line no file makes them",
     {"Alpha/Base/Steps.cpp": "int flush(int fd) { return ::fsync(fd); }\n"},
     [("- Direct calls:", "- Direct calls: only", "- Direct calls, once: only")], 1,
     ["Sources/Alpha/Base/Steps.cpp:1: ::fsync called directly: take it from the environment (no file calls it)"]),
    ("members, the project's functions, comments and literals of those names",
     {"Beta/Use/Names.cpp": "// ::fsync(fd) and std::chrono::system_clock::now()\n"
                            'const char* text = "::renameat(dir, a) create_directories";\n'
                            "void save(Files& files, Files* calls) {\n"
                            "    files.fsync(1);\n    calls->fsync(1);\n"
                            '    PeopleManagement::rename("a", "b");\n    Store::fsync(1);\n'
                            "    std::function<int(int)> fsync = nullptr;\n"
                            "    files.lock(1, LOCK_UN);\n    struct flock range {};\n"
                            "    ::fcntl(1, F_SETLK, sizeof(struct flock));\n}\n"}, [], 0, []),

    # The table itself.
    ("an entry that names nothing",
     {}, [row_change("Alpha/Sound", "`Base/`, libpulse", "`Base/`, `Gone/`, libpulse")], 1,
     ["Sources/README.md:14: `Alpha/Sound/` may include 'Alpha/Gone', which names nothing in Sources/"]),
    ("an entry the script cannot read",
     {}, [row_change("Alpha/Sound", "`Base/`, libpulse", "`Base/`, libfoo")], 2,
     ["Sources/README.md:14: cannot read 'libfoo' of `Alpha/Sound/`"]),
    ("a header allowed under the table, and refused without its line",
     {"Beta/Use/More.cpp": '#include "Alpha/Text/Words.hpp"\n'},
     [("- `Beta/Use/`:", "`Alpha/Text/Words.hpp`", "`Alpha/Base/Error.hpp`")], 1,
     ['Sources/Beta/Use/More.cpp:1: `Beta/Use/` may not include "Alpha/Text/Words.hpp"',
      'Sources/Beta/Use/User.hpp:5: `Beta/Use/` may not include "Alpha/Text/Words.hpp"']),
    ("an allowance for a folder without a row",
     {}, [("- `Beta/Use/`:", "- `Beta/Use/`:", "- `Beta/Gone/`:")], 2,
     ["Sources/README.md:21: an allowance for `Beta/Gone/`, which has no row"]),
    ("words beside a path outside parentheses",
     {}, [row_change("Alpha/Sound", "`Base/`, libpulse", "`Base/` mostly, libpulse")], 2,
     ["Sources/README.md:14: '`Base/` mostly': put words beside a path in parentheses"]),
    # A fault in a line under the table is named at that line, not at its row.
    ("an entry under the table that names nothing",
     {}, [("- `Beta/Use/`:", "`Alpha/Text/Words.hpp`", "`Alpha/Text/Words.hpp`, `Alpha/Text/Gone.hpp`")], 1,
     ["Sources/README.md:21: `Beta/Use/` may include 'Alpha/Text/Gone.hpp', which names nothing in Sources/"]),
    ("an entry under the table the script cannot read",
     {}, [("- `Beta/Use/`:", "it needs)", "it needs), libfoo")], 2,
     ["Sources/README.md:21: cannot read 'libfoo' of `Beta/Use/`"]),
    # A row whose cell is a note alone takes all it may include from its line
    # under the table, folders and libraries too, and nothing more.
    ("a cell of a note alone, its entries under the table",
     {"Beta/Use/Bad.cpp": '#include "Alpha/Text/Letters.hpp"\n'},
     [row_change("Beta/Use", "`Alpha/Base/`, `Alpha/Sound/`, libpulse", "(its line under the table)"),
      ("- `Beta/Use/`:", "`Alpha/Text/Words.hpp`", "`Alpha/Base/`, `Alpha/Sound/`, libpulse, `Alpha/Text/Words.hpp`")],
     1, ['Sources/Beta/Use/Bad.cpp:1: `Beta/Use/` may not include "Alpha/Text/Letters.hpp"']),
]


def run_check(root):
    return subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True, check=False)


class CheckLayoutTests(unittest.TestCase):
    def test_cases(self):
        for name, files, changes, status, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as temporary:
                root = os.path.join(temporary, "project")
                shutil.copytree(FIXTURE, root)
                sources = os.path.join(root, "Sources")
                for relative, text in files.items():
                    os.makedirs(os.path.dirname(os.path.join(sources, relative)), exist_ok=True)
                    with open(os.path.join(sources, relative), "w", encoding="utf-8") as handle:
                        handle.write(text)
                readme = os.path.join(sources, "README.md")
                with open(readme, encoding="utf-8") as handle:
                    lines = handle.read().split("\n")
                for key, old, new in changes:
                    matches = [i for i, line in enumerate(lines) if line.startswith(key)]
                    self.assertEqual(len(matches), 1, key)
                    self.assertIn(old, lines[matches[0]], key)
                    lines[matches[0]] = lines[matches[0]].replace(old, new)
                with open(readme, "w", encoding="utf-8") as handle:
                    handle.write("\n".join(lines))

                result = run_check(root)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                if status == 2:
                    self.assertEqual(result.stdout, "")
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                    self.assertTrue(result.stderr.startswith("check-layout: "), result.stderr)
                    for part in expected:
                        self.assertIn(part, result.stderr)
                    continue
                printed = result.stdout.splitlines()
                self.assertEqual(len(printed), len(expected), result.stdout)
                for line, start in zip(printed, expected):
                    self.assertTrue(line.startswith(start), f"{line!r} does not start with {start!r}")

    def test_the_project_tree_passes(self):
        result = run_check(PROJECT)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")


# The members of a planted class that count, each once: a constructor with
# its initialisers, another, the destructor, a defaulted assignment and
# comparison, the call operator, a conversion, a static member template and
# a static function behind an attribute.
COUNTED = """    Big() : values_{1, 2}, name_("x") {}
    explicit Big(int size);
    ~Big();
    Big& operator=(const Big&) = default;
    bool operator==(const Big&) const = default;
    int operator()(int x) const { return x; }
    explicit operator bool() const noexcept;
    template <class T> static T make(T value) { return value; }
    [[nodiscard]] static std::vector<int> list();
"""
# Members that do not: a deleted one, a friend, aliases, an assertion, the
# functions of a nested type (its own), fields of function types, a lambda
# and an annotation macro.
NOT_COUNTED = """    Big(const Big&) = delete;
    friend void swap(Big& a, Big& b) { a.name_.swap(b.name_); }
    using Callback = std::function<void(int, int)>;
    using Base::Base;
    static_assert(sizeof(int) == 4, "int");
    struct Part {
        int first() const;
        int second() const { return 2; }
    };
    enum class Kind : unsigned char { one, two };
private:
    std::function<void(int)> callback_ = [](int value) { (void)value; };
    std::vector<int> values_ AUREN_GUARDED_BY(mutex_);
    int (*pointer_)(int) = nullptr;
    std::string name_{"y"};
"""


def planted_class(name, count):
    """A header of namespace fixture holding the class `name` (line 3) with
    `count` member functions, beside what must not count."""
    added = "".join(f"    int step{index}(int value) const;\n" for index in range(count - COUNTED.count("\n")))
    body = (COUNTED + added + NOT_COUNTED).replace("Big", name)
    return (f"#pragma once\nnamespace fixture {{\nclass {name} final : public Base {{\npublic:\n{body}}};\n"
            f"int {name}::step0(int value) const {{ return value; }}\n}}\n")


def expect_lines(case, result, status, expected):
    """That the check ended with `status` and printed one line starting
    with each of `expected`, in order."""
    case.assertEqual(result.returncode, status, result.stdout + result.stderr)
    printed = result.stdout.splitlines()
    case.assertEqual(len(printed), len(expected), result.stdout)
    for line, start in zip(printed, expected):
        case.assertTrue(line.startswith(start), f"{line!r} does not start with {start!r}")


def planted_project(case, files):
    """A copy of the fixture, removed after `case`, with `files` (path
    under the project -> text) planted into it; its folder."""
    temporary = tempfile.mkdtemp(prefix="check-layout-")
    case.addCleanup(shutil.rmtree, temporary, ignore_errors=True)
    root = os.path.join(temporary, "project")
    shutil.copytree(FIXTURE, root)
    for relative, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, relative)), exist_ok=True)
        with open(os.path.join(root, relative), "w", encoding="utf-8") as handle:
            handle.write(text)
    return root


def load_check_layout():
    loader = importlib.machinery.SourceFileLoader("check_layout", SCRIPT)
    found = importlib.util.spec_from_loader("check_layout", loader)
    module = importlib.util.module_from_spec(found)
    loader.exec_module(module)
    return module


class MemberFunctionCountTests(unittest.TestCase):
    """The limit of member functions a class has, on planted classes."""

    LIST = os.path.join("scripts", "classes-to-split.txt")
    BIG = "Sources/Beta/Use/Big.hpp"
    PART = "Sources/Beta/Use/BigRun.hpp"

    def plant(self, files, listed=None):
        root = planted_project(self, files)
        if listed is not None:
            os.makedirs(os.path.join(root, "scripts"))
            with open(os.path.join(root, self.LIST), "w", encoding="utf-8") as handle:
                handle.write("# still to be split\n" + "".join(line + "\n" for line in listed))
        return root

    def test_limit_and_list(self):
        over = f"{self.BIG}:3: fixture::Big has 61 member functions (at most 60: split it"
        cases = [
            ("60 member functions", {self.BIG: planted_class("Big", 60)}, None, 0, []),
            ("61 member functions", {self.BIG: planted_class("Big", 61)}, None, 1, [over]),
            ("a nested class counts apart from its outer one",
             {self.BIG: planted_class("Big", 60).replace("struct Part {", "struct Part {\n" + "".join(
                 f"        void part{index}();\n" for index in range(58)))}, None, 0, []),
            ("in a .cpp file, among other classes",
             {"Sources/Beta/Top/Big.cpp": "namespace fixture {\nstruct Small { void run(); };\n"
                                          + planted_class("Wide", 62).split("namespace fixture {\n", 1)[1]}, None, 1,
             ["Sources/Beta/Top/Big.cpp:3: fixture::Wide has 62 member functions"]),
            ("a friend class is a part: its member functions count with the class's own",
             {self.BIG: planted_class("Big", 40).replace("public:\n", "public:\n    friend class BigRun;\n", 1),
              self.PART: header_of(("BigRun", 21))}, None, 1,
             [f"{self.BIG}:3: fixture::Big has 61 member functions with its friend parts (at most 60"]),
            ("a part at the limit with the class, a friend function and a friend outside Sources/ do not count",
             {self.BIG: planted_class("Big", 40).replace(
                 "public:\n", "public:\n    friend class BigRun;\n    friend void helper(Big&);\n"
                 "    friend class std::hash<Big>;\n    friend struct Elsewhere;\n", 1),
              self.PART: header_of(("BigRun", 20))}, None, 0, []),
            ("a nested part is found in the class's own scope first",
             {self.BIG: planted_class("Big", 40).replace("public:\n", "public:\n    friend struct Part;\n", 1)
                 .replace("struct Part {", "struct Part {\n" + "".join(f"        void part{index}();\n"
                                                                          for index in range(30))),
              self.PART: header_of(("Part", 1))}, None, 1,
             [f"{self.BIG}:3: fixture::Big has 72 member functions with its friend parts"]),
            ("listed with as many", {self.BIG: planted_class("Big", 61)}, [f"{self.BIG} fixture::Big 61"], 0, []),
            ("listed with more", {self.BIG: planted_class("Big", 61)}, [f"{self.BIG} fixture::Big 70"], 0, []),
            ("grown past its entry", {self.BIG: planted_class("Big", 62)}, [f"{self.BIG} fixture::Big 61"], 1,
             [f"{self.BIG}:3: fixture::Big has 62 member functions, more than the 61 its entry in "
              f"{self.LIST} allows"]),
            ("listed in another file", {self.BIG: planted_class("Big", 61)},
             ["Sources/Beta/Top/Big.hpp fixture::Big 61"], 1,
             [over, f"{self.LIST}:2: Sources/Beta/Top/Big.hpp fixture::Big is no longer needed"]),
            ("a stale entry: the class is split", {self.BIG: planted_class("Big", 60)},
             [f"{self.BIG} fixture::Big 61"], 1,
             [f"{self.LIST}:2: {self.BIG} fixture::Big is no longer needed (no class of that name there has more "
              "than 60 member functions): take it off the list"]),
            ("a stale entry: the class is gone", {}, [f"{self.BIG} fixture::Big 61"], 1,
             [f"{self.LIST}:2: {self.BIG} fixture::Big is no longer needed"]),
            ("an entry the script cannot read", {}, [f"{self.BIG} fixture::Big"], 2, []),
        ]
        for name, files, listed, status, expected in cases:
            with self.subTest(name):
                result = run_check(self.plant(files, listed))
                expect_lines(self, result, status, expected)
                if status == 2:
                    self.assertIn("expected '<file> <class> <member functions>'", result.stderr)

    def test_a_pure_value_type_may_have_more(self):
        layout = load_check_layout()
        root = self.plant({self.BIG: planted_class("Big", 75)})
        self.assertEqual(len(layout.check(root)), 1)
        with mock.patch.dict(layout.VALUE_TYPES, {"fixture::Big": "a vector's arithmetic, one operator a member"}):
            self.assertEqual(layout.check(root), [])


def header_of(*classes):
    """A header of namespace fixture defining each (name, member functions)
    class in turn, the first on line 3, each on a line of its own."""
    bodies = "".join(f"class {name} {{\npublic:\n" + "".join(f"    void step{index}();\n" for index in range(count))
                     + "};\n" for name, count in classes)
    return "#pragma once\nnamespace fixture {\n" + bodies + "}\n"


class MendingChecksTests(unittest.TestCase):
    """The checks of long files, crowded headers, threads and live()
    factories, each on faults planted into the fixture, and the shrinking
    lists they share."""

    def plant(self, files):
        return planted_project(self, files)

    def check_cases(self, cases):
        for name, files, status, expected in cases:
            with self.subTest(name):
                expect_lines(self, run_check(self.plant(files)), status, expected)

    def test_long_files(self):
        lines = "".join(f"int value{index} = {index};\n" for index in range(600))
        self.check_cases([
            ("600 lines", {"Sources/Beta/Use/Long.cpp": lines}, 0, []),
            ("601 lines, a header too",
             {"Sources/Beta/Use/Long.cpp": lines + "\n", "Sources/Alpha/Text/Long.hpp": lines + "int last = 0;"}, 1,
             ["Sources/Alpha/Text/Long.hpp: 601 lines (at most 600: split it along the ideas it holds)",
              "Sources/Beta/Use/Long.cpp: 601 lines"]),
        ])

    def test_main_types_of_a_header(self):
        header = "Sources/Beta/Use/Two.hpp"
        second = f"{header}:10: a second main type in one header (give each main type a header of its own)"
        self.check_cases([
            ("two main types", {header: header_of(("Player", 4), ("Recorder", 4))}, 1, [second]),
            ("three: each past the first",
             {header: header_of(("Player", 4), ("Recorder", 5), ("Mixer", 9))}, 1,
             [second, f"{header}:18: a second main type"]),
            ("one named after the other", {header: header_of(("Recorder", 4), ("RecorderDependencies", 8))}, 0, []),
            ("a helper of three member functions", {header: header_of(("Recorder", 9), ("Take", 3))}, 0, []),
            ("two in a .cpp file", {"Sources/Beta/Use/Two.cpp": header_of(("Player", 4), ("Recorder", 4))}, 0, []),
            ("one nested in the other",
             {header: header_of(("Player", 4)).replace("public:\n", "public:\n    class Deck {\n    public:\n"
                                                                     + "        void step();\n" * 5 + "    };\n")},
             0, []),
        ])

    def test_threads_started_outside_their_owners(self):
        started = "Sources/Beta/Use/Start.cpp"
        fault = f"{started}:{{}}: a thread started outside the environment (start it through the environment's"
        self.check_cases([
            ("each way of starting one",
             {started: "namespace fixture {\nvoid run(Body body) {\n"
                       "    std::thread(body).join();\n"
                       "    std::jthread reader([&] { body(); });\n"
                       "    thread_ = std::thread{[this] { loop(); }};\n"
                       "    auto held = std::make_unique<std::jthread>(body);\n"
                       "    std::thread named(body, 1);\n}\n}\n"}, 1,
             [fault.format(line) for line in (3, 4, 5, 6, 7)]),
            ("none is started",
             {started: "namespace fixture {\nstd::thread start(Body body);\nstd::jthread beside(Job&& job);\n"
                       "using Start = std::function<std::thread(std::function<void()>)>;\n"
                       "struct Owner {\n    std::thread worker_;\n    std::jthread other_{};\n"
                       "    std::vector<std::thread> threads_;\n    std::thread::id id_{};\n};\n"
                       "// std::thread(body) in a comment\nconst char* text = \"std::thread(body)\";\n"
                       "void run(Body body) { worker_ = startThread(body); auto n = std::thread::hardware_concurrency(); }\n"
                       "}\n"}, 0, []),
            ("in the owners' folder and file",
             {"Sources/Alpha/Base/Pool.cpp": "void Pool::start() { thread_ = std::thread([this] { work(); }); }\n",
              "Sources/Alpha/Base/Pool.hpp": "inline std::thread make(Body body) { return std::thread(body); }\n",
              "Sources/Beta/Top/Start.hpp": "inline std::jthread make(Body body) { return std::jthread(body); }\n"},
             0, []),
            ("a file beside the owners' file",
             {"Sources/Beta/Top/Other.hpp": "inline std::jthread make(Body body) { return std::jthread(body); }\n"},
             1, ["Sources/Beta/Top/Other.hpp:1: a thread started outside the environment"]),
        ])

    def test_threads_without_the_rule(self):
        root = self.plant({"Sources/Alpha/Base/Pool.cpp": "void start() { thread_ = std::thread([] {}); }\n"})
        readme = os.path.join(root, "Sources", "README.md")
        with open(readme, encoding="utf-8") as handle:
            text = handle.read()
        with open(readme, "w", encoding="utf-8") as handle:
            handle.write(text.replace("- Threads: only", "- Threads, mostly: only"))
        result = run_check(root)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertTrue(result.stdout.startswith("Sources/Alpha/Base/Pool.cpp:1: a thread started outside the "
                                                 "environment"), result.stdout)
        self.assertIn("threads are started only in no file: the rule is missing", result.stdout)

    def test_live_factories(self):
        caller = "Sources/Beta/Use/Caller.cpp"
        fault = f"{caller}:{{}}: a live() factory called outside main and the live() builders"
        self.check_cases([
            ("called by a part, a default argument too",
             {caller: "namespace fixture {\nvoid Part::start() {\n    timer_ = TaskTimer::live();\n"
                      "    auto calls = Parts::Services::live(env).calls;\n}\n"
                      "Part::Part(Bus bus = Bus::live()) {}\n}\n"}, 1,
             [fault.format(line) for line in (3, 4, 6)]),
            ("in another live() factory, its definition and declaration, and members",
             {caller: "namespace fixture {\nstruct Services {\n    static Services live();\n"
                      "    static Bus bus() { return Bus::live(); }\n};\n"
                      "Services Services::live() {\n    return Services{.timer = TaskTimer::live(),\n"
                      "        .run = [] { return Bus::live(); }};\n}\n"
                      "auto Other::live() -> Other { return Other{Bus::live()}; }\n"
                      "bool View::shown() const { return live() && parts_.live(); }\n}\n"}, 1,
             ["Sources/Beta/Use/Caller.cpp:4: a live() factory called outside"]),
            ("in a program's main",
             {"Sources/Beta/Top/main.cpp": "int main() { return run(Services::live()); }\n"}, 0, []),
        ])

    def test_places_that_call_live_factories(self):
        layout = load_check_layout()
        root = self.plant({"Sources/Beta/Top/Start.cpp": "void start() { run(Services::live()); }\n"})
        self.assertEqual(len(layout.check(root)), 1)
        with mock.patch.dict(layout.LIVE_PLACES, {"Beta/Top/": "the fixture's service builders"}):
            self.assertEqual(layout.check(root), [])

    def test_the_shrinking_lists(self):
        header = "Sources/Beta/Use/Two.hpp"
        started = "Sources/Beta/Use/Start.cpp"
        two = {header: header_of(("Player", 4), ("Recorder", 4))}
        three = {header: header_of(("Player", 4), ("Recorder", 4), ("Mixer", 4))}
        thread = {started: "void run() { std::thread(body).join(); }\n"}
        live = {started: "void run() { Timer::live(); }\n"}

        def listed(name, *lines):
            return {os.path.join("scripts", name): "# still to mend\n" + "".join(line + "\n" for line in lines)}

        headers = "scripts/headers-to-split.txt"
        self.check_cases([
            ("listed with its count", {**two, **listed("headers-to-split.txt", f"{header} 1")}, 0, []),
            ("grown past its entry", {**three, **listed("headers-to-split.txt", f"{header} 1")}, 1,
             [f"{header}:10: 2 of a second main type in one header, more than the 1 its entry in {headers} allows"]),
            ("below its entry", {**two, **listed("headers-to-split.txt", f"{header} 2")}, 1,
             [f"{headers}:2: {header} has 1, fewer than its entry's 2: lower it to 1"]),
            ("mended, the entry stays", {**listed("headers-to-split.txt", f"{header} 1")}, 1,
             [f"{headers}:2: {header} is no longer needed (none there): take it off the list"]),
            ("listed in another list", {**two, **listed("threads-to-move.txt", f"{header} 1")}, 1,
             [f"{header}:10: a second main type",
              f"scripts/threads-to-move.txt:2: {header} is no longer needed"]),
            ("a thread, listed", {**thread, **listed("threads-to-move.txt", f"{started} 1")}, 0, []),
            ("a live() call, listed", {**live, **listed("live-callers.txt", f"{started} 1")}, 0, []),
            ("a live() call, its entry gone", {**live, **listed("live-callers.txt")}, 1,
             [f"{started}:1: a live() factory called outside"]),
        ])
        result = run_check(self.plant(listed("live-callers.txt", f"{started}")))
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
        self.assertIn("scripts/live-callers.txt:2: expected '<file> <count>'", result.stderr)


if __name__ == "__main__":
    unittest.main()
