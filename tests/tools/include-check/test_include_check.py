#!/usr/bin/env python3
"""tools/include-check on the tree in data/: the program run as the test stage runs it, on a compile
database that names the tree's test sources with its include path."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
TOOL = os.path.join(ROOT, "tools", "include-check")
DATA = os.path.join(HERE, "data")
SOURCES = ["Direct.cpp", "Transitive.cpp", "Forward.cpp", "NotCode.cpp", "OwnDeclaration.cpp", "Missing.cpp"]


def run_check(sources):
    with tempfile.TemporaryDirectory() as build:
        include = os.path.join(DATA, "platform", "Kit", "include")
        entries = [{"directory": build, "file": os.path.join(DATA, "tests", name),
                    "command": f"/usr/bin/c++ -I{include} -std=c++20 -o x.o -c {os.path.join(DATA, 'tests', name)}"}
                   for name in sources]
        with open(os.path.join(build, "compile_commands.json"), "w") as f:
            json.dump(entries, f)
        return subprocess.run([sys.executable, TOOL, "--build", build, "--root", DATA], capture_output=True,
                              text=True)


class IncludeCheckTest(unittest.TestCase):
    def test_only_the_source_that_names_a_class_it_does_not_reach_is_reported(self):
        result = run_check(SOURCES)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        reports = [line for line in result.stdout.splitlines() if ": names " in line]
        self.assertEqual(reports, ["tests/Missing.cpp: names CheckGadget but includes nothing that declares it "
                                   "(platform/Kit/include/Kit/CheckGadget.h)"])
        self.assertIn("6 test sources, 1 names without their header", result.stdout)

    def test_sources_that_reach_their_classes_pass(self):
        # Directly, through another header, by a forward declaration, by a declaration of their own, or
        # naming the class only in comments, strings and a test suite's name.
        result = run_check([name for name in SOURCES if name != "Missing.cpp"])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("5 test sources, 0 names without their header", result.stdout)

    def test_a_build_without_a_compile_database_is_an_error(self):
        with tempfile.TemporaryDirectory() as build:
            result = subprocess.run([sys.executable, TOOL, "--build", build], capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)
        self.assertIn("no compile_commands.json", result.stderr)


if __name__ == "__main__":
    unittest.main()
