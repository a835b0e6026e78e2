#!/usr/bin/env python3
"""Converts the speaker segmentation network's ONNX export, as the model hub
serves it (onnx-community/pyannote-segmentation-3.0, onnx/model.onnx), into
the torch.save state dict the speaker install reads from
segmentation/pytorch_model.bin.

    convert_segmentation_checkpoint.py --onnx FILE --output FILE [--mutate FAULT]

The weights keep their upstream names; the LSTM layers' anonymous W, R and B
inputs become lstm.{weight_ih,weight_hh,bias_ih,bias_hh}_l<N>[_reverse] with
their gates in PyTorch's order; the linear layers' MatMul weights are
transposed back; the finished sinc filters become the band edges they were
made from (fitted back; the largest tap difference is printed). Written
beside FILE under a temporary name and renamed over it once complete.

--mutate writes the checkpoint of a converter with one known fault, for the
tests that must catch it: gate-order (the LSTM gates left in ONNX's order),
direction-order (each LSTM layer's forward and reverse weights swapped) or
transpose (the square linear.1 weight left transposed).

A test tool: the recorder never runs it. check_segmentation_checkpoint.py
reads the written file back and runs it against onnxruntime.
"""

import argparse
import collections
import os
import sys
import tempfile
from pathlib import Path

import numpy as np

import segmentation_checkpoint as sc

# The largest difference between a served sinc filter tap and the tap the
# fitted band edges give (the served filters are float32 and fit to ~1.6e-5).
FIT_TOLERANCE = 1e-4


MUTATIONS = ("gate-order", "direction-order", "transpose")


def mutate(state, fault):
    """`state` as a converter with `fault` would have written it."""
    faulty = collections.OrderedDict(state)
    if fault == "gate-order":
        for name in faulty:
            if name.startswith("lstm."):
                hidden = faulty[name].shape[0] // 4
                blocks = [faulty[name][g * hidden:(g + 1) * hidden] for g in range(4)]
                # PyTorch's i, f, g, o back to ONNX's i, o, f, c.
                faulty[name] = np.concatenate([blocks[0], blocks[3], blocks[1], blocks[2]])
    elif fault == "direction-order":
        for name in list(faulty):
            if name.startswith("lstm.") and not name.endswith("_reverse"):
                faulty[name], faulty[name + "_reverse"] = state[name + "_reverse"], state[name]
    elif fault == "transpose":
        weight = faulty["linear.1.weight"]
        if weight.shape[0] != weight.shape[1]:
            raise sc.ConversionError("linear.1.weight is not square")
        faulty["linear.1.weight"] = np.ascontiguousarray(weight.T)
    else:
        raise sc.ConversionError(f"no such fault: {fault}")
    return faulty


def convert(onnx_path, output, fault=None):
    state, fit, _ = sc.state_dict_from_onnx(onnx_path)
    if fit > FIT_TOLERANCE:
        raise sc.ConversionError(f"the sinc filters fit their band edges only to {fit:.3g}")
    if fault:
        state = mutate(state, fault)
    output = Path(output)
    handle, temporary = tempfile.mkstemp(prefix=f".{output.name}.", suffix=".partial", dir=output.parent)
    os.close(handle)
    try:
        sc.write_checkpoint(state, temporary, {"epoch": 0})
        os.chmod(temporary, 0o644)
        os.replace(temporary, output)
    except BaseException:
        os.unlink(temporary)
        raise
    return state, fit


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--onnx", required=True, type=Path)
    parser.add_argument("--output", required=True, type=Path)
    parser.add_argument("--mutate", choices=MUTATIONS)
    arguments = parser.parse_args(argv)
    try:
        state, fit = convert(arguments.onnx, arguments.output, arguments.mutate)
    except sc.ConversionError as error:
        print(f"convert_segmentation_checkpoint: {arguments.onnx.name}: {error}", file=sys.stderr)
        return 1
    print(f"convert_segmentation_checkpoint: {len(state)} tensors into {arguments.output.name}; "
          f"sinc filters fitted to {fit:.2g}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
