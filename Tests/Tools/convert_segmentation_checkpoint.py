#!/usr/bin/env python3
"""Converts the speaker segmentation network's ONNX export, as the model hub
serves it (onnx-community/pyannote-segmentation-3.0, onnx/model.onnx), into
the torch.save state dict the speaker install reads from
segmentation/pytorch_model.bin.

    convert_segmentation_checkpoint.py --onnx FILE --output FILE

The weights keep their upstream names; the LSTM layers' anonymous W, R and B
inputs become lstm.{weight_ih,weight_hh,bias_ih,bias_hh}_l<N>[_reverse] with
their gates in PyTorch's order; the linear layers' MatMul weights are
transposed back; the finished sinc filters become the band edges they were
made from (fitted back; the largest tap difference is printed). Written
beside FILE under a temporary name and renamed over it once complete.

A test tool: the recorder never runs it. check_segmentation_checkpoint.py
reads the written file back and runs it against onnxruntime.
"""

import argparse
import os
import sys
import tempfile
from pathlib import Path

import segmentation_checkpoint as sc

# The largest difference between a served sinc filter tap and the tap the
# fitted band edges give (the served filters are float32 and fit to ~1.6e-5).
FIT_TOLERANCE = 1e-4


def convert(onnx_path, output):
    state, fit, _ = sc.state_dict_from_onnx(onnx_path)
    if fit > FIT_TOLERANCE:
        raise sc.ConversionError(f"the sinc filters fit their band edges only to {fit:.3g}")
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
    arguments = parser.parse_args(argv)
    try:
        state, fit = convert(arguments.onnx, arguments.output)
    except sc.ConversionError as error:
        print(f"convert_segmentation_checkpoint: {arguments.onnx.name}: {error}", file=sys.stderr)
        return 1
    print(f"convert_segmentation_checkpoint: {len(state)} tensors into {arguments.output.name}; "
          f"sinc filters fitted to {fit:.2g}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
