"""Tests of the segmentation converter and its check.

The pieces run on small made-up values; the whole, on the served ONNX file
when the test model cache holds it ($AUREN_TEST_MODELS, else
${XDG_CACHE_HOME:-~/.cache}/murmel-test-models; auren-test-models fetch
onnx-community/pyannote-segmentation-3.0 onnx/model.onnx puts it there), and
is skipped otherwise.

    python -m unittest Tests/Tools/test_segmentation_checkpoint.py
"""

import collections
import os
import pickle
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.dont_write_bytecode = True

import numpy as np  # noqa: E402

import check_segmentation_checkpoint as check  # noqa: E402
import convert_segmentation_checkpoint as convert  # noqa: E402
import segmentation_checkpoint as sc  # noqa: E402

ONNX_PIN = ("onnx-community/pyannote-segmentation-3.0", "733a93b6473d019a773298e08cefa686894b1854", "onnx/model.onnx")


def cached_onnx():
    root = os.environ.get("AUREN_TEST_MODELS")
    if not root:
        cache = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
        root = os.path.join(cache, "murmel-test-models")
    path = Path(root, "hub", *ONNX_PIN)
    return path if path.is_file() else None


class GateOrderTests(unittest.TestCase):
    def test_onnx_gates_become_pytorch_gates(self):
        hidden = 3
        # ONNX rows: i, o, f, c; each gate's rows hold its letter's code.
        onnx_rows = np.concatenate([np.full((hidden, 2), ord(g), dtype=np.float32) for g in "iofc"])
        torch_rows = sc.onnx_gates_to_torch(onnx_rows, hidden)
        self.assertEqual([chr(int(torch_rows[g * hidden, 0])) for g in range(4)], ["i", "f", "c", "o"])
        self.assertEqual(torch_rows.shape, onnx_rows.shape)


class SincFitTests(unittest.TestCase):
    def test_band_edges_come_back_from_their_filters(self):
        kernel = 251
        # Narrow and wide bands, and one whose top is clamped at 8 kHz.
        lows = np.array([10.0, 180.5, 1200.0, 3000.0, 5900.0])
        bands = np.array([20.0, 75.25, 400.0, 2500.0, 1950.0])
        filters = sc.sinc_filters(lows, bands, sc.half_window(kernel), sc.tap_times(kernel))
        fitted_lows, fitted_bands, difference = sc.fit_band_edges(filters)
        np.testing.assert_allclose(fitted_lows, lows, atol=1e-2)
        np.testing.assert_allclose(fitted_bands, bands, atol=1e-2)
        self.assertLess(difference, 1e-5)

    def test_filters_that_are_not_pairs_are_refused(self):
        with self.assertRaises(sc.ConversionError):
            sc.fit_band_edges(np.zeros((3, 251)))


def small_state():
    generator = np.random.default_rng(4)
    state = collections.OrderedDict()
    state["a.weight"] = generator.standard_normal((3, 4, 5)).astype(np.float32)
    state["a.bias"] = generator.standard_normal(3).astype(np.float32)
    state["b.weight"] = generator.standard_normal((2, 1)).astype(np.float32)
    state["scalar"] = np.array([1.5], dtype=np.float32)
    return state


class CheckpointArchiveTests(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="segmentation-test-"))

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_written_tensors_read_back(self):
        state = small_state()
        path = self.folder / "model.bin"
        sc.write_checkpoint(state, path, {"epoch": 3})
        back, extra = sc.read_checkpoint(path)
        self.assertEqual(list(back), list(state))
        for name, value in state.items():
            self.assertEqual(back[name].shape, value.shape)
            np.testing.assert_array_equal(back[name], value)
        self.assertEqual(extra, {"epoch": 3})

    @unittest.skipUnless(shutil.which("/usr/bin/python3") and subprocess.run(
        ["/usr/bin/python3", "-c", "import torch"], capture_output=True).returncode == 0, "no torch in /usr/bin/python3")
    def test_torch_loads_the_archive(self):
        state = small_state()
        path = self.folder / "model.bin"
        sc.write_checkpoint(state, path, {"epoch": 3})
        script = ("import sys, torch\n"
                  "d = torch.load(sys.argv[1], map_location='cpu')\n"
                  "print(d['epoch'], ';'.join('%s %s %r' % (k, list(v.shape), v.flatten()[-1].item()) "
                  "for k, v in d['state_dict'].items()))\n")
        result = subprocess.run(["/usr/bin/python3", "-c", script, str(path)], capture_output=True, text=True, check=True)
        expected = "3 " + ";".join("%s %s %r" % (k, list(v.shape), float(v.flatten()[-1])) for k, v in state.items())
        self.assertEqual(result.stdout.strip(), expected)

    def test_an_archive_naming_other_code_is_refused(self):
        path = self.folder / "model.bin"
        with zipfile.ZipFile(path, "w") as archive:
            archive.writestr("archive/data.pkl", b"\x80\x02cos\nsystem\nX\x04\x00\x00\x00trueR.")
            archive.writestr("archive/byteorder", "little")
        with self.assertRaises(pickle.UnpicklingError):
            sc.read_checkpoint(path)


@unittest.skipUnless(cached_onnx(), "the served ONNX file is not in the test model cache")
class ServedModelTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.onnx = cached_onnx()
        cls.folder = Path(tempfile.mkdtemp(prefix="segmentation-test-"))
        cls.checkpoint = cls.folder / "pytorch_model.bin"
        cls.state, cls.fit = convert.convert(cls.onnx, cls.checkpoint)
        cls.samples = sc.as_float(sc.reference_speech())
        cls.onnxruntime = sc.onnxruntime_forward(cls.onnx, cls.samples)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_the_network_has_the_served_sizes(self):
        shapes = {name: list(value.shape) for name, value in self.state.items()}
        self.assertEqual(shapes[sc.FILTERBANK + "low_hz_"], [40, 1])
        self.assertEqual(shapes["sincnet.conv1d.1.weight"], [60, 80, 5])
        self.assertEqual(shapes["lstm.weight_ih_l0"], [512, 60])
        self.assertEqual(shapes["lstm.weight_ih_l3_reverse"], [512, 256])
        self.assertNotIn("lstm.weight_ih_l4", shapes)
        self.assertEqual(shapes["linear.0.weight"], [128, 256])
        self.assertEqual(shapes["classifier.weight"], [7, 128])
        self.assertLess(self.fit, convert.FIT_TOLERANCE)

    def test_the_check_passes_and_gives_the_reference(self):
        reference = check.check(self.onnx, self.checkpoint)
        self.assertEqual((reference["frames"], reference["classes"]), (589, 7))
        self.assertEqual(len(reference["samples"]), 160000)
        # The window holds silence, each voice alone and both at once.
        counts = reference["measured"]["class_counts"]
        self.assertGreater(counts[0], 0)
        self.assertGreater(sum(counts[1:4]), 0)
        self.assertGreater(sum(counts[4:]), 0)

    def test_the_float64_pass_matches_onnxruntime(self):
        logp = sc.forward(self.state, self.samples)
        self.assertLess(np.abs(logp - self.onnxruntime).max(), check.LOGP_TOLERANCE)
        np.testing.assert_array_equal(logp.argmax(1), self.onnxruntime.argmax(1))

    def test_gates_left_in_onnx_order_are_caught(self):
        faulty = collections.OrderedDict(self.state)
        for name in faulty:
            if name.startswith("lstm."):
                hidden = faulty[name].shape[0] // 4
                # Undo the reordering: PyTorch's i, f, g, o back to ONNX's i, o, f, c.
                blocks = [faulty[name][g * hidden:(g + 1) * hidden] for g in range(4)]
                faulty[name] = np.concatenate([blocks[0], blocks[3], blocks[1], blocks[2]])
        logp = sc.forward(faulty, self.samples)
        self.assertGreater(np.abs(logp - self.onnxruntime).max(), 10 * check.LOGP_TOLERANCE)

    def test_shifted_band_edges_are_caught(self):
        checkpoint, _ = sc.read_checkpoint(self.checkpoint)
        checkpoint[sc.FILTERBANK + "low_hz_"] = checkpoint[sc.FILTERBANK + "low_hz_"] + 20
        faulty = self.folder / "shifted.bin"
        sc.write_checkpoint(checkpoint, faulty)
        with self.assertRaises(check.CheckFailed):
            check.check_filters(sc.read_checkpoint(faulty)[0], sc.state_dict_from_onnx(self.onnx)[2])

    def test_a_failed_conversion_leaves_the_previous_file(self):
        target = self.folder / "kept.bin"
        target.write_bytes(b"previous")
        truncated = self.folder / "truncated.onnx"
        truncated.write_bytes(self.onnx.read_bytes()[:100000])
        with self.assertRaises(sc.ConversionError):
            convert.convert(truncated, target)
        self.assertEqual(target.read_bytes(), b"previous")
        self.assertEqual([p.name for p in self.folder.iterdir() if p.name.startswith(".kept")], [])


if __name__ == "__main__":
    unittest.main()
