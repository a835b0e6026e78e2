"""What the Whisper converter and its check share: whisper.cpp's file format.

whisper.cpp reads its own ("ggml") model file: a header of eleven 32-bit
integers, the mel filter bank, the vocabulary as byte strings, then tensors,
each a small header (dimensions innermost first, name, type) and its data.
The types below are ggml's numbers; the file type of the header is ggml's
"ftype" (quantized files add the quantization version times 1000, as
whisper.cpp's own quantizer writes them).
"""

import numpy as np

MAGIC = 0x67676D6C  # "ggml"

F32, F16, Q8_0 = 0, 1, 8
TYPE_NAMES = {F32: "f32", F16: "f16", Q8_0: "q8_0"}
# The header's file type and the type of the large matrices, per output type.
FILE_TYPES = {"f16": (1, F16), "q8_0": (2 * 1000 + 7, Q8_0)}

Q8_0_BLOCK = 32  # values per block: an F16 scale, then 32 signed bytes


def bytes_to_unicode():
    """GPT-2's map from each byte to the character that stands for it."""
    printable = (list(range(ord("!"), ord("~") + 1)) + list(range(ord("¡"), ord("¬") + 1)) +
                 list(range(ord("®"), ord("ÿ") + 1)))
    characters = printable[:]
    extra = 0
    for byte in range(256):
        if byte not in printable:
            printable.append(byte)
            characters.append(256 + extra)
            extra += 1
    return dict(zip(printable, (chr(c) for c in characters)))


def token_bytes(vocabulary):
    """The tokens 0..50256 of a transformers vocab.json as whisper.cpp stores
    them: each token's characters turned back into the bytes they stand for."""
    decoder = {character: byte for byte, character in bytes_to_unicode().items()}
    by_id = {index: token for token, index in vocabulary.items()}
    return [bytes(decoder[c] for c in by_id[index]) for index in range(50257)]


def mel_filters(n_mels, n_fft=400, rate=16000):
    """The Slaney-scaled, Slaney-normalised mel filter bank from 0 to rate/2,
    one row of n_fft/2 + 1 weights per band, in float64."""
    def hz_to_mel(hz):
        hz = np.asanyarray(hz, dtype=np.float64)
        linear = hz / (200.0 / 3)
        logarithmic = 15.0 + np.log(np.maximum(hz, 1e-10) / 1000.0) / (np.log(6.4) / 27.0)
        return np.where(hz >= 1000.0, logarithmic, linear)

    def mel_to_hz(mel):
        mel = np.asanyarray(mel, dtype=np.float64)
        linear = mel * (200.0 / 3)
        logarithmic = 1000.0 * np.exp((np.log(6.4) / 27.0) * (mel - 15.0))
        return np.where(mel >= 15.0, logarithmic, linear)

    bins = np.linspace(0, rate / 2, n_fft // 2 + 1)
    edges = mel_to_hz(np.linspace(hz_to_mel(0.0), hz_to_mel(rate / 2), n_mels + 2))
    widths = np.diff(edges)
    ramps = edges[:, None] - bins[None, :]
    weights = np.zeros((n_mels, bins.size))
    for band in range(n_mels):
        rising = -ramps[band] / widths[band]
        falling = ramps[band + 2] / widths[band + 1]
        weights[band] = np.maximum(0, np.minimum(rising, falling))
    weights *= (2.0 / (edges[2:n_mels + 2] - edges[:n_mels]))[:, None]
    return weights


def within_ulps(a, b, ulps):
    """Whether two float32 arrays differ by at most `ulps` units in the last
    place, element by element."""
    a = np.ascontiguousarray(a, dtype=np.float32).view(np.int32).astype(np.int64)
    b = np.ascontiguousarray(b, dtype=np.float32).view(np.int32).astype(np.int64)
    # Ordered so that neighbouring floats are neighbouring integers.
    a = np.where(a < 0, -(a & 0x7FFFFFFF), a)
    b = np.where(b < 0, -(b & 0x7FFFFFFF), b)
    return bool(np.all(np.abs(a - b) <= ulps))


def quantize_q8_0(values):
    """ggml's reference Q8_0 quantization of a float32 matrix whose rows are a
    whole number of blocks: per block the scale max|x|/127 as F16, then each
    value times 1/scale rounded half away from zero (C's roundf), all in
    float32 as ggml computes it. Returns the bytes, row after row."""
    rows = np.ascontiguousarray(values, dtype=np.float32).reshape(-1, Q8_0_BLOCK)
    amax = np.max(np.abs(rows), axis=1)
    scale = (amax / np.float32(127)).astype(np.float32)
    with np.errstate(divide="ignore"):
        inverse = np.where(scale != 0, np.float32(1) / scale, np.float32(0)).astype(np.float32)
    scaled = (rows * inverse[:, None]).astype(np.float32)
    whole = np.trunc(scaled)
    rounded = whole + np.where(np.abs(scaled - whole) >= np.float32(0.5), np.sign(scaled), 0)
    blocks = np.empty(rows.shape[0], dtype=[("d", "<f2"), ("qs", "i1", Q8_0_BLOCK)])
    blocks["d"] = scale.astype(np.float16)
    blocks["qs"] = rounded.astype(np.int8)
    return blocks.tobytes()


def dequantize_q8_0(data, count):
    """The float32 values of `count` Q8_0-quantized values."""
    blocks = np.frombuffer(data, dtype=[("d", "<f2"), ("qs", "i1", Q8_0_BLOCK)], count=count // Q8_0_BLOCK)
    return (blocks["qs"].astype(np.float32) * blocks["d"].astype(np.float32)[:, None]).reshape(-1)


def data_size(kind, count):
    """Bytes of `count` values of a tensor type."""
    if kind == F32:
        return 4 * count
    if kind == F16:
        return 2 * count
    if kind == Q8_0:
        return (count // Q8_0_BLOCK) * (2 + Q8_0_BLOCK)
    raise ValueError(f"unknown tensor type {kind}")
