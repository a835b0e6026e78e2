#!/usr/bin/env python3
"""Tests of scripts/bench-ratios on small results files: each row's ratio is
the one its bound stands for."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts", "bench-ratios")


def run(name, real, cpu, repetition, **counters):
    row = {"name": name, "run_name": name, "run_type": "iteration", "repetition_index": repetition,
           "real_time": real, "cpu_time": cpu}
    row.update(counters)
    return row


def ratios(rows):
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as handle:
        json.dump({"benchmarks": rows}, handle)
    try:
        result = subprocess.run([sys.executable, SCRIPT, handle.name], capture_output=True, text=True, check=True)
    finally:
        os.unlink(handle.name)
    return result.stdout.splitlines()[1:]


class BenchRatiosTests(unittest.TestCase):
    def test_each_row_prints_the_ratio_its_bound_stands_for(self):
        # (case, rows over two repetitions, the lines printed)
        cases = [
            ("wall and CPU of two rows",
             [run("BM_ListOurs", 3.0, 3.0, k) for k in range(2)] +
             [run("BM_ListBoundCatalog", 2.0, 2.0, k) for k in range(2)],
             ["  BM_ListOurs / BM_ListBoundCatalog: 1.50x wall, 1.50x CPU (2 rounds)"]),
            # The bound times six embeddings and estimates the whole track.
            ("a bound that estimates the whole work",
             [run("BM_DiarizeTrackOurs/iterations:1/real_time", 30.0, 30.0, k, realTimeFactor=0.05)
              for k in range(2)] +
             [run("BM_DiarizeTrackBoundNaive/iterations:1/real_time", 2.0, 2.0, k,
                  realTimeFactorEstimated=0.5) for k in range(2)],
             ["  BM_DiarizeTrackOurs/iterations:1/real_time / BM_DiarizeTrackBoundNaive/iterations:1/real_time: "
              "0.10x real-time factor over the bound's estimate for the whole work (2 rounds)"]),
            ("a row that reports its bound itself",
             [run("BM_SummaryMemory/2", 9.0, 9.0, k, peakMB=600.0, boundMB=800.0) for k in range(2)],
             ["  BM_SummaryMemory/2: peakMB / boundMB 0.75x peak memory, reported by the row (2 rounds)"]),
        ]
        for name, rows, lines in cases:
            with self.subTest(name):
                self.assertEqual(ratios(rows), lines)

    def test_the_meeting_summary_rows_have_a_bound_beside_them(self):
        bench = os.path.join(os.path.dirname(os.path.dirname(HERE)), "Bench", "AurenCLI", "OnDeviceSummaryBench.cpp")
        with open(bench, encoding="utf-8") as handle:
            source = handle.read()
        self.assertIn("BENCHMARK(BM_MeetingSummaryOurs)", source)
        self.assertIn("BENCHMARK(BM_MeetingSummaryBound", source)


if __name__ == "__main__":
    unittest.main()
