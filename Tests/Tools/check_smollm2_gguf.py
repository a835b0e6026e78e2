#!/usr/bin/env python3
"""Checks a GGUF file written by convert_smollm2_gguf.py against the
checkpoint it came from, and gives the greedy tokens llama.cpp must produce.

    check_smollm2_gguf.py --model-dir DIR --gguf FILE [--reference-out JSON]
                          [--tokens 4] [--system TEXT] [--user TEXT]

DIR is the checkpoint's folder as for the converter (or --safetensors,
--config, --tokenizer, --tokenizer-config).

What is checked, each on its own line (exit status 1 when any fails):
- the metadata: architecture, every hyper-parameter, the tokenizer keys;
- every tensor: its name, type (1-D norms F32; the other weights F16 or
  Q8_0 after general.file_type), shape, and its values against the
  checkpoint: equal for F16, within a Q8_0 block's rounding for Q8_0;
- two float32 forward passes over a ChatML prompt: one over the checkpoint
  as it is (the half-split rope), one over the file's weights the way
  llama.cpp's "llama" graph reads them (neighbour-pair rope). Their greedy
  tokens must agree: all of them for F16, the first for Q8_0.

Tensors are read one at a time, when they are used, from the two files
(never mapped or loaded whole): the check of a 1.7B checkpoint holds about
one float32 tensor of each file at a time besides the passes' activations,
well under twice the size of the file it checks.

The reference tokens (from the checkpoint's own pass) go to --reference-out
as JSON, with the messages and the prompt split the way llama.cpp and the
recorder's LlamaModel take them, for a caller that runs llama.cpp on the
file. This file shares no code with the converter.
"""

import argparse
import json
import os
import sys
import time
from pathlib import Path

# numpy's BLAS starts a thread per core, which on a machine busy with a
# build makes these small products many times slower: two are enough.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "2")
os.environ.setdefault("OMP_NUM_THREADS", "2")

import numpy as np  # noqa: E402
import safetensors  # noqa: E402
import tokenizers  # noqa: E402

import gguf  # noqa: E402
from gguf import GGMLQuantizationType as QT  # noqa: E402

# A prompt whose first answer token already differs when the query and key
# rows are left in the checkpoint's order ("What is the capital of France?"
# still answers "The capital of France" then), and whose four greedy tokens
# lead their runners-up by 0.8 or more, so that Q8_0 keeps them too.
DEFAULT_SYSTEM = "You are a helpful assistant."
DEFAULT_USER = "List three colours."

# An F16 file holds the BF16 weights exactly (but for values too small for
# F16): its logits stay this close to the checkpoint's.
F16_LOGIT_GAP = 0.01

# The tokens llama.cpp ends a generation on for this vocabulary
# (llama_vocab_is_eog): the end of turn, the end of text, and <reponame>,
# which it takes for a fill-in-the-middle marker.
END_TOKENS = ("<|im_end|>", "<|endoftext|>", "<reponame>")


def chatml(system, user):
    """The prompt llama.cpp's built-in ChatML form gives for a system and a
    user message with the assistant's turn opened; split into the fixed text
    before the user's words, the words, and the fixed text after them."""
    before = f"<|im_start|>system\n{system}<|im_end|>\n<|im_start|>user\n"
    after = "<|im_end|>\n<|im_start|>assistant\n"
    return before, user, after


def bf16_to_f32(words):
    """Each BF16 word becomes the upper half of a little-endian float32."""
    wide = np.zeros(words.size * 2, dtype="<u2")
    wide[1::2] = words
    return wide.view("<f4")


def read_at(path, offset, count):
    """`count` bytes of the file at `offset`, read (not mapped)."""
    with open(path, "rb") as file:
        file.seek(offset)
        data = file.read(count)
    if len(data) != count:
        raise ValueError(f"{path}: cut short at byte {offset + len(data)}")
    return data


class LazyTensors:
    """Tensors by name, each made from its file by `load(name)` when it is
    asked for and not kept: a mapping that holds no weights."""

    def __init__(self, names, load):
        self._names = list(names)
        self._known = set(self._names)
        self._load = load

    def __getitem__(self, name):
        if name not in self._known:
            raise KeyError(name)
        return self._load(name)

    def __contains__(self, name):
        return name in self._known

    def __iter__(self):
        return iter(self._names)

    def __len__(self):
        return len(self._names)

    def keys(self):
        return list(self._names)

    def items(self):
        return ((name, self[name]) for name in self._names)


def load_checkpoint(path):
    """The checkpoint's tensors as float32, read from the safetensors file
    one at a time when used."""
    header_size = int.from_bytes(read_at(path, 0, 8), "little")
    header = json.loads(read_at(path, 8, header_size))
    header.pop("__metadata__", None)
    start = 8 + header_size

    def load(name):
        entry = header[name]
        first, last = entry["data_offsets"]
        raw = read_at(path, start + first, last - first)
        if entry["dtype"] == "BF16":
            values = bf16_to_f32(np.frombuffer(raw, dtype="<u2"))
        elif entry["dtype"] == "F16":
            values = np.frombuffer(raw, dtype="<f2").astype(np.float32)
        elif entry["dtype"] == "F32":
            values = np.frombuffer(raw, dtype="<f4").copy()
        else:
            raise ValueError(f"{name}: type {entry['dtype']}")
        return values.reshape(entry["shape"])

    for name, entry in header.items():
        if not isinstance(entry, dict) or "data_offsets" not in entry:
            raise ValueError(f"{path}: {name} is not a tensor entry")
    return LazyTensors(header, load)


def neighbour_order(heads, head_width):
    """Row r of llama.cpp's query (or key) matrix is this row of the
    checkpoint's: within each head, file rows 2i and 2i+1 are checkpoint
    rows i and i + d/2, the pair the checkpoint's rope rotates together."""
    half = head_width // 2
    return np.array([head * head_width + (j // 2) + (j % 2) * half
                     for head in range(heads) for j in range(head_width)])


class Shape:
    def __init__(self, config):
        self.width = config["hidden_size"]
        self.blocks = config["num_hidden_layers"]
        self.heads = config["num_attention_heads"]
        self.kv_heads = config.get("num_key_value_heads", self.heads)
        self.feed_forward = config["intermediate_size"]
        self.vocab = config["vocab_size"]
        self.context = config["max_position_embeddings"]
        self.theta = float(config.get("rope_theta", 10000.0))
        self.epsilon = float(config["rms_norm_eps"])
        self.head_width = self.width // self.heads


class Report:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, ok, what, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
        print(f"{'ok  ' if ok else 'FAIL'} {what}{': ' + detail if detail else ''}")
        return ok


def field(reader, key):
    """(value, GGUF type) of a metadata key, or (None, None)."""
    entry = reader.get_field(key)
    if entry is None:
        return None, None
    return entry.contents(), entry.types[0]


def expected_tensors(shape, checkpoint):
    """GGUF name -> (checkpoint values in llama.cpp's row order), each read
    from the checkpoint when asked for."""
    kv_width = shape.kv_heads * shape.head_width
    q_order = neighbour_order(shape.heads, shape.head_width)
    k_order = neighbour_order(shape.kv_heads, shape.head_width)
    assert len(k_order) == kv_width
    sources = {"token_embd.weight": ("model.embed_tokens.weight", None),
               "output_norm.weight": ("model.norm.weight", None)}
    for block in range(shape.blocks):
        source = f"model.layers.{block}."
        target = f"blk.{block}."
        sources[target + "attn_norm.weight"] = (source + "input_layernorm.weight", None)
        sources[target + "attn_q.weight"] = (source + "self_attn.q_proj.weight", q_order)
        sources[target + "attn_k.weight"] = (source + "self_attn.k_proj.weight", k_order)
        sources[target + "attn_v.weight"] = (source + "self_attn.v_proj.weight", None)
        sources[target + "attn_output.weight"] = (source + "self_attn.o_proj.weight", None)
        sources[target + "ffn_norm.weight"] = (source + "post_attention_layernorm.weight", None)
        sources[target + "ffn_gate.weight"] = (source + "mlp.gate_proj.weight", None)
        sources[target + "ffn_up.weight"] = (source + "mlp.up_proj.weight", None)
        sources[target + "ffn_down.weight"] = (source + "mlp.down_proj.weight", None)

    def load(name):
        source, order = sources[name]
        values = checkpoint[source]
        return values if order is None else values[order]

    return LazyTensors(sources, load)


def check_metadata(report, reader, shape, config, tokenizer, tokenizer_config):
    file_type, _ = field(reader, "general.file_type")
    weight_type = {1: QT.F16, 7: QT.Q8_0}.get(file_type)
    report.check(weight_type is not None, "general.file_type is F16 (1) or Q8_0 (7)", f"{file_type}")
    numbers = [
        ("general.architecture", "llama", gguf.GGUFValueType.STRING),
        ("llama.vocab_size", shape.vocab, gguf.GGUFValueType.UINT32),
        ("llama.context_length", shape.context, gguf.GGUFValueType.UINT32),
        ("llama.embedding_length", shape.width, gguf.GGUFValueType.UINT32),
        ("llama.block_count", shape.blocks, gguf.GGUFValueType.UINT32),
        ("llama.feed_forward_length", shape.feed_forward, gguf.GGUFValueType.UINT32),
        ("llama.attention.head_count", shape.heads, gguf.GGUFValueType.UINT32),
        ("llama.attention.head_count_kv", shape.kv_heads, gguf.GGUFValueType.UINT32),
        ("llama.rope.dimension_count", shape.head_width, gguf.GGUFValueType.UINT32),
        ("llama.rope.freq_base", shape.theta, gguf.GGUFValueType.FLOAT32),
        ("llama.attention.layer_norm_rms_epsilon", np.float32(shape.epsilon), gguf.GGUFValueType.FLOAT32),
        ("tokenizer.ggml.model", "gpt2", gguf.GGUFValueType.STRING),
        ("tokenizer.ggml.pre", "smollm", gguf.GGUFValueType.STRING),
        ("tokenizer.ggml.bos_token_id", config["bos_token_id"], gguf.GGUFValueType.UINT32),
        ("tokenizer.ggml.eos_token_id", config["eos_token_id"], gguf.GGUFValueType.UINT32),
        ("tokenizer.ggml.padding_token_id", config.get("pad_token_id"), gguf.GGUFValueType.UINT32),
        ("tokenizer.ggml.add_bos_token", False, gguf.GGUFValueType.BOOL),
        ("tokenizer.chat_template", tokenizer_config["chat_template"], gguf.GGUFValueType.STRING),
    ]
    for key, wanted, kind in numbers:
        value, value_kind = field(reader, key)
        if kind == gguf.GGUFValueType.FLOAT32 and value is not None:
            same = np.float32(value) == np.float32(wanted)
        else:
            same = value == wanted
        shown = value if not isinstance(value, str) or len(value) < 40 else f"{value[:37]}..."
        report.check(same and value_kind == kind, key, f"{shown!r} ({value_kind.name if value_kind else 'missing'})")

    by_id = {token_id: text for text, token_id in tokenizer["model"]["vocab"].items()}
    added = {token["id"]: token for token in tokenizer["added_tokens"]}
    for token_id, token in added.items():
        by_id[token_id] = token["content"]
    tokens, _ = field(reader, "tokenizer.ggml.tokens")
    report.check(tokens == [by_id.get(i) for i in range(shape.vocab)],
                 "tokenizer.ggml.tokens are tokenizer.json's, by id", f"{len(tokens or [])} tokens")
    types, _ = field(reader, "tokenizer.ggml.token_type")
    wanted_types = [int(gguf.TokenType.CONTROL) if added.get(i, {}).get("special") else
                    int(gguf.TokenType.USER_DEFINED) if i in added else int(gguf.TokenType.NORMAL)
                    for i in range(shape.vocab)]
    control = sum(1 for kind in (types or []) if kind == gguf.TokenType.CONTROL)
    report.check(types == wanted_types, "tokenizer.ggml.token_type: added special tokens CONTROL, the rest NORMAL",
                 f"{control} control")
    merges, _ = field(reader, "tokenizer.ggml.merges")
    wanted_merges = [m if isinstance(m, str) else " ".join(m) for m in tokenizer["model"]["merges"]]
    report.check(merges == wanted_merges, "tokenizer.ggml.merges are tokenizer.json's", f"{len(merges or [])} merges")
    return weight_type


# Values compared at once in the check of one tensor.
COMPARED_VALUES = 1 << 22


def q8_0_bound(wanted):
    """The largest error Q8_0 may make on each value: half a step of its
    32-value block (step amax/127), and the F16 rounding of the step."""
    blocks = wanted.reshape(-1, 32)
    step = np.abs(blocks).max(axis=1, keepdims=True) / 127.0
    return np.broadcast_to(step * (0.5 + 127.0 * 2.0 ** -11) + 1e-12, blocks.shape).reshape(wanted.shape)


def read_file_tensor(path, tensor):
    """A tensor of the GGUF file as float32 in checkpoint orientation, read
    from the file (not through the reader's map) and dequantized a band of
    rows at a time."""
    shape = tuple(reversed([int(n) for n in tensor.shape]))
    rows = shape[0] if len(shape) > 1 else 1
    row_values = int(np.prod(shape[1:], dtype=np.int64)) if len(shape) > 1 else shape[0]
    row_bytes = tensor.n_bytes // rows
    values = np.empty((rows, row_values), dtype=np.float32)
    band = max(1, COMPARED_VALUES // max(1, row_values))
    for first in range(0, rows, band):
        count = min(band, rows - first)
        raw = np.frombuffer(read_at(path, tensor.data_offset + first * row_bytes, count * row_bytes), dtype=np.uint8)
        values[first:first + count] = gguf.dequantize(raw, tensor.tensor_type).reshape(count, row_values)
    return values.reshape(shape)


def check_tensors(report, reader, shape, checkpoint, weight_type, path):
    """The file's weights as float32 in checkpoint orientation, by name, each
    read from the file when used; None when a tensor is missing or wrong."""
    wanted = expected_tensors(shape, checkpoint)
    present = {tensor.name: tensor for tensor in reader.tensors}
    report.check(set(present) == set(wanted), "tensor names",
                 f"{len(present)} in the file; missing {sorted(set(wanted) - set(present))[:3]}, "
                 f"extra {sorted(set(present) - set(wanted))[:3]}")
    weights = {}
    wrong_type, wrong_shape, wrong_values = [], [], []
    worst_q8 = 0.0
    for name, values in wanted.items():
        tensor = present.get(name)
        if tensor is None:
            continue
        kind = QT.F32 if values.ndim == 1 else weight_type
        if tensor.tensor_type != kind:
            wrong_type.append(f"{name} {tensor.tensor_type.name}")
            continue
        if [int(n) for n in tensor.shape] != list(reversed(values.shape)):
            wrong_shape.append(f"{name} {list(tensor.shape)}")
            continue
        read = read_file_tensor(path, tensor)
        same = True
        # Compared a band of rows at a time: the differences of a whole
        # embedding matrix would take several times its size.
        band = max(1, COMPARED_VALUES // max(1, values[0].size if values.ndim > 1 else values.size))
        for first in range(0, len(values) if values.ndim > 1 else 1, band):
            mine = read[first:first + band] if values.ndim > 1 else read
            theirs = values[first:first + band] if values.ndim > 1 else values
            if kind == QT.F32:
                same = same and np.array_equal(mine, theirs)
            elif kind == QT.F16:
                same = same and np.array_equal(mine, theirs.astype(np.float16).astype(np.float32))
            else:
                error = np.abs(mine - theirs)
                bound = q8_0_bound(theirs)
                same = same and bool(np.all(error <= bound))
                worst_q8 = max(worst_q8, float((error / bound).max()))
        if not same:
            wrong_values.append(name)
        weights[name] = tensor
        del read, values
    report.check(not wrong_type, f"tensor types (1-D F32, 2-D {weight_type.name if weight_type else '?'})",
                 ", ".join(wrong_type[:3]))
    report.check(not wrong_shape, "tensor shapes", ", ".join(wrong_shape[:3]))
    detail = ", ".join(wrong_values[:3])
    if weight_type == QT.Q8_0:
        detail = (detail + "; " if detail else "") + f"worst error {worst_q8:.2f} of the Q8_0 bound"
    report.check(not wrong_values, "tensor values match the checkpoint (q and k rows in neighbour-pair order)", detail)
    return LazyTensors(weights, lambda name: read_file_tensor(path, weights[name]))


def rms_norm(x, weight, epsilon):
    return x / np.sqrt(np.mean(x * x, axis=-1, keepdims=True) + epsilon) * weight


def rope(x, positions, theta, pairs):
    """Rotates x [tokens, heads, d]. pairs "halves": dimension i with
    i + d/2 (the checkpoint's form); "neighbours": 2i with 2i+1 (llama.cpp's
    "llama" form)."""
    d = x.shape[-1]
    frequencies = theta ** (-np.arange(0, d, 2, dtype=np.float64) / d)
    angles = (positions[:, None].astype(np.float64) * frequencies[None, :])
    cos = np.cos(angles).astype(np.float32)[:, None, :]
    sin = np.sin(angles).astype(np.float32)[:, None, :]
    if pairs == "halves":
        first, second = x[..., : d // 2], x[..., d // 2:]
        return np.concatenate([first * cos - second * sin, second * cos + first * sin], axis=-1)
    first, second = x[..., 0::2], x[..., 1::2]
    out = np.empty_like(x)
    out[..., 0::2] = first * cos - second * sin
    out[..., 1::2] = second * cos + first * sin
    return out


class Network:
    """A float32 Llama over one set of weights, named as in the GGUF file."""

    def __init__(self, shape, weights, pairs):
        self.shape = shape
        self.weights = weights
        self.pairs = pairs

    def logits(self, ids):
        """The logits after the last of `ids`."""
        s, w = self.shape, self.weights
        x = w["token_embd.weight"][np.asarray(ids)]
        positions = np.arange(len(ids))
        mask = np.triu(np.full((len(ids), len(ids)), -np.inf, dtype=np.float32), k=1)
        group = s.heads // s.kv_heads
        for block in range(s.blocks):
            p = f"blk.{block}."
            h = rms_norm(x, w[p + "attn_norm.weight"], s.epsilon)
            q = (h @ w[p + "attn_q.weight"].T).reshape(len(ids), s.heads, s.head_width)
            k = (h @ w[p + "attn_k.weight"].T).reshape(len(ids), s.kv_heads, s.head_width)
            v = (h @ w[p + "attn_v.weight"].T).reshape(len(ids), s.kv_heads, s.head_width)
            q = rope(q, positions, s.theta, self.pairs)
            k = rope(k, positions, s.theta, self.pairs)
            k = np.repeat(k, group, axis=1)
            v = np.repeat(v, group, axis=1)
            scores = np.einsum("thd,shd->hts", q, k) / np.float32(np.sqrt(s.head_width)) + mask
            scores = np.exp(scores - scores.max(axis=-1, keepdims=True))
            scores /= scores.sum(axis=-1, keepdims=True)
            attended = np.einsum("hts,shd->thd", scores, v).reshape(len(ids), s.width)
            x = x + attended @ w[p + "attn_output.weight"].T
            h = rms_norm(x, w[p + "ffn_norm.weight"], s.epsilon)
            gate = h @ w[p + "ffn_gate.weight"].T
            up = h @ w[p + "ffn_up.weight"].T
            x = x + ((gate / (1.0 + np.exp(-gate))) * up) @ w[p + "ffn_down.weight"].T
        last = rms_norm(x[-1], w["output_norm.weight"], s.epsilon)
        return w["token_embd.weight"] @ last

    def greedy(self, ids, count):
        """`count` greedy tokens after `ids`, each with the gap between its
        logit and the runner-up's, and the logits of the first step."""
        ids = list(ids)
        tokens, margins, first = [], [], None
        for _ in range(count):
            logits = self.logits(ids)
            if first is None:
                first = logits
            best = int(np.argmax(logits))
            runner_up = np.partition(logits, -2)[-2]
            tokens.append(best)
            margins.append(float(logits[best] - runner_up))
            ids.append(best)
        return tokens, margins, first


def checkpoint_weights(shape, checkpoint):
    """The checkpoint's tensors under the file's names, rows as stored."""
    names = {"token_embd.weight": "model.embed_tokens.weight", "output_norm.weight": "model.norm.weight"}
    pairs = {"attn_norm": "input_layernorm", "attn_q": "self_attn.q_proj", "attn_k": "self_attn.k_proj",
             "attn_v": "self_attn.v_proj", "attn_output": "self_attn.o_proj", "ffn_norm": "post_attention_layernorm",
             "ffn_gate": "mlp.gate_proj", "ffn_up": "mlp.up_proj", "ffn_down": "mlp.down_proj"}
    for block in range(shape.blocks):
        for target, source in pairs.items():
            names[f"blk.{block}.{target}.weight"] = f"model.layers.{block}.{source}.weight"
    return LazyTensors(names, lambda target: checkpoint[names[target]])


FILE_NAMES = {"safetensors": "model.safetensors", "config": "config.json", "tokenizer": "tokenizer.json",
              "tokenizer_config": "tokenizer_config.json"}


def model_files(model_dir=None, **paths):
    """The checkpoint's four files: each the path given for it, else its
    usual name in `model_dir`."""
    files = {}
    for key, name in FILE_NAMES.items():
        given = paths.get(key)
        if given is None and model_dir is None:
            raise ValueError(f"no {name}: give --model-dir or --{key.replace('_', '-')}")
        files[key] = Path(given) if given is not None else Path(model_dir) / name
    return files


def add_file_options(parser):
    parser.add_argument("--model-dir", type=Path,
                        help="folder of model.safetensors, config.json, tokenizer.json and tokenizer_config.json")
    for key, name in FILE_NAMES.items():
        parser.add_argument(f"--{key.replace('_', '-')}", type=Path, help=f"{name}, when not in --model-dir")


def files_of(arguments):
    return model_files(arguments.model_dir, **{key: getattr(arguments, key) for key in FILE_NAMES})


def check(source, gguf_path, count=4, system=DEFAULT_SYSTEM, user=DEFAULT_USER, reference_out=None):
    """Runs every check of the file against the checkpoint in `source` (its
    folder, or model_files()); returns (passed, failed, reference)."""
    files = source if isinstance(source, dict) else model_files(source)
    config = json.loads(files["config"].read_text(encoding="utf-8"))
    tokenizer_json = json.loads(files["tokenizer"].read_text(encoding="utf-8"))
    tokenizer_config = json.loads(files["tokenizer_config"].read_text(encoding="utf-8"))
    shape = Shape(config)
    report = Report()
    reader = gguf.GGUFReader(gguf_path)
    weight_type = check_metadata(report, reader, shape, config, tokenizer_json, tokenizer_config)
    checkpoint = load_checkpoint(files["safetensors"])
    file_weights = check_tensors(report, reader, shape, checkpoint, weight_type, gguf_path)

    before, content, after = chatml(system, user)
    tokenizer = tokenizers.Tokenizer.from_file(str(files["tokenizer"]))
    prompt_ids = tokenizer.encode(before + content + after, add_special_tokens=False).ids
    started = time.monotonic()
    reference, margins, reference_logits = Network(shape, checkpoint_weights(shape, checkpoint), "halves").greedy(
        prompt_ids, count)
    seconds = time.monotonic() - started
    pieces = [tokenizer.decode([token], skip_special_tokens=False) for token in reference]
    print(f"     reference over the checkpoint ({len(prompt_ids)} prompt tokens, {seconds:.1f} s): "
          f"{reference} {pieces!r}, margins {[round(m, 3) for m in margins]}")
    ends = {tokenizer.token_to_id(text) for text in END_TOKENS} - {None}
    answered = next((i for i, token in enumerate(reference) if token in ends), len(reference))
    result = {"tokens": reference, "pieces": pieces, "text": tokenizer.decode(reference, skip_special_tokens=False),
              "margins": margins, "answer": tokenizer.decode(reference[:answered], skip_special_tokens=True)}
    if len(file_weights) == len(expected_tensors(shape, checkpoint)):
        tokens, _, logits = Network(shape, file_weights, "neighbours").greedy(prompt_ids, count)
        gap = float(np.abs(logits - reference_logits).max())
        agreed = len(tokens) if tokens == reference else next(i for i, (a, b) in enumerate(zip(tokens, reference))
                                                               if a != b)
        needed = count if weight_type == QT.F16 else 1
        close = gap <= F16_LOGIT_GAP if weight_type == QT.F16 else True
        report.check(agreed >= needed and close,
                     f"the file's weights with llama.cpp's rope give the reference tokens ({needed} of {count} "
                     f"needed{f', logits within {F16_LOGIT_GAP}' if weight_type == QT.F16 else ''})",
                     f"{tokens}, {agreed} agree; first-step logits differ by at most {gap:.4f}")
        result["file_tokens"] = tokens
        result["file_logit_gap"] = gap
    else:
        report.check(False, "the file's forward pass", "not run: tensors are wrong")

    reference_json = {
        "model": "HuggingFaceTB/SmolLM2-135M-Instruct",
        "file_type": weight_type.name if weight_type else None,
        "messages": [{"role": "system", "content": system}, {"role": "user", "content": user}],
        "prompt": {"before": before, "content": content, "after": after},
        "prompt_tokens": prompt_ids,
        "greedy_tokens": result["tokens"],
        "greedy_pieces": result["pieces"],
        "greedy_text": result["text"],
        "greedy_margins": result["margins"],
        # What a caller that stops at the end tokens and shows no special
        # token (the recorder's LlamaModel::generate) answers.
        "end_tokens": sorted(ends),
        "answer": result["answer"],
        "file_greedy_tokens": result.get("file_tokens"),
        "file_first_logit_gap": result.get("file_logit_gap"),
    }
    if reference_out is not None:
        Path(reference_out).write_text(json.dumps(reference_json, indent=2, ensure_ascii=False) + "\n",
                                       encoding="utf-8")
    return report.passed, report.failed, reference_json


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    add_file_options(parser)
    parser.add_argument("--gguf", required=True, type=Path, help="the converted file")
    parser.add_argument("--reference-out", type=Path, help="where to write the reference tokens as JSON")
    parser.add_argument("--tokens", type=int, default=4, help="greedy tokens to compute (default 4)")
    parser.add_argument("--system", default=DEFAULT_SYSTEM, help="the system message of the prompt")
    parser.add_argument("--user", default=DEFAULT_USER, help="the user message of the prompt")
    arguments = parser.parse_args(argv)
    if arguments.tokens < 1:
        parser.error("--tokens must be at least 1")
    try:
        files = files_of(arguments)
    except ValueError as error:
        parser.error(str(error))
    try:
        passed, failed, _ = check(files, arguments.gguf, arguments.tokens, arguments.system,
                                  arguments.user, arguments.reference_out)
    except KeyError as error:
        print(f"check_smollm2_gguf: a required key is missing: {error}", file=sys.stderr)
        return 1
    except (OSError, ValueError, safetensors.SafetensorError) as error:
        print(f"check_smollm2_gguf: {error}", file=sys.stderr)
        return 1
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
