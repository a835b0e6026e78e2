#!/usr/bin/env python3
"""Reads a converted segmentation checkpoint back against the ONNX export it
was made from, and runs both on the same window of speech.

    check_segmentation_checkpoint.py --onnx FILE [--checkpoint FILE] [--reference-out FILE]

Without --checkpoint, the ONNX file is converted into a temporary folder
first (convert_segmentation_checkpoint.py) and that file is checked: the way
to make the reference alone.

Checks, exit status 1 when one fails:
  - the checkpoint holds exactly the upstream tensors, each with its shape
    and the values the ONNX file gives (copied, or reordered for the LSTM
    gates and transposed for the linear layers);
  - the sinc filters its band edges give are the ONNX file's filters;
  - a float64 forward pass over the checkpoint on a 10 s window that flite
    reads (two voices, overlapping) gives onnxruntime's log-probabilities
    within LOGP_TOLERANCE, and the same class in every frame.

--reference-out writes that window and the outputs a real engine must match
as JSON:
  samples        the window's 16-bit samples (16 kHz; divided by 32768
                 they are the network's input);
  frames, classes;
  onnxruntime    onnxruntime's log-probabilities on the ONNX file, frame by
                 frame;
  float64_as_installed
                 the float64 forward pass over the checkpoint's weights as
                 the speaker install keeps them (tensors of two or more
                 extents above 1 rounded to F16): what an F32 engine on the
                 installed file must give to about 1e-4;
  measured       the largest differences between these and the float64
                 pass over the checkpoint as written;
  clips          the same for each clip of segmentation_checkpoint's
                 reference_clips() (noise, one voice, two overlapping
                 voices, a window cut from a meeting): name, samples,
                 onnxruntime, float64_as_installed, and float64_as_written
                 (the float64 pass over the checkpoint's F32 weights as
                 written, what an F32 engine on F32 weights must give),
                 each clip's classes checked against onnxruntime's like
                 the window's.

A test tool: the recorder never runs it.
"""

import argparse
import json
import os
import sys
import tempfile
from pathlib import Path

import numpy as np

import convert_segmentation_checkpoint
import segmentation_checkpoint as sc

# float64 over the checkpoint against onnxruntime's float32 run: measured
# 8.2e-4 on the served model and the reference window.
LOGP_TOLERANCE = 5e-3
FILTER_TOLERANCE = 1e-4


class CheckFailed(Exception):
    pass


def check_tensors(checkpoint, expected):
    if list(checkpoint) != list(expected):
        missing = sorted(set(expected) - set(checkpoint))
        extra = sorted(set(checkpoint) - set(expected))
        raise CheckFailed(f"the checkpoint's tensors differ: missing {missing}, unexpected {extra}")
    for name, value in expected.items():
        got = checkpoint[name]
        if got.shape != value.shape:
            raise CheckFailed(f"{name} has the shape {list(got.shape)}, not {list(value.shape)}")
        if not np.array_equal(got, value):
            raise CheckFailed(f"{name} differs from the ONNX file's by {np.abs(got - value).max():.3g}")


def check_filters(checkpoint, served):
    bank = sc.FILTERBANK
    filters = sc.sinc_filters(checkpoint[bank + "low_hz_"], checkpoint[bank + "band_hz_"],
                              checkpoint[bank + "window_"], checkpoint[bank + "n_"])
    if filters.shape != served.shape:
        raise CheckFailed(f"the band edges give {filters.shape[0]} filters of {filters.shape[1]} taps, "
                          f"the ONNX file has {served.shape[0]} of {served.shape[1]}")
    difference = float(np.abs(filters - served).max())
    if difference > FILTER_TOLERANCE:
        raise CheckFailed(f"the band edges' filters differ from the ONNX file's by {difference:.3g}")
    return difference


def check(onnx_path, checkpoint_path):
    checkpoint, _ = sc.read_checkpoint(checkpoint_path)
    expected, _, served = sc.state_dict_from_onnx(onnx_path)
    check_tensors(checkpoint, expected)
    filters = check_filters(checkpoint, served)
    samples = sc.reference_speech()
    window = sc.as_float(samples)
    onnx_logp = sc.onnxruntime_forward(onnx_path, window)
    written = sc.forward(checkpoint, window)
    installed = sc.forward(sc.as_engine_reads(checkpoint), window)
    if written.shape != onnx_logp.shape:
        raise CheckFailed(f"the checkpoint gives {written.shape} outputs, onnxruntime {onnx_logp.shape}")
    difference = float(np.abs(written - onnx_logp).max())
    if difference > LOGP_TOLERANCE:
        raise CheckFailed(f"the checkpoint's log-probabilities differ from onnxruntime's by {difference:.3g}")
    changed = int((written.argmax(1) != onnx_logp.argmax(1)).sum())
    if changed:
        raise CheckFailed(f"the checkpoint's class differs from onnxruntime's in {changed} frames")
    clips = []
    for name, clip in sc.reference_clips():
        clip_window = sc.as_float(clip)
        clip_onnx = sc.onnxruntime_forward(onnx_path, clip_window)
        clip_written = sc.forward(checkpoint, clip_window)
        clip_difference = float(np.abs(clip_written - clip_onnx).max())
        if clip_difference > LOGP_TOLERANCE:
            raise CheckFailed(f"on {name} the checkpoint's log-probabilities differ from onnxruntime's by "
                              f"{clip_difference:.3g}")
        clips.append({
            "name": name,
            "samples": clip.astype(int).tolist(),
            "onnxruntime": clip_onnx.tolist(),
            "float64_as_installed": sc.forward(sc.as_engine_reads(checkpoint), clip_window).tolist(),
            "float64_as_written": clip_written.tolist(),
            "float64_vs_onnxruntime": clip_difference,
        })
    ordered = np.sort(onnx_logp, 1)
    reference = {
        "about": "One 10 s window of flite speech (two voices) through the speaker segmentation network: "
                 "onnxruntime on the ONNX export, and float64 over the converted checkpoint as installed.",
        "sample_rate": sc.SAMPLE_RATE,
        "samples": samples.astype(int).tolist(),
        "frames": int(onnx_logp.shape[0]),
        "classes": int(onnx_logp.shape[1]),
        "onnxruntime": onnx_logp.tolist(),
        "float64_as_installed": installed.tolist(),
        "measured": {
            "filters": filters,
            "float64_vs_onnxruntime": difference,
            "as_installed_vs_onnxruntime": float(np.abs(installed - onnx_logp).max()),
            "as_installed_vs_float64": float(np.abs(installed - written).max()),
            "smallest_class_margin": float((ordered[:, -1] - ordered[:, -2]).min()),
            "class_counts": np.bincount(onnx_logp.argmax(1), minlength=onnx_logp.shape[1]).tolist(),
        },
        "clips": clips,
    }
    return reference


def write_json(document, path):
    path = Path(path)
    handle, temporary = tempfile.mkstemp(prefix=f".{path.name}.", suffix=".partial", dir=path.parent)
    try:
        with os.fdopen(handle, "w") as out:
            json.dump(document, out)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--onnx", required=True, type=Path)
    parser.add_argument("--checkpoint", type=Path)
    parser.add_argument("--reference-out", type=Path)
    arguments = parser.parse_args(argv)
    try:
        if arguments.checkpoint:
            reference = check(arguments.onnx, arguments.checkpoint)
            name = arguments.checkpoint.name
        else:
            with tempfile.TemporaryDirectory(prefix="segmentation-checkpoint-") as folder:
                checkpoint = Path(folder) / "pytorch_model.bin"
                convert_segmentation_checkpoint.convert(arguments.onnx, checkpoint)
                reference = check(arguments.onnx, checkpoint)
            name = "the converted checkpoint"
    except (CheckFailed, sc.ConversionError) as error:
        print(f"check_segmentation_checkpoint: {arguments.checkpoint.name if arguments.checkpoint else arguments.onnx.name}: "
              f"{error}", file=sys.stderr)
        return 1
    measured = reference["measured"]
    print(f"check_segmentation_checkpoint: {name} matches {arguments.onnx.name}; filters to "
          f"{measured['filters']:.2g}, log-probabilities to {measured['float64_vs_onnxruntime']:.2g} of onnxruntime "
          f"({measured['as_installed_vs_onnxruntime']:.2g} with the installed F16 matrices), "
          f"the same class in all {reference['frames']} frames")
    if arguments.reference_out:
        write_json(reference, arguments.reference_out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
