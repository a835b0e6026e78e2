#!/usr/bin/env python3
"""Converts a transformers Whisper checkpoint into whisper.cpp's model file.

    convert_whisper_ggml.py --safetensors model.safetensors --config config.json
        --vocab vocab.json --preprocessor preprocessor_config.json
        --type f16|q8_0 --output ggml-model.bin

The header comes from config.json (the text context is max_target_positions);
the mel filter bank is computed (Slaney scale and normalisation, 0 to 8 kHz)
and must equal the one in preprocessor_config.json; the vocabulary is the
tokens 0..50256 of vocab.json turned back into bytes through GPT-2's byte
map (whisper.cpp adds the special tokens itself); the tensors take
whisper.cpp's names, their dimensions written innermost first and their data
as stored. In both file types every vector, both convolution biases (as
[d, 1]) and both positional embeddings stay float32 and the convolution
kernels are F16; the other matrices are F16 or ggml's Q8_0 blocks. The
output projection is the token embedding and is not written.

A test tool: the product never runs it. --vocabulary-as-characters writes the
vocabulary without the byte map, the fault the conversion's checks exist to
catch.
"""

import argparse
import json
import struct
import sys

import numpy as np
from safetensors.numpy import load_file

import whisper_ggml as ggml

def ggml_names(config):
    """The ggml name of each checkpoint tensor the file holds, in the order
    the file holds them: {checkpoint name: ggml name}. The output projection
    is the token embedding (tied) and is left out."""
    names = {}

    def attention(source, target, key_bias=False):
        for part, ggml in (("q_proj", "query"), ("k_proj", "key"), ("v_proj", "value"), ("out_proj", "out")):
            names[f"{source}.{part}.weight"] = f"{target}.{ggml}.weight"
            if part != "k_proj" or key_bias:
                names[f"{source}.{part}.bias"] = f"{target}.{ggml}.bias"

    def block(source, target, cross):
        for part in ("weight", "bias"):
            names[f"{source}.self_attn_layer_norm.{part}"] = f"{target}.attn_ln.{part}"
        attention(f"{source}.self_attn", f"{target}.attn")
        if cross:
            for part in ("weight", "bias"):
                names[f"{source}.encoder_attn_layer_norm.{part}"] = f"{target}.cross_attn_ln.{part}"
            attention(f"{source}.encoder_attn", f"{target}.cross_attn")
        for part in ("weight", "bias"):
            names[f"{source}.fc1.{part}"] = f"{target}.mlp.0.{part}"
            names[f"{source}.fc2.{part}"] = f"{target}.mlp.2.{part}"
            names[f"{source}.final_layer_norm.{part}"] = f"{target}.mlp_ln.{part}"

    names["model.encoder.embed_positions.weight"] = "encoder.positional_embedding"
    for conv in ("conv1", "conv2"):
        for part in ("weight", "bias"):
            names[f"model.encoder.{conv}.{part}"] = f"encoder.{conv}.{part}"
    for part in ("weight", "bias"):
        names[f"model.encoder.layer_norm.{part}"] = f"encoder.ln_post.{part}"
    for layer in range(config["encoder_layers"]):
        block(f"model.encoder.layers.{layer}", f"encoder.blocks.{layer}", False)
    names["model.decoder.embed_positions.weight"] = "decoder.positional_embedding"
    names["model.decoder.embed_tokens.weight"] = "decoder.token_embedding.weight"
    for part in ("weight", "bias"):
        names[f"model.decoder.layer_norm.{part}"] = f"decoder.ln.{part}"
    for layer in range(config["decoder_layers"]):
        block(f"model.decoder.layers.{layer}", f"decoder.blocks.{layer}", True)
    return names


def stays_f32(name, dims):
    """Whether whisper.cpp keeps a tensor in float32 whatever the file type:
    every vector, both convolution biases and both positional embeddings."""
    return dims < 2 or name in ("encoder.conv1.bias", "encoder.conv2.bias", "encoder.positional_embedding",
                                "decoder.positional_embedding")


def tensor_type(name, dims, file_type):
    """The type whisper.cpp's loader gives a tensor in a file of `file_type`
    ("f16" or "q8_0"): float32 as above, the convolution kernels in F16, the
    other matrices in the file's type."""
    if stays_f32(name, dims):
        return ggml.F32
    if name in ("encoder.conv1.weight", "encoder.conv2.weight"):
        return ggml.F16
    return ggml.FILE_TYPES[file_type][1]


def write_tensor(out, name, data, kind):
    dims = data.shape[::-1]
    encoded = name.encode("utf-8")
    out.write(struct.pack("<iii", len(dims), len(encoded), kind))
    out.write(struct.pack(f"<{len(dims)}i", *dims))
    out.write(encoded)
    if kind == ggml.F32:
        out.write(np.ascontiguousarray(data, dtype="<f4").tobytes())
    elif kind == ggml.F16:
        out.write(np.ascontiguousarray(data, dtype="<f2").tobytes())
    else:
        out.write(ggml.quantize_q8_0(data))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--safetensors", required=True)
    parser.add_argument("--config", required=True)
    parser.add_argument("--vocab", required=True)
    parser.add_argument("--preprocessor", required=True)
    parser.add_argument("--type", required=True, choices=sorted(ggml.FILE_TYPES))
    parser.add_argument("--output", required=True)
    parser.add_argument("--vocabulary-as-characters", action="store_true")
    arguments = parser.parse_args()

    with open(arguments.config, encoding="utf-8") as file:
        config = json.load(file)
    with open(arguments.vocab, encoding="utf-8") as file:
        vocabulary = json.load(file)
    with open(arguments.preprocessor, encoding="utf-8") as file:
        published = np.asarray(json.load(file)["mel_filters"], dtype=np.float64)
    weights = load_file(arguments.safetensors)

    n_mels = config["num_mel_bins"]
    filters = ggml.mel_filters(n_mels).astype(np.float32)
    if published.shape != filters.shape or not ggml.within_ulps(filters, published.astype(np.float32), 1):
        sys.exit("convert_whisper_ggml: the computed mel filters differ from preprocessor_config.json's")

    if arguments.vocabulary_as_characters:
        by_id = {index: token for token, index in vocabulary.items()}
        tokens = [by_id[index].encode("utf-8") for index in range(50257)]
    else:
        tokens = ggml.token_bytes(vocabulary)

    names = ggml_names(config)
    unknown = sorted(set(weights) - set(names) - {"proj_out.weight"})
    missing = sorted(set(names) - set(weights))
    if unknown or missing:
        sys.exit(f"convert_whisper_ggml: unexpected tensors {unknown}, missing tensors {missing}")

    file_type = ggml.FILE_TYPES[arguments.type][0]
    with open(arguments.output, "wb") as out:
        out.write(struct.pack("<I", ggml.MAGIC))
        out.write(struct.pack("<11i", config["vocab_size"], config["max_source_positions"], config["d_model"],
                              config["encoder_attention_heads"], config["encoder_layers"],
                              config["max_target_positions"], config["d_model"], config["decoder_attention_heads"],
                              config["decoder_layers"], n_mels, file_type))
        out.write(struct.pack("<ii", *filters.shape))
        out.write(filters.astype("<f4").tobytes())
        out.write(struct.pack("<i", len(tokens)))
        for token in tokens:
            out.write(struct.pack("<I", len(token)))
            out.write(token)
        for source, name in names.items():
            data = weights[source]
            if name in ("encoder.conv1.bias", "encoder.conv2.bias"):
                data = data.reshape(data.shape[0], 1)
            write_tensor(out, name, data, tensor_type(name, data.ndim, arguments.type))


if __name__ == "__main__":
    main()
