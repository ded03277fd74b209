#!/usr/bin/env python3
"""The benchmark table maker (tools/bench-table) on a fixture of benchmark output (data/results: a run's
record and the programs' JSON) with goals of its own (data/goals), and the project's goals files."""
import importlib.machinery
import importlib.util
import io
import json
import os
import shutil
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent.parent
TOOL = Path(os.environ.get("BENCH_TABLE", ROOT / "tools" / "bench-table"))
DATA = HERE / "data"

loader = importlib.machinery.SourceFileLoader("bench_table", str(TOOL))
spec = importlib.util.spec_from_loader("bench_table", loader)
bench_table = importlib.util.module_from_spec(spec)
loader.exec_module(bench_table)


def fixture_rows():
    goals = bench_table.load_goals(DATA / "goals")
    return bench_table.make_table(DATA / "results", goals)[1]


def find(rows, program, label):
    matching = [r for r in rows if r["program"] == program and r.get("label") == label]
    assert len(matching) == 1, (program, label, rows)
    return matching[0]


class Figures(unittest.TestCase):
    def test_each_way_a_figure_is_read(self):
        rows = fixture_rows()
        # label: status, median ratio, median of ours (seconds, or the counter's value in seconds)
        cases = {
            # per repetition 3.0/2.0, 2.0/1.0, 2.6/2.0 (the reference in µs, ours in ms): the goal 1.5 is the
            # median, met, and inside the ratios' range; the aggregate rows (99 ms) are not read.
            "divided, units differ": ("met", 1.5, 2.6e-3),
            # the reference's time over ours: 6 ms over 10 ms
            "inverted": ("short", 0.6, 10e-3),
            # the program's own ratio counter, ours read from a counter in milliseconds
            "the program's ratio": ("short", 1.4, 0.301),
            "cost": ("report", None, 45e-9),
        }
        for label, (status, ratio, ours) in cases.items():
            with self.subTest(label=label):
                row = find(rows, "AlphaBench", label)
                self.assertEqual(row["status"], status)
                if ratio is None:
                    self.assertIsNone(row["ratio"])
                else:
                    self.assertAlmostEqual(row["ratio"]["median"], ratio)
                self.assertAlmostEqual(row["ours"]["median"], ours)
        divided = find(rows, "AlphaBench", "divided, units differ")
        self.assertEqual((divided["ratio"]["min"], divided["ratio"]["max"]), (1.3, 2.0))
        self.assertTrue(divided["crosses"])
        self.assertAlmostEqual(divided["reference"]["median"], 2e-3)
        self.assertAlmostEqual(find(rows, "AlphaBench", "the program's ratio")["reference"]["median"], 0.25)

    def test_rows_that_did_not_give_a_figure_say_why(self):
        rows = fixture_rows()
        skipped = find(rows, "AlphaBench", "skipped")
        self.assertEqual(skipped["status"], "skipped")
        self.assertIn("needs an X display", skipped["note"])
        missing = find(rows, "AlphaBench", "not in the output")
        self.assertEqual(missing["status"], "missing")
        self.assertIn("BM_Gone", missing["note"])

    def test_programs_that_did_not_run_or_failed(self):
        rows = fixture_rows()
        absent = [r for r in rows if r["program"] == "AbsentBench"]
        self.assertEqual([r["status"] for r in absent], ["not built"])
        self.assertIn("does not exist", absent[0]["note"])
        # A program that died: why, and the figures of the runs it finished before.
        broken = [r for r in rows if r["program"] == "BrokenBench"]
        self.assertEqual([r["status"] for r in broken], ["failed", "report", "missing"])
        self.assertIn("signal 11", broken[0]["note"])
        self.assertAlmostEqual(broken[1]["ours"]["median"], 5e-6)
        self.assertEqual([r["status"] for r in rows if r["program"] == "NoGoalsBench"], ["no goals"])

    def test_written_table(self):
        with tempfile.TemporaryDirectory() as folder:
            results = Path(folder, "results")
            shutil.copytree(DATA / "results", results)
            console = io.StringIO()
            bench_table.write_table(results, bench_table.load_goals(DATA / "goals"), console)
            text = console.getvalue()
            markdown = Path(results, "results.md").read_text()
            written = json.loads(Path(results, "results.json").read_text())
        for header in ("0123456789ab", "Fixture CPU, 8 cores", "before 1.50 2.00 2.50, after 3.00 2.50 2.25",
                       "pinned to cores: 6,7", "A part: 4 of 45 programs, --filter Alpha,Broken,Absent,NoGoals"):
            self.assertIn(header, text)
            self.assertIn(header, markdown)
        self.assertIn("| AlphaBench: divided, units differ | 2.60 ms ±19% | 2.00 ms ±25% | 1.50 (1.30–2.00) "
                      "| <= 1.5 | met* |", markdown)
        self.assertIn("| AlphaBench: inverted | 10.0 ms ±0% | 6.00 ms ±0% | 0.600 (0.600–0.600) | >= 0.7 | short |", markdown)
        self.assertIn("- AlphaBench: cost: no goal: a cost with nothing to compare it with", markdown)
        statuses = [(f["program"], f.get("label"), f["status"]) for f in written["figures"]]
        self.assertIn(("AlphaBench", "inverted", "short"), statuses)
        self.assertEqual(written["run"]["load_after"], [3.0, 2.5, 2.25])


class Goals(unittest.TestCase):
    def test_a_declaration_that_cannot_be_read_is_refused(self):
        figure = 'label = "x"\nours = "BM_X"\n'
        cases = {
            "no goal or reason": ("[[figure]]\n" + figure, "either a goal or report_only"),
            "both": ("[[figure]]\n" + figure + 'goal = "<= 2"\nreport_only = "no"\nreference = "R"\n'
                     'reference_is = "r"\n', "either a goal or report_only"),
            "goal without comparison": ("[[figure]]\n" + figure + 'goal = "2"\nreference = "R"\nreference_is = "r"\n',
                                        "is not '<= X' or '>= X'"),
            "goal without a reference": ("[[figure]]\n" + figure + 'goal = "<= 2"\nreference_is = "r"\n',
                                         "needs a reference row"),
            "unknown key": ("[[figure]]\n" + figure + 'report_only = "r"\nrefrence = "R"\n', "unknown keys"),
            "no figure": ("display = true\n", "no [[figure]]"),
        }
        with tempfile.TemporaryDirectory() as folder:
            for name, (text, message) in cases.items():
                with self.subTest(name=name):
                    path = Path(folder, "Case.goals.toml")
                    path.write_text(text)
                    with self.assertRaises(bench_table.GoalsError) as raised:
                        bench_table.load_goals_file(path)
                    self.assertIn(message, str(raised.exception))

    def test_the_projects_goals_name_programs_that_exist(self):
        bench = ROOT / "bench"
        goals = bench_table.load_goals(bench)
        self.assertTrue(goals)
        for program in goals:
            with self.subTest(program=program):
                self.assertTrue((bench / f"{program}.cpp").exists(), f"no bench/{program}.cpp")


class Names(unittest.TestCase):
    def test_row_names_lose_what_the_library_adds(self):
        cases = {
            "BM_X/real_time": "BM_X",
            "BM_Banner/0/min_time:1.000/real_time": "BM_Banner/0",
            "BM_Start/iterations:8/manual_time": "BM_Start",
            "Store/DispatchPassMemory/stored:20/iterations:50/real_time": "Store/DispatchPassMemory/stored:20",
            "JSONDecode/Bookings": "JSONDecode/Bookings",
        }
        for name, row in cases.items():
            self.assertEqual(bench_table.row_name(name), row)

    def test_filters(self):
        programs = ["JSONBench", "TicketBench", "TicketFlipBench", "WebViewLoadBench"]
        cases = [
            (None, programs),
            (["JSON"], ["JSONBench"]),
            (["ticketbench"], ["TicketBench"]),
            (["Ticket*"], ["TicketBench", "TicketFlipBench"]),
            (["JSON,WebView*"], ["JSONBench", "WebViewLoadBench"]),
            (["Nothing"], []),
        ]
        for filters, expected in cases:
            self.assertEqual(bench_table.selected(programs, filters), expected, filters)

    def test_cores(self):
        usable = {0, 1, 2, 3, 4, 5}
        self.assertEqual(bench_table.parse_cores(None, usable), [4, 5])
        self.assertIsNone(bench_table.parse_cores("none", usable))
        self.assertEqual(bench_table.parse_cores("1-2,4", usable), [1, 2, 4])
        with self.assertRaises(SystemExit):
            bench_table.parse_cores("7", usable)


if __name__ == "__main__":
    unittest.main()
