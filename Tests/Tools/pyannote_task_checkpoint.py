"""Rewrites a torch checkpoint the way pyannote.audio's training saves one:
the state dict together with the training task's description and the
trainer's own state, so that a reader of the published checkpoints can be
tested on every kind of value they carry.

    python3 pyannote_task_checkpoint.py <checkpoint in> <checkpoint out>

The input is a torch.save archive of {"state_dict": ...}; the output holds
the same tensors under "state_dict" and, beside them, objects of
pyannote.audio.core.task classes (Specifications, a dataclass holding the
Problem and Resolution enums, a tuple, a list and a set), torch's
TorchVersion, a pytorch_lightning callback object, sets and frozensets, and
tensors outside the state dict. The classes are stand-ins defined here under
the real module names (pyannote.audio is not installed), so pickle writes
exactly what it writes for the real ones. Needs torch.
"""

import dataclasses
import enum
import sys
import types

import torch


def _module(name):
    module = types.ModuleType(name)
    sys.modules[name] = module
    return module


for _name in ("pyannote", "pyannote.audio", "pyannote.audio.core", "pytorch_lightning",
              "pytorch_lightning.callbacks"):
    _module(_name)
task = _module("pyannote.audio.core.task")
early_stopping = _module("pytorch_lightning.callbacks.early_stopping")


class Problem(enum.Enum):
    BINARY_CLASSIFICATION = 0
    MONO_LABEL_CLASSIFICATION = 1
    MULTI_LABEL_CLASSIFICATION = 2
    REPRESENTATION = 3
    REGRESSION = 4


class Resolution(enum.Enum):
    FRAME = 1
    CHUNK = 2


@dataclasses.dataclass
class Specifications:
    problem: Problem
    resolution: Resolution
    duration: float
    min_duration: float = None
    warm_up: tuple = (0.0, 0.0)
    classes: list = None
    powerset_max_classes: int = None
    permutation_invariant: bool = False
    tags: set = None


class EarlyStopping:
    def __init__(self):
        self.monitor = "loss/val"
        self.wait_count = 3
        self.best_score = torch.tensor(0.25)
        self.mode = "min"


for _cls in (Problem, Resolution, Specifications):
    _cls.__module__ = task.__name__
    setattr(task, _cls.__name__, _cls)
EarlyStopping.__module__ = early_stopping.__name__
early_stopping.EarlyStopping = EarlyStopping


def rewrite(source, target):
    state = torch.load(source)["state_dict"]
    specifications = Specifications(
        problem=Problem.MONO_LABEL_CLASSIFICATION, resolution=Resolution.FRAME, duration=10.0,
        warm_up=(0.0, 0.0), classes=["speaker#1", "speaker#2", "speaker#3"], powerset_max_classes=2,
        permutation_invariant=True, tags={"speech", "overlap"})
    checkpoint = {
        "epoch": 7,
        "global_step": 1234,
        "pytorch-lightning_version": "2.5.1",
        "state_dict": state,
        "loops": {"fit_loop": {"state_dict": {}, "epoch_progress": {"total": {"ready": 8, "completed": 7}}}},
        "callbacks": {"EarlyStopping{'monitor': 'loss/val', 'mode': 'min'}": EarlyStopping(),
                      "ModelCheckpoint": {"best_model_score": torch.tensor(0.5), "best_model_path": "/x.ckpt"}},
        "optimizer_states": [{"state": {0: {"step": torch.tensor(3.0)}}, "param_groups": [{"lr": 1e-3}]}],
        "hparams_name": "kwargs",
        "hyper_parameters": {"sample_rate": 16000, "num_channels": 1, "task": None,
                             "sincnet": {"stride": 10}, "lstm": {"hidden_size": 128, "bidirectional": True},
                             "frozen": frozenset({"sincnet"}), "classes": {"speaker#1"}},
        "pyannote.audio": {
            "versions": {"torch": torch.__version__, "pyannote.audio": "3.3.2"},
            "architecture": {"module": "pyannote.audio.models.segmentation.PyanNet", "class": "PyanNet"},
            "specifications": specifications,
        },
    }
    torch.save(checkpoint, target)


if __name__ == "__main__":
    rewrite(sys.argv[1], sys.argv[2])
