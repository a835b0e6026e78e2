#!/usr/bin/env python3
"""Reads a converted whisper.cpp model file back and checks it against the
checkpoint it was made from.

    check_whisper_ggml.py --file ggml-model.bin --type f16|q8_0
        --safetensors model.safetensors --config config.json
        --vocab vocab.json --preprocessor preprocessor_config.json

Checked, independently of the converter's own tables: the header against
config.json and the file type asked for; the mel filter bank against
preprocessor_config.json (to 1 ulp); the 50257 tokens against vocab.json
turned back into bytes, and that the blank " " whisper.cpp looks up is among
them; every tensor whisper.cpp's loader creates, once, with the shape and the
type it creates it with (the checkpoints fit F16 exactly, so only the type
tells an F16 file from a float32 one), and its values: float32 and F16 equal
to the checkpoint's, Q8_0 blocks with ggml's scale and every value within
half a step. Prints one line and exits 0 when all hold; names what differs
and exits 1 otherwise.
"""

import argparse
import json
import re
import struct
import sys

import numpy as np
from safetensors.numpy import load_file

import whisper_ggml as ggml


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, count):
        if self.at + count > len(self.data):
            raise ValueError(f"the file ends early (at byte {self.at}, {count} more wanted)")
        piece = self.data[self.at:self.at + count]
        self.at += count
        return piece

    def ints(self, count, form="i"):
        return struct.unpack(f"<{count}{form}", self.take(4 * count))

    def done(self):
        return self.at == len(self.data)


def expected_tensors(h):
    """{name: (shape innermost first, kind)} as whisper.cpp's loader creates
    them for a file of matrix type h["wtype"]."""
    d_audio, d_text, wtype = h["n_audio_state"], h["n_text_state"], h["wtype"]
    conv = ggml.F32 if wtype == ggml.F32 else ggml.F16
    f32 = ggml.F32
    tensors = {
        "encoder.positional_embedding": ((d_audio, h["n_audio_ctx"]), f32),
        "encoder.conv1.weight": ((3, h["n_mels"], d_audio), conv),
        "encoder.conv1.bias": ((1, d_audio), f32),
        "encoder.conv2.weight": ((3, d_audio, d_audio), conv),
        "encoder.conv2.bias": ((1, d_audio), f32),
        "encoder.ln_post.weight": ((d_audio,), f32),
        "encoder.ln_post.bias": ((d_audio,), f32),
        "decoder.positional_embedding": ((d_text, h["n_text_ctx"]), f32),
        "decoder.token_embedding.weight": ((d_text, h["n_vocab"]), wtype),
        "decoder.ln.weight": ((d_text,), f32),
        "decoder.ln.bias": ((d_text,), f32),
    }

    def attention(prefix, d):
        tensors[prefix + "_ln.weight"] = ((d,), f32)
        tensors[prefix + "_ln.bias"] = ((d,), f32)
        for part in ("query", "key", "value", "out"):
            tensors[f"{prefix}.{part}.weight"] = ((d, d), wtype)
            if part != "key":
                tensors[f"{prefix}.{part}.bias"] = ((d,), f32)

    def block(prefix, d, cross):
        tensors[prefix + "mlp_ln.weight"] = ((d,), f32)
        tensors[prefix + "mlp_ln.bias"] = ((d,), f32)
        tensors[prefix + "mlp.0.weight"] = ((d, 4 * d), wtype)
        tensors[prefix + "mlp.0.bias"] = ((4 * d,), f32)
        tensors[prefix + "mlp.2.weight"] = ((4 * d, d), wtype)
        tensors[prefix + "mlp.2.bias"] = ((d,), f32)
        attention(prefix + "attn", d)
        if cross:
            attention(prefix + "cross_attn", d)

    for layer in range(h["n_audio_layer"]):
        block(f"encoder.blocks.{layer}.", d_audio, False)
    for layer in range(h["n_text_layer"]):
        block(f"decoder.blocks.{layer}.", d_text, True)
    return tensors


# whisper.cpp's names back to the checkpoint's, rule by rule.
BACK = [
    (r"^encoder\.positional_embedding$", "model.encoder.embed_positions.weight"),
    (r"^decoder\.positional_embedding$", "model.decoder.embed_positions.weight"),
    (r"^decoder\.token_embedding\.", "model.decoder.embed_tokens."),
    (r"^encoder\.ln_post\.", "model.encoder.layer_norm."),
    (r"^decoder\.ln\.", "model.decoder.layer_norm."),
    (r"\.blocks\.", ".layers."),
    (r"\.cross_attn_ln\.", ".encoder_attn_layer_norm."),
    (r"\.attn_ln\.", ".self_attn_layer_norm."),
    (r"\.cross_attn\.", ".encoder_attn."),
    (r"\.attn\.", ".self_attn."),
    (r"\.query\.", ".q_proj."), (r"\.key\.", ".k_proj."), (r"\.value\.", ".v_proj."), (r"\.out\.", ".out_proj."),
    (r"\.mlp_ln\.", ".final_layer_norm."), (r"\.mlp\.0\.", ".fc1."), (r"\.mlp\.2\.", ".fc2."),
    (r"^(encoder|decoder)\.", r"model.\1."),
]


def checkpoint_name(name):
    for pattern, replacement in BACK:
        name = re.sub(pattern, replacement, name)
    return name


def check(arguments):
    with open(arguments.config, encoding="utf-8") as file:
        config = json.load(file)
    with open(arguments.vocab, encoding="utf-8") as file:
        vocabulary = json.load(file)
    with open(arguments.preprocessor, encoding="utf-8") as file:
        published = np.asarray(json.load(file)["mel_filters"], dtype=np.float32)
    with open(arguments.file, "rb") as file:
        reader = Reader(file.read())
    weights = load_file(arguments.safetensors)
    problems = []

    if reader.ints(1, "I")[0] != ggml.MAGIC:
        return ["the file does not start with whisper.cpp's magic"]
    keys = ("n_vocab", "n_audio_ctx", "n_audio_state", "n_audio_head", "n_audio_layer", "n_text_ctx",
            "n_text_state", "n_text_head", "n_text_layer", "n_mels", "ftype")
    h = dict(zip(keys, reader.ints(11)))
    wanted = {"n_vocab": config["vocab_size"], "n_audio_ctx": config["max_source_positions"],
              "n_audio_state": config["d_model"], "n_audio_head": config["encoder_attention_heads"],
              "n_audio_layer": config["encoder_layers"], "n_text_ctx": config["max_target_positions"],
              "n_text_state": config["d_model"], "n_text_head": config["decoder_attention_heads"],
              "n_text_layer": config["decoder_layers"], "n_mels": config["num_mel_bins"],
              "ftype": ggml.FILE_TYPES[arguments.type][0]}
    problems += [f"header {key} is {h[key]}, not {value}" for key, value in wanted.items() if h[key] != value]
    h["wtype"] = ggml.FILE_TYPES[arguments.type][1]

    n_mel, n_fft = reader.ints(2)
    filters = np.frombuffer(reader.take(4 * n_mel * n_fft), dtype="<f4").reshape(n_mel, n_fft)
    if filters.shape != published.shape or not ggml.within_ulps(filters, published, 1):
        problems.append("the mel filters differ from preprocessor_config.json's")

    count = reader.ints(1)[0]
    tokens = [reader.take(reader.ints(1, "I")[0]) for _ in range(count)]
    if tokens != ggml.token_bytes(vocabulary):
        problems.append(f"the {count} tokens are not vocab.json's tokens 0..50256 as bytes")
    if b" " not in tokens:
        problems.append("the vocabulary has no blank token \" \" (whisper_full looks it up)")

    expected = expected_tensors(h)
    seen = {}
    while not reader.done():
        dims, length, kind = reader.ints(3)
        shape = reader.ints(dims)
        name = reader.take(length).decode("utf-8")
        values = count_of(shape)
        data = reader.take(ggml.data_size(kind, values))
        if name in seen:
            problems.append(f"{name} is written twice")
        seen[name] = kind
        if name not in expected:
            problems.append(f"{name} is not a tensor whisper.cpp knows")
            continue
        want_shape, want_kind = expected[name]
        if tuple(shape) != want_shape:
            problems.append(f"{name} has the shape {tuple(shape)}, not {want_shape}")
            continue
        if kind != want_kind:
            problems.append(f"{name} is {ggml.TYPE_NAMES.get(kind, kind)}, not {ggml.TYPE_NAMES[want_kind]}")
            continue
        source = weights[checkpoint_name(name)].astype(np.float32).reshape(-1)
        problem = compare(kind, data, source)
        if problem:
            problems.append(f"{name}: {problem}")
    problems += [f"{name} is missing" for name in expected if name not in seen]
    kinds = {}
    for kind in seen.values():
        kinds[ggml.TYPE_NAMES.get(kind, kind)] = kinds.get(ggml.TYPE_NAMES.get(kind, kind), 0) + 1
    summary = ", ".join(f"{name} {number}" for name, number in sorted(kinds.items()))
    return problems, f"{len(seen)} tensors ({summary}), {count} tokens, mel {n_mel}x{n_fft}"


def count_of(shape):
    total = 1
    for dim in shape:
        total *= dim
    return total


def compare(kind, data, source):
    if kind == ggml.F32:
        values = np.frombuffer(data, dtype="<f4")
        return None if np.array_equal(values, source) else "its values differ from the checkpoint's"
    if kind == ggml.F16:
        values = np.frombuffer(data, dtype="<f2").astype(np.float32)
        return None if np.array_equal(values, source) else "its values differ from the checkpoint's"
    blocks = source.reshape(-1, ggml.Q8_0_BLOCK)
    scales = np.frombuffer(data, dtype=[("d", "<f2"), ("qs", "i1", ggml.Q8_0_BLOCK)])["d"].astype(np.float32)
    wanted = (np.max(np.abs(blocks), axis=1) / np.float32(127)).astype(np.float16).astype(np.float32)
    if not np.array_equal(scales, wanted):
        return "its block scales are not max|x|/127"
    error = np.abs(ggml.dequantize_q8_0(data, source.size).reshape(blocks.shape) - blocks)
    # Half a step, and 127 times the rounding of the scale to F16 (relative
    # 2^-11, or 2^-25 absolute below F16's normal range).
    rounding = np.maximum(scales * 2.0 ** -11, 2.0 ** -25)
    if np.any(error > (scales * 0.5 + 127 * rounding)[:, None] * (1 + 1e-6)):
        return "a value is further than half a step from the checkpoint's"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--file", required=True)
    parser.add_argument("--type", required=True, choices=sorted(ggml.FILE_TYPES))
    parser.add_argument("--safetensors", required=True)
    parser.add_argument("--config", required=True)
    parser.add_argument("--vocab", required=True)
    parser.add_argument("--preprocessor", required=True)
    arguments = parser.parse_args()
    try:
        result = check(arguments)
    except ValueError as error:
        result = ([str(error)], "")
    if isinstance(result, list):
        result = (result, "")
    problems, summary = result
    for problem in problems:
        print(f"check_whisper_ggml: {problem}", file=sys.stderr)
    if problems:
        sys.exit(1)
    print(f"check_whisper_ggml: {summary}: as whisper.cpp loads it")


if __name__ == "__main__":
    main()
