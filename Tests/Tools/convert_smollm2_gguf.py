#!/usr/bin/env python3
"""Converts a SmolLM2 Instruct checkpoint, as the model hub serves it, into
the GGUF file llama.cpp loads (architecture "llama").

    convert_smollm2_gguf.py --model-dir DIR --out FILE --type {f16,q8_0}

DIR holds model.safetensors (BF16), config.json, tokenizer.json and
tokenizer_config.json; --safetensors, --config, --tokenizer and
--tokenizer-config name any of them elsewhere. The file is written beside FILE under a temporary
name and renamed over FILE only once it is complete, so an interrupted or
failed run leaves FILE as it was.

A test tool: the recorder never runs it. check_smollm2_gguf.py reads the
written file back and compares it with the checkpoint.
"""

import argparse
import json
import os
import sys
import tempfile
import time
from pathlib import Path

# numpy's BLAS starts a thread per core, which on a machine busy with a
# build makes these small products many times slower: two are enough.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "2")
os.environ.setdefault("OMP_NUM_THREADS", "2")

import numpy as np  # noqa: E402

import gguf  # noqa: E402

# What every supported checkpoint must say in config.json; anything else
# would need a mapping this converter does not have.
REQUIRED_CONFIG = {
    "model_type": "llama",
    "hidden_act": "silu",
    "attention_bias": False,
    "mlp_bias": False,
    "rope_scaling": None,
    "pretraining_tp": 1,
}

# Checkpoint tensor name below "model.layers.N." -> GGUF name below "blk.N.".
BLOCK_TENSORS = {
    "input_layernorm.weight": "attn_norm.weight",
    "self_attn.q_proj.weight": "attn_q.weight",
    "self_attn.k_proj.weight": "attn_k.weight",
    "self_attn.v_proj.weight": "attn_v.weight",
    "self_attn.o_proj.weight": "attn_output.weight",
    "post_attention_layernorm.weight": "ffn_norm.weight",
    "mlp.gate_proj.weight": "ffn_gate.weight",
    "mlp.up_proj.weight": "ffn_up.weight",
    "mlp.down_proj.weight": "ffn_down.weight",
}

TYPES = {
    "f16": (gguf.GGMLQuantizationType.F16, gguf.LlamaFileType.MOSTLY_F16),
    "q8_0": (gguf.GGMLQuantizationType.Q8_0, gguf.LlamaFileType.MOSTLY_Q8_0),
}


class ConversionError(Exception):
    """A checkpoint this converter cannot turn into a correct file."""


def widen_bf16(words):
    """BF16 values (their raw 16-bit words) as float32: a BF16 value is the
    upper half of the float32 of the same value. numpy has no BF16 type, and
    reading the words as float16 would give other numbers."""
    return (np.asarray(words, dtype=np.uint16).astype(np.uint32) << 16).view(np.float32)


# The safetensors types read, with the size of one value in bytes.
CHECKPOINT_TYPES = {"BF16": 2, "F16": 2, "F32": 4}


class CheckpointTensor:
    """One tensor of a safetensors file, read from the file only when its
    values are asked for: a whole checkpoint is never held in memory."""

    def __init__(self, path, name, dtype, shape, begin, end):
        self.path, self.name, self.dtype, self.shape = path, name, dtype, tuple(shape)
        self.begin, self.end = begin, end

    def values(self):
        """The tensor as a float32 array, read from the file now."""
        return self._read(self.begin, self.end - self.begin).reshape(self.shape)

    def rows(self, first, last):
        """Rows first to last (excluded) of the tensor's first axis as a
        float32 array, read from the file now."""
        row_bytes = int(np.prod(self.shape[1:], dtype=np.int64)) * CHECKPOINT_TYPES[self.dtype]
        values = self._read(self.begin + first * row_bytes, (last - first) * row_bytes)
        return values.reshape((last - first,) + self.shape[1:])

    def _read(self, offset, count):
        with open(self.path, "rb") as file:
            file.seek(offset)
            data = file.read(count)
        if len(data) != count:
            raise ConversionError(f"{self.name}: the file ends inside the tensor's data")
        if self.dtype == "BF16":
            values = widen_bf16(np.frombuffer(data, dtype="<u2"))
        elif self.dtype == "F16":
            values = np.frombuffer(data, dtype="<f2").astype(np.float32)
        else:
            values = np.frombuffer(data, dtype="<f4").astype(np.float32)
        return values


def read_checkpoint(path):
    """The checkpoint's tensors by name, each read on demand
    (CheckpointTensor.values). The header is checked against the file: BF16,
    F16 and F32 tensors only, each one's bytes inside the data, of its
    shape's size and overlapping no other."""
    path = Path(path)
    size = path.stat().st_size
    with open(path, "rb") as file:
        prefix = file.read(8)
        if len(prefix) != 8:
            raise ConversionError(f"{path}: too short for a safetensors file")
        header_size = int.from_bytes(prefix, "little")
        if header_size > size - 8 or header_size > 100 * 1024 * 1024:
            raise ConversionError(f"{path}: a header of {header_size} bytes does not fit the file")
        try:
            header = json.loads(file.read(header_size).decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError) as error:
            raise ConversionError(f"{path}: the header is not JSON ({error})") from None
    if not isinstance(header, dict):
        raise ConversionError(f"{path}: the header is not a JSON object")
    start = 8 + header_size
    tensors = {}
    spans = []
    for name, entry in header.items():
        if name == "__metadata__":
            continue
        if not isinstance(entry, dict):
            raise ConversionError(f"{name}: the header's entry is not an object")
        dtype, shape, offsets = entry.get("dtype"), entry.get("shape"), entry.get("data_offsets")
        if dtype not in CHECKPOINT_TYPES:
            raise ConversionError(f"{name}: tensors of type {dtype} are not supported")
        if (not isinstance(shape, list) or not all(isinstance(n, int) and n >= 0 for n in shape)
                or not isinstance(offsets, list) or len(offsets) != 2
                or not all(isinstance(n, int) and n >= 0 for n in offsets)):
            raise ConversionError(f"{name}: the header gives no valid shape and data offsets")
        begin, end = start + offsets[0], start + offsets[1]
        if end < begin or end > size:
            raise ConversionError(f"{name}: its data lies outside the file")
        if end - begin != int(np.prod(shape, dtype=np.int64)) * CHECKPOINT_TYPES[dtype]:
            raise ConversionError(f"{name}: {end - begin} bytes do not hold a {dtype} tensor of shape {shape}")
        spans.append((begin, end, name))
        tensors[name] = CheckpointTensor(path, name, dtype, shape, begin, end)
    spans.sort()
    for (_, first_end, first), (second_begin, _, second) in zip(spans, spans[1:]):
        if second_begin < first_end:
            raise ConversionError(f"{first} and {second}: their data overlap")
    return tensors


def permute_for_rope(weights, heads):
    """The rows of a query or key projection in llama.cpp's order.

    The checkpoint rotates each head's first half against its second half
    (dimension i with i + d/2); llama.cpp's "llama" rope rotates neighbours
    (2i with 2i + 1). Row i of a head moves to 2i, row i + d/2 to 2i + 1.
    Without this the file loads and answers nonsense."""
    rows = weights.shape[0]
    if rows % (2 * heads) != 0:
        raise ConversionError(f"{rows} rows cannot be split into {heads} heads of pairs")
    return weights.reshape(heads, 2, rows // heads // 2, *weights.shape[1:]).swapaxes(1, 2).reshape(weights.shape)


class Hyperparameters:
    """The model's shape from config.json, checked against what the
    converter supports."""

    def __init__(self, config):
        if "LlamaForCausalLM" not in config.get("architectures", []):
            raise ConversionError(f"config.json: architectures {config.get('architectures')} is not LlamaForCausalLM")
        for key, value in REQUIRED_CONFIG.items():
            if key in config and config[key] != value:
                raise ConversionError(f"config.json: {key} is {config[key]!r}, only {value!r} is supported")
        if config.get("rope_interleaved", False):
            raise ConversionError("config.json: rope_interleaved is set, only the half-split rope is supported")
        self.width = int(config["hidden_size"])
        self.blocks = int(config["num_hidden_layers"])
        self.heads = int(config["num_attention_heads"])
        self.kv_heads = int(config.get("num_key_value_heads", self.heads))
        self.feed_forward = int(config["intermediate_size"])
        self.context = int(config["max_position_embeddings"])
        self.vocab = int(config["vocab_size"])
        self.rope_theta = float(config.get("rope_theta", 10000.0))
        self.rms_epsilon = float(config["rms_norm_eps"])
        self.tied = bool(config.get("tie_word_embeddings", False))
        if self.width % self.heads != 0 or self.heads % self.kv_heads != 0:
            raise ConversionError(f"config.json: {self.heads} heads and {self.kv_heads} key/value heads "
                                  f"do not divide a width of {self.width}")
        self.head_width = self.width // self.heads


class Vocabulary:
    """The byte-level BPE vocabulary of tokenizer.json with the special
    tokens of tokenizer_config.json, as llama.cpp's "gpt2" tokenizer reads
    it."""

    def __init__(self, tokenizer, tokenizer_config, size):
        model = tokenizer["model"]
        if model.get("type") != "BPE":
            raise ConversionError(f"tokenizer.json: model type {model.get('type')} is not BPE")
        ids = dict(model["vocab"])
        added = {token["id"]: token for token in tokenizer.get("added_tokens", [])}
        for token_id, token in added.items():
            ids.setdefault(token["content"], token_id)
        by_id = {}
        for text, token_id in ids.items():
            if token_id in by_id and by_id[token_id] != text:
                raise ConversionError(f"tokenizer.json: id {token_id} is both {by_id[token_id]!r} and {text!r}")
            by_id[token_id] = text
        if max(by_id) >= size:
            raise ConversionError(f"tokenizer.json: id {max(by_id)} is beyond the model's {size} tokens")
        self.tokens = []
        self.types = []
        for token_id in range(size):
            if token_id not in by_id:
                self.tokens.append(f"[PAD{token_id}]")
                self.types.append(gguf.TokenType.UNUSED)
            elif token_id in added:
                self.tokens.append(by_id[token_id])
                special = added[token_id].get("special", False)
                self.types.append(gguf.TokenType.CONTROL if special else gguf.TokenType.USER_DEFINED)
            else:
                self.tokens.append(by_id[token_id])
                self.types.append(gguf.TokenType.NORMAL)
        # Merges are "a b" strings in older files and [a, b] pairs in newer ones.
        self.merges = [merge if isinstance(merge, str) else " ".join(merge) for merge in model.get("merges", [])]
        if not self.merges:
            raise ConversionError("tokenizer.json: the BPE model has no merges")
        self.chat_template = tokenizer_config.get("chat_template")
        if not isinstance(self.chat_template, str) or not self.chat_template:
            raise ConversionError("tokenizer_config.json: no chat_template")
        self.unknown = self._id_of(tokenizer_config.get("unk_token"), by_id)

    @staticmethod
    def _id_of(token, by_id):
        if isinstance(token, dict):
            token = token.get("content")
        for token_id, text in by_id.items():
            if text == token:
                return token_id
        return None


# The ids llama.cpp's chat and end-of-generation handling rely on: the
# checkpoint's config.json names them (bos 1 <|im_start|>, eos and pad 2
# <|im_end|>); BOS is never added in front of a prompt.
def special_ids(config):
    return {"bos": int(config["bos_token_id"]), "eos": int(config["eos_token_id"]),
            "pad": int(config.get("pad_token_id", config["eos_token_id"]))}


def tensor_plan(tensors, hyper):
    """(GGUF name, checkpoint tensor, rope heads) in file order: the tensor's
    values are read only when it is written, its rows permuted for the rope
    when `rope heads` is not None. Every checkpoint tensor must be used, and
    every tensor the "llama" architecture needs must be there, of its shape."""
    left = dict(tensors)
    # A tied checkpoint may still carry its output matrix: the same values.
    if hyper.tied and "lm_head.weight" in left and "model.embed_tokens.weight" in left:
        if not np.array_equal(left["lm_head.weight"].values(), left["model.embed_tokens.weight"].values()):
            raise ConversionError("model.safetensors: lm_head.weight differs from the tied token embedding")
        del left["lm_head.weight"]
    for name in [name for name in left if name.endswith("rotary_emb.inv_freq")]:
        del left[name]

    def take(name, shape):
        if name not in left:
            raise ConversionError(f"model.safetensors: {name} is missing")
        tensor = left.pop(name)
        if tuple(tensor.shape) != tuple(shape):
            raise ConversionError(f"model.safetensors: {name} is {list(tensor.shape)}, expected {list(shape)}")
        return tensor

    kv_width = hyper.kv_heads * hyper.head_width
    shapes = {
        "input_layernorm.weight": (hyper.width,),
        "self_attn.q_proj.weight": (hyper.width, hyper.width),
        "self_attn.k_proj.weight": (kv_width, hyper.width),
        "self_attn.v_proj.weight": (kv_width, hyper.width),
        "self_attn.o_proj.weight": (hyper.width, hyper.width),
        "post_attention_layernorm.weight": (hyper.width,),
        "mlp.gate_proj.weight": (hyper.feed_forward, hyper.width),
        "mlp.up_proj.weight": (hyper.feed_forward, hyper.width),
        "mlp.down_proj.weight": (hyper.width, hyper.feed_forward),
    }
    rope_heads = {"self_attn.q_proj.weight": hyper.heads, "self_attn.k_proj.weight": hyper.kv_heads}
    plan = [("token_embd.weight", take("model.embed_tokens.weight", (hyper.vocab, hyper.width)), None)]
    for block in range(hyper.blocks):
        for source, target in BLOCK_TENSORS.items():
            tensor = take(f"model.layers.{block}.{source}", shapes[source])
            plan.append((f"blk.{block}.{target}", tensor, rope_heads.get(source)))
            if source in rope_heads:
                # Checked now, so that a wrong head count fails before anything is written.
                heads = rope_heads[source]
                if shapes[source][0] % (2 * heads) != 0:
                    raise ConversionError(f"{shapes[source][0]} rows cannot be split into {heads} heads of pairs")
    plan.append(("output_norm.weight", take("model.norm.weight", (hyper.width,)), None))
    if not hyper.tied:
        plan.append(("output.weight", take("lm_head.weight", (hyper.vocab, hyper.width)), None))
    if left:
        raise ConversionError(f"model.safetensors: tensors this converter does not know: {sorted(left)[:5]}")
    return plan


def encoded_layout(name, shape, weight_type):
    """(numpy type, shape, bytes, GGUF type) of what encode() makes of a
    tensor of `shape`, known before its values are read."""
    count = int(np.prod(shape, dtype=np.int64))
    if len(shape) == 1:
        return np.float32, tuple(shape), 4 * count, gguf.GGMLQuantizationType.F32
    if weight_type == gguf.GGMLQuantizationType.F16:
        return np.float16, tuple(shape), 2 * count, weight_type
    block, block_bytes = gguf.GGML_QUANT_SIZES[weight_type]
    if shape[-1] % block != 0:
        raise ConversionError(f"{name}: rows of {shape[-1]} are not a multiple of {block}")
    byte_shape = tuple(gguf.quant_shape_to_byte_shape(tuple(shape), weight_type))
    return np.uint8, byte_shape, count // block * block_bytes, weight_type


def encode(name, values, weight_type):
    """The tensor's data and GGUF type: 1-D tensors (the norms) stay F32,
    the others become `weight_type`."""
    if values.ndim == 1:
        return values.astype(np.float32), gguf.GGMLQuantizationType.F32
    if weight_type == gguf.GGMLQuantizationType.F16:
        data = values.astype(np.float16)
        if not np.all(np.isfinite(data)):
            raise ConversionError(f"{name}: values beyond the range of F16")
        return data, weight_type
    block = gguf.GGML_QUANT_SIZES[weight_type][0]
    if values.shape[-1] % block != 0:
        raise ConversionError(f"{name}: rows of {values.shape[-1]} are not a multiple of {block}")
    return gguf.quantize(values, weight_type), weight_type


# Values widened and encoded at a time: a large matrix is converted a band
# of rows at a time, never whole as float32.
CHUNK_VALUES = 1 << 21


def encoded_tensor(tensor_name, tensor, heads, weight_type):
    """The data encode() makes of a checkpoint tensor, read from the file
    now: a query or key projection (permuted) or a 1-D tensor whole, any
    other matrix band by band into the encoded array."""
    if heads is not None or len(tensor.shape) < 2:
        values = tensor.values()
        if heads is not None:
            values = permute_for_rope(values, heads)
        return encode(tensor_name, values, weight_type)[0]
    numpy_type, shape, _, _ = encoded_layout(tensor_name, tensor.shape, weight_type)
    data = np.empty(shape, dtype=numpy_type)
    rows = tensor.shape[0]
    step = max(1, CHUNK_VALUES // max(1, int(np.prod(tensor.shape[1:], dtype=np.int64))))
    for first in range(0, rows, step):
        last = min(rows, first + step)
        data[first:last] = encode(tensor_name, tensor.rows(first, last), weight_type)[0]
    return data


def write_gguf(path, hyper, vocabulary, ids, plan, type_name, name):
    weight_type, file_type = TYPES[type_name]
    writer = gguf.GGUFWriter(path, "llama")
    writer.add_name(name)
    writer.add_license("apache-2.0")
    writer.add_file_type(file_type)
    writer.add_quantization_version(gguf.GGML_QUANT_VERSION)
    writer.add_vocab_size(hyper.vocab)
    writer.add_context_length(hyper.context)
    writer.add_embedding_length(hyper.width)
    writer.add_block_count(hyper.blocks)
    writer.add_feed_forward_length(hyper.feed_forward)
    writer.add_head_count(hyper.heads)
    writer.add_head_count_kv(hyper.kv_heads)
    writer.add_key_length(hyper.head_width)
    writer.add_value_length(hyper.head_width)
    writer.add_rope_dimension_count(hyper.head_width)
    writer.add_rope_freq_base(hyper.rope_theta)
    writer.add_layer_norm_rms_eps(hyper.rms_epsilon)

    writer.add_tokenizer_model("gpt2")
    writer.add_tokenizer_pre("smollm")
    writer.add_token_list(vocabulary.tokens)
    writer.add_token_types([int(kind) for kind in vocabulary.types])
    writer.add_token_merges(vocabulary.merges)
    writer.add_bos_token_id(ids["bos"])
    writer.add_eos_token_id(ids["eos"])
    writer.add_pad_token_id(ids["pad"])
    if vocabulary.unknown is not None:
        writer.add_unk_token_id(vocabulary.unknown)
    writer.add_add_bos_token(False)
    writer.add_chat_template(vocabulary.chat_template)

    # The tensors' layouts first, then their data one tensor at a time: only
    # the tensor being written is in memory.
    for tensor_name, tensor, _ in plan:
        numpy_type, shape, size, tensor_type = encoded_layout(tensor_name, tensor.shape, weight_type)
        writer.add_tensor_info(tensor_name, shape, np.dtype(numpy_type), size, raw_dtype=tensor_type)
    writer.write_header_to_file()
    writer.write_kv_data_to_file()
    writer.write_ti_data_to_file()
    try:
        for tensor_name, tensor, heads in plan:
            writer.write_tensor_data(encoded_tensor(tensor_name, tensor, heads, weight_type))
    finally:
        writer.close()


def write_atomically(out, write):
    """Calls write(temporary path) for a file beside `out`, then makes it
    durable and renames it over `out`. On any failure the temporary file is
    removed and `out` is left as it was."""
    out = Path(out)
    folder = out.parent if str(out.parent) else Path(".")
    handle, temporary = tempfile.mkstemp(prefix=f".{out.name}.", suffix=".partial", dir=folder)
    os.close(handle)
    try:
        # mkstemp makes the file private; the result gets the usual mode.
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(temporary, 0o666 & ~mask)
        write(Path(temporary))
        with open(temporary, "rb+") as written:
            os.fsync(written.fileno())
        os.replace(temporary, out)
    except BaseException:
        try:
            os.unlink(temporary)
        except FileNotFoundError:
            pass
        raise
    directory = os.open(folder, os.O_RDONLY)
    try:
        os.fsync(directory)
    finally:
        os.close(directory)


FILE_NAMES = {"safetensors": "model.safetensors", "config": "config.json", "tokenizer": "tokenizer.json",
              "tokenizer_config": "tokenizer_config.json"}


def model_files(model_dir=None, **paths):
    """The checkpoint's four files: each the path given for it, else its
    usual name in `model_dir`."""
    files = {}
    for key, name in FILE_NAMES.items():
        given = paths.get(key)
        if given is None and model_dir is None:
            raise ConversionError(f"no {name}: give --model-dir or --{key.replace('_', '-')}")
        files[key] = Path(given) if given is not None else Path(model_dir) / name
    return files


def add_file_options(parser):
    parser.add_argument("--model-dir", type=Path,
                        help="folder of model.safetensors, config.json, tokenizer.json and tokenizer_config.json")
    for key, name in FILE_NAMES.items():
        parser.add_argument(f"--{key.replace('_', '-')}", type=Path, help=f"{name}, when not in --model-dir")


def files_of(arguments):
    return model_files(arguments.model_dir, **{key: getattr(arguments, key) for key in FILE_NAMES})


def convert(source, out, type_name):
    """Converts the checkpoint in `source` (its folder, or model_files())
    into `out`; returns the number of tensors written."""
    files = source if isinstance(source, dict) else model_files(source)
    config = json.loads(files["config"].read_text(encoding="utf-8"))
    tokenizer = json.loads(files["tokenizer"].read_text(encoding="utf-8"))
    tokenizer_config = json.loads(files["tokenizer_config"].read_text(encoding="utf-8"))
    hyper = Hyperparameters(config)
    vocabulary = Vocabulary(tokenizer, tokenizer_config, hyper.vocab)
    ids = special_ids(config)
    plan = tensor_plan(read_checkpoint(files["safetensors"]), hyper)
    name = config.get("_name_or_path") or "SmolLM2 Instruct"
    write_atomically(out, lambda path: write_gguf(path, hyper, vocabulary, ids, plan, type_name, name))
    return len(plan)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    add_file_options(parser)
    parser.add_argument("--out", required=True, type=Path, help="the GGUF file to write")
    parser.add_argument("--type", required=True, choices=sorted(TYPES), help="type of the 2-D weights")
    arguments = parser.parse_args(argv)
    started = time.monotonic()
    try:
        count = convert(files_of(arguments), arguments.out, arguments.type)
    except KeyError as error:
        print(f"convert_smollm2_gguf: a required key is missing: {error}", file=sys.stderr)
        return 1
    except (ConversionError, OSError, ValueError) as error:
        print(f"convert_smollm2_gguf: {error}", file=sys.stderr)
        return 1
    size = arguments.out.stat().st_size
    print(f"wrote {arguments.out}: {count} tensors, {arguments.type}, {size} bytes "
          f"in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
