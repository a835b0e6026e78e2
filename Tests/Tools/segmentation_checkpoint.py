"""What the segmentation converter and its check share: the state dict of the
speaker segmentation network (SincNet, bidirectional LSTM, linear layers,
classifier) read out of its ONNX export, the sinc filter bank's band edges
fitted back from the finished filters the export stores, a torch.save
archive written and read without torch, and a float64 forward pass over a
state dict.

The names are those of the upstream PyTorch module, which the speaker
install reads from segmentation/pytorch_model.bin:
  sincnet.wav_norm1d.{weight,bias}, sincnet.conv1d.0.filterbank.{low_hz_,
  band_hz_,window_,n_}, sincnet.conv1d.{1,2}.{weight,bias},
  sincnet.norm1d.{0,1,2}.{weight,bias}, lstm.{weight_ih,weight_hh,bias_ih,
  bias_hh}_l<N>[_reverse], linear.<i>.{weight,bias}, classifier.{weight,bias}.
"""

import collections
import io
import math
import os
import pickle
import struct
import zipfile

os.environ.setdefault("OPENBLAS_NUM_THREADS", "2")
os.environ.setdefault("OMP_NUM_THREADS", "2")

import numpy as np  # noqa: E402

SAMPLE_RATE = 16000
MIN_LOW_HZ = 50.0
MIN_BAND_HZ = 50.0
FILTERBANK = "sincnet.conv1d.0.filterbank."
LEAKY_SLOPE = 0.01
NORM_EPSILON = 1e-5


class ConversionError(Exception):
    """The ONNX file is not the network this converter knows."""


# ---------------------------------------------------------------------------
# Sinc filters

def tap_times(kernel):
    """n_ of the filter bank: 2 pi (k - half) / rate for the taps left of the middle."""
    half = kernel // 2
    return 2 * math.pi * np.arange(-(kernel - 1) / 2.0, 0.0) / SAMPLE_RATE if half else np.zeros(0)


def half_window(kernel):
    """window_ of the filter bank, as the module computes it (a Hamming
    window over linspace(0, K/2 - 1, K // 2), K the kernel size)."""
    steps = np.linspace(0.0, kernel / 2 - 1, num=kernel // 2)
    return 0.54 - 0.46 * np.cos(2 * math.pi * steps / kernel)


def sinc_filters(low_hz, band_hz, window, n):
    """The even then the odd filters (2P x K, float64) of the learned pairs."""
    low = MIN_LOW_HZ + np.abs(np.asarray(low_hz, dtype=np.float64).reshape(-1, 1))
    high = np.clip(low + MIN_BAND_HZ + np.abs(np.asarray(band_hz, dtype=np.float64).reshape(-1, 1)),
                   MIN_LOW_HZ, SAMPLE_RATE / 2)
    band = (high - low)[:, 0]
    n = np.asarray(n, dtype=np.float64).reshape(1, -1)
    window = np.asarray(window, dtype=np.float64).reshape(1, -1)
    even = (np.sin(high @ n) - np.sin(low @ n)) / (n / 2) * window
    odd = (np.cos(low @ n) - np.cos(high @ n)) / (n / 2) * window
    even = np.concatenate([even, 2 * band[:, None], even[:, ::-1]], 1) / (2 * band[:, None])
    odd = np.concatenate([odd, np.zeros((len(band), 1)), -odd[:, ::-1]], 1) / (2 * band[:, None])
    return np.concatenate([even, odd], 0)


def _pair_taps(low, high, n, window):
    band = high - low
    even = (np.sin(high * n) - np.sin(low * n)) / (n / 2) * window / (2 * band)
    odd = (np.cos(low * n) - np.cos(high * n)) / (n / 2) * window / (2 * band)
    return np.concatenate([even, odd])


def fit_band_edges(filters):
    """The (low_hz_, band_hz_) pairs whose filters are `filters` (2P x K, even
    then odd), and the largest difference between `filters` and the filters
    of the fitted pairs. Each pair's pass band is first read off the even
    filter's spectrum, then refined by Gauss-Newton on the left half of both
    filters' taps."""
    filters = np.asarray(filters, dtype=np.float64)
    count, kernel = filters.shape
    if count % 2 or kernel % 2 == 0:
        raise ConversionError(f"the sinc filter bank is {count} x {kernel}, not pairs of odd filters")
    pairs, half = count // 2, kernel // 2
    n, window = tap_times(kernel), half_window(kernel)
    lows, bands = np.zeros(pairs), np.zeros(pairs)
    nyquist = SAMPLE_RATE / 2
    points = 1 << 15
    frequencies = np.fft.rfftfreq(points, 1.0 / SAMPLE_RATE)
    for pair in range(pairs):
        target = np.concatenate([filters[pair, :half], filters[pairs + pair, :half]])
        spectrum = np.abs(np.fft.rfft(filters[pair], points))
        passing = np.nonzero(spectrum >= 0.5 * spectrum.max())[0]
        low = max(frequencies[passing[0]], MIN_LOW_HZ + 1e-3)
        high = min(max(frequencies[passing[-1]], low + MIN_BAND_HZ), nyquist)
        for _ in range(50):
            residual = _pair_taps(low, high, n, window) - target
            step = 1e-3
            jacobian = np.stack([
                (_pair_taps(low + step, high, n, window) - _pair_taps(low - step, high, n, window)) / (2 * step),
                (_pair_taps(low, high + step, n, window) - _pair_taps(low, high - step, n, window)) / (2 * step),
            ], 1)
            if high >= nyquist:  # clamped: the top edge is not a free parameter
                jacobian[:, 1] = 0
            delta = np.linalg.lstsq(jacobian, -residual, rcond=None)[0]
            low = max(low + delta[0], MIN_LOW_HZ)
            high = min(high + delta[1], nyquist)
            if np.abs(delta).max() < 1e-9:
                break
        lows[pair] = low - MIN_LOW_HZ
        bands[pair] = high - low - MIN_BAND_HZ
    if (bands < 0).any():
        raise ConversionError("a sinc filter's band is narrower than the filter bank allows")
    fitted = sinc_filters(lows.astype(np.float32), bands.astype(np.float32), window.astype(np.float32),
                          n.astype(np.float32))
    return lows, bands, float(np.abs(fitted - filters).max())


# ---------------------------------------------------------------------------
# The ONNX export

# ONNX's LSTM gates come as i, o, f, c; PyTorch's as i, f, g (= c), o.
ONNX_TO_TORCH_GATES = (0, 2, 3, 1)


def onnx_gates_to_torch(matrix, hidden):
    """Rows of 4 x hidden gates in ONNX order, reordered into PyTorch's."""
    blocks = [matrix[g * hidden:(g + 1) * hidden] for g in range(4)]
    return np.concatenate([blocks[g] for g in ONNX_TO_TORCH_GATES], 0)


def _attribute(node, name, default=None):
    import onnx
    for attribute in node.attribute:
        if attribute.name == name:
            return onnx.helper.get_attribute_value(attribute)
    return default


def _all_nodes(graph):
    for node in graph.node:
        yield node
        for attribute in node.attribute:
            if attribute.g is not None and attribute.g.node:
                yield from _all_nodes(attribute.g)


def _all_initializers(graph):
    from onnx import numpy_helper
    found = {t.name: numpy_helper.to_array(t) for t in graph.initializer}
    for node in graph.node:
        for attribute in node.attribute:
            if attribute.g is not None and attribute.g.node:
                found.update(_all_initializers(attribute.g))
    return found


def state_dict_from_onnx(path):
    """The upstream state dict (name -> float32 array) of the exported
    network, in the module's order, and the fit's largest tap difference."""
    import onnx
    try:
        model = onnx.load(str(path))
    except Exception as error:  # protobuf's DecodeError and the file's OSError
        raise ConversionError(f"the ONNX file cannot be read ({error})") from error
    graph = model.graph
    values = _all_initializers(graph)
    nodes = list(_all_nodes(graph))
    state = collections.OrderedDict()

    def take(name):
        if name not in values:
            raise ConversionError(f"the ONNX file has no initializer {name}")
        return np.ascontiguousarray(values[name], dtype=np.float32)

    state["sincnet.wav_norm1d.weight"] = take("sincnet.wav_norm1d.weight")
    state["sincnet.wav_norm1d.bias"] = take("sincnet.wav_norm1d.bias")

    # The sinc filters: the weight of the one convolution that reads the
    # waveform's norm, stored finished.
    normed = [n.output[0] for n in nodes
              if n.op_type == "InstanceNormalization" and n.input[1] == "sincnet.wav_norm1d.weight"]
    if len(normed) != 1:
        raise ConversionError("the ONNX file does not norm the waveform once")
    reshaped = {n.output[0] for n in nodes if n.op_type == "Reshape" and n.input[0] == normed[0]}
    sinc = {n.input[1] for n in nodes if n.op_type == "Conv" and (n.input[0] == normed[0] or n.input[0] in reshaped)}
    if len(sinc) != 1:
        raise ConversionError("the ONNX file does not filter the waveform with one sinc filter bank")
    filters = take(sinc.pop())
    if filters.ndim != 3 or filters.shape[1] != 1:
        raise ConversionError(f"the sinc filters have the shape {list(filters.shape)}")
    filters = filters[:, 0, :]
    kernel = filters.shape[1]
    lows, bands, fit = fit_band_edges(filters)
    state[FILTERBANK + "low_hz_"] = lows.astype(np.float32).reshape(-1, 1)
    state[FILTERBANK + "band_hz_"] = bands.astype(np.float32).reshape(-1, 1)
    state[FILTERBANK + "window_"] = half_window(kernel).astype(np.float32)
    state[FILTERBANK + "n_"] = tap_times(kernel).astype(np.float32).reshape(1, -1)

    blocks = 1
    while f"sincnet.conv1d.{blocks}.weight" in values:
        blocks += 1
    for index in range(blocks):
        if index > 0:
            state[f"sincnet.conv1d.{index}.weight"] = take(f"sincnet.conv1d.{index}.weight")
            state[f"sincnet.conv1d.{index}.bias"] = take(f"sincnet.conv1d.{index}.bias")
        state[f"sincnet.norm1d.{index}.weight"] = take(f"sincnet.norm1d.{index}.weight")
        state[f"sincnet.norm1d.{index}.bias"] = take(f"sincnet.norm1d.{index}.bias")

    # The LSTM layers in graph order, each matched through its node's W, R, B.
    layers = [n for n in graph.node if n.op_type == "LSTM"]
    if not layers:
        raise ConversionError("the ONNX file has no LSTM")
    for layer, node in enumerate(layers):
        hidden = int(_attribute(node, "hidden_size"))
        direction = _attribute(node, "direction", b"forward")
        direction = direction.decode() if isinstance(direction, bytes) else direction
        if direction not in ("forward", "bidirectional") or len(node.input) < 4 or not node.input[3]:
            raise ConversionError(f"the LSTM {node.name or layer} is not one this converter knows")
        if _attribute(node, "activations") not in (None, [b"Sigmoid", b"Tanh", b"Tanh"] * (2 if direction == "bidirectional" else 1)):
            raise ConversionError(f"the LSTM {node.name or layer} has other activations")
        W, R, B = take(node.input[1]), take(node.input[2]), take(node.input[3])
        directions = 2 if direction == "bidirectional" else 1
        if W.shape[0] != directions or W.shape[1] != 4 * hidden or R.shape != (directions, 4 * hidden, hidden) \
                or B.shape != (directions, 8 * hidden):
            raise ConversionError(f"the LSTM {node.name or layer} has weights of unexpected shapes")
        for d in range(directions):
            suffix = f"_l{layer}" + ("_reverse" if d == 1 else "")
            state["lstm.weight_ih" + suffix] = onnx_gates_to_torch(W[d], hidden)
            state["lstm.weight_hh" + suffix] = onnx_gates_to_torch(R[d], hidden)
            state["lstm.bias_ih" + suffix] = onnx_gates_to_torch(B[d, :4 * hidden], hidden)
            state["lstm.bias_hh" + suffix] = onnx_gates_to_torch(B[d, 4 * hidden:], hidden)

    # The linear layers and the classifier: each MatMul's weight (inputs x
    # outputs) is named by the bias its output is added to.
    producers = {out: n for n in graph.node for out in n.output}
    linear = {}
    for node in graph.node:
        if node.op_type != "Add":
            continue
        bias = [name for name in node.input if name.endswith(".bias") and name in values]
        other = [name for name in node.input if name not in bias]
        if len(bias) != 1 or len(other) != 1 or other[0] not in producers:
            continue
        product = producers[other[0]]
        if product.op_type != "MatMul" or product.input[1] not in values:
            continue
        linear[bias[0][:-len(".bias")]] = (take(product.input[1]).T, take(bias[0]))
    index = 0
    while f"linear.{index}" in linear:
        weight, bias = linear.pop(f"linear.{index}")
        state[f"linear.{index}.weight"], state[f"linear.{index}.bias"] = np.ascontiguousarray(weight), bias
        index += 1
    if "classifier" not in linear:
        raise ConversionError("the ONNX file has no classifier")
    weight, bias = linear.pop("classifier")
    state["classifier.weight"], state["classifier.bias"] = np.ascontiguousarray(weight), bias
    if linear:
        raise ConversionError("the ONNX file has linear layers this converter does not know: " + ", ".join(linear))
    return state, fit, filters


# ---------------------------------------------------------------------------
# torch.save archives, without torch

def _text(value):
    data = value.encode()
    return b"X" + struct.pack("<I", len(data)) + data


def _int(value):
    return b"J" + struct.pack("<i", value)


def _global(module, name):
    return b"c" + module.encode() + b"\n" + name.encode() + b"\n"


def _tuple(items):
    return b"(" + b"".join(items) + b"t"


def _empty_ordered_dict():
    return _global("collections", "OrderedDict") + b")R"


def checkpoint_pickle(state, extra=None):
    """The pickle of {"state_dict": OrderedDict(state), **extra}, each tensor
    a float32 storage "<index>" (protocol 2, as torch.save writes it)."""
    out = [b"\x80\x02}("]
    out.append(_text("state_dict") + _empty_ordered_dict() + b"(")
    for index, (name, value) in enumerate(state.items()):
        shape = list(value.shape)
        strides, step = [], 1
        for extent in reversed(shape):
            strides.insert(0, step)
            step *= extent
        storage = b"(" + _text("storage") + _global("torch", "FloatStorage") + _text(str(index)) + _text("cpu") \
            + _int(int(value.size)) + b"tQ"
        out.append(_text(name) + _global("torch._utils", "_rebuild_tensor_v2")
                   + _tuple([storage, _int(0), _tuple([_int(e) for e in shape]), _tuple([_int(s) for s in strides]),
                             b"\x89", _empty_ordered_dict()]) + b"R")
    out.append(b"u")
    for key, value in (extra or {}).items():
        out.append(_text(key) + (_int(value) if isinstance(value, int) else _text(str(value))))
    out.append(b"u.")
    return b"".join(out)


def write_checkpoint(state, path, extra=None):
    """`state` (name -> float32 array) as torch.save writes a state dict: a
    zip of archive/data.pkl and one storage a tensor."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
        archive.writestr("archive/data.pkl", checkpoint_pickle(state, extra))
        archive.writestr("archive/byteorder", "little")
        for index, value in enumerate(state.values()):
            archive.writestr(f"archive/data/{index}", np.ascontiguousarray(value, dtype="<f4").tobytes())
        archive.writestr("archive/version", "3\n")


class _Storage:
    def __init__(self, key, count):
        self.key, self.count = key, count


class _Unpickler(pickle.Unpickler):
    """Knows the three globals a state dict needs and nothing else."""

    def find_class(self, module, name):
        if (module, name) == ("collections", "OrderedDict"):
            return collections.OrderedDict
        if (module, name) == ("torch._utils", "_rebuild_tensor_v2"):
            return _rebuild
        if (module, name) == ("torch", "FloatStorage"):
            return "float32"
        raise pickle.UnpicklingError(f"the checkpoint names {module}.{name}")

    def persistent_load(self, pid):
        kind, dtype, key, _, count = pid
        if kind != "storage" or dtype != "float32":
            raise pickle.UnpicklingError("the checkpoint holds a storage that is not float32")
        return _Storage(key, count)


def _rebuild(storage, offset, shape, strides, *_):
    return ("tensor", storage, offset, tuple(shape), tuple(strides))


def read_checkpoint(path):
    """The tensors (name -> float32 array) and the other top-level values of a
    checkpoint written by write_checkpoint (or torch.save of float32 tensors)."""
    with zipfile.ZipFile(path) as archive:
        names = [n for n in archive.namelist() if n.endswith("/data.pkl")]
        if len(names) != 1:
            raise ConversionError("the checkpoint does not hold one data.pkl")
        prefix = names[0][:-len("data.pkl")]
        if archive.read(prefix + "byteorder") != b"little":
            raise ConversionError("the checkpoint is not little-endian")
        root = _Unpickler(io.BytesIO(archive.read(names[0]))).load()
        state = collections.OrderedDict()
        for name, (_, storage, offset, shape, strides) in root["state_dict"].items():
            data = np.frombuffer(archive.read(prefix + "data/" + storage.key), dtype="<f4")
            if len(data) != storage.count:
                raise ConversionError(f"the storage of {name} has {len(data)} values, not {storage.count}")
            state[name] = np.lib.stride_tricks.as_strided(
                data[offset:], shape=shape, strides=[s * 4 for s in strides]).astype(np.float32)
        extra = {k: v for k, v in root.items() if k != "state_dict"}
        return state, extra


# ---------------------------------------------------------------------------
# The network in float64

def as_engine_reads(state):
    """The tensors the way the speaker install's converter keeps them:
    those with two or more extents above 1 rounded to F16, the others F32."""
    kept = collections.OrderedDict()
    for name, value in state.items():
        wide = sum(1 for extent in value.shape if extent > 1)
        kept[name] = value.astype(np.float16).astype(np.float32) if wide >= 2 else value
    return kept


def _instance_norm(x, weight, bias):
    # x: frames x channels, normed over the frames.
    mean = x.mean(0, keepdims=True)
    variance = ((x - mean) ** 2).mean(0, keepdims=True)
    return (x - mean) / np.sqrt(variance + NORM_EPSILON) * weight + bias


def _leaky(x):
    return np.where(x >= 0, x, LEAKY_SLOPE * x)


def _pool(x):
    frames = x.shape[0] // 3
    return x[:frames * 3].reshape(frames, 3, -1).max(1)


def _sigmoid(x):
    return 1 / (1 + np.exp(-x))


def _lstm_direction(x, w_ih, w_hh, b_ih, b_hh, reverse):
    hidden = w_hh.shape[1]
    projected = x @ w_ih.T + b_ih + b_hh
    h, c = np.zeros(hidden), np.zeros(hidden)
    out = np.zeros((x.shape[0], hidden))
    order = range(x.shape[0] - 1, -1, -1) if reverse else range(x.shape[0])
    for t in order:
        gates = projected[t] + w_hh @ h
        i, f, g, o = (gates[k * hidden:(k + 1) * hidden] for k in range(4))
        c = _sigmoid(f) * c + _sigmoid(i) * np.tanh(g)
        h = _sigmoid(o) * np.tanh(c)
        out[t] = h
    return out


def forward(state, samples):
    """Log-probabilities (frames x classes, float64) of one window of samples."""
    s = {name: np.asarray(value, dtype=np.float64) for name, value in state.items()}
    x = np.asarray(samples, dtype=np.float64).reshape(-1, 1)
    x = _instance_norm(x, s["sincnet.wav_norm1d.weight"], s["sincnet.wav_norm1d.bias"])[:, 0]
    filters = sinc_filters(s[FILTERBANK + "low_hz_"], s[FILTERBANK + "band_hz_"], s[FILTERBANK + "window_"],
                           s[FILTERBANK + "n_"])
    kernel = filters.shape[1]
    windows = np.lib.stride_tricks.sliding_window_view(x, kernel)[::10]
    y = np.abs(windows @ filters.T)
    index = 0
    while True:
        y = _leaky(_instance_norm(_pool(y), s[f"sincnet.norm1d.{index}.weight"], s[f"sincnet.norm1d.{index}.bias"]))
        index += 1
        if f"sincnet.conv1d.{index}.weight" not in s:
            break
        weight = s[f"sincnet.conv1d.{index}.weight"]  # outputs x channels x taps
        taps = weight.shape[2]
        windows = np.lib.stride_tricks.sliding_window_view(y, taps, axis=0)  # frames x channels x taps
        y = np.einsum("fct,oct->fo", windows, weight) + s[f"sincnet.conv1d.{index}.bias"]
    layer = 0
    while f"lstm.weight_ih_l{layer}" in s:
        outputs = []
        for suffix, reverse in ((f"_l{layer}", False), (f"_l{layer}_reverse", True)):
            if "lstm.weight_ih" + suffix not in s:
                continue
            outputs.append(_lstm_direction(y, s["lstm.weight_ih" + suffix], s["lstm.weight_hh" + suffix],
                                           s["lstm.bias_ih" + suffix], s["lstm.bias_hh" + suffix], reverse))
        y = np.concatenate(outputs, 1)
        layer += 1
    index = 0
    while f"linear.{index}.weight" in s:
        y = _leaky(y @ s[f"linear.{index}.weight"].T + s[f"linear.{index}.bias"])
        index += 1
    logits = y @ s["classifier.weight"].T + s["classifier.bias"]
    top = logits.max(1, keepdims=True)
    return logits - top - np.log(np.exp(logits - top).sum(1, keepdims=True))


def onnxruntime_forward(onnx_path, samples):
    """onnxruntime's log-probabilities (frames x classes) of one window."""
    import onnxruntime
    options = onnxruntime.SessionOptions()
    options.intra_op_num_threads = 2
    options.inter_op_num_threads = 1
    session = onnxruntime.InferenceSession(str(onnx_path), options, providers=["CPUExecutionProvider"])
    name = session.get_inputs()[0].name
    result = session.run(None, {name: np.asarray(samples, dtype=np.float32).reshape(1, 1, -1)})[0]
    return result[0].astype(np.float64)


# ---------------------------------------------------------------------------
# The reference window

WINDOW_SAMPLES = 10 * SAMPLE_RATE
# Two of flite's voices, the second starting before the first ends, with
# silence before and after: a window whose frames hold no speaker, one
# speaker, the other, and both.
SPEECH = (
    ("slt", "the team finished the design work last week and the testing started on monday", 0.8),
    ("rms", "we expect the first version to be ready at the end of the month", 4.4),
)


def _flite(voice, text, folder, name=""):
    import subprocess
    import wave
    path = os.path.join(folder, voice + name + ".wav")
    subprocess.run(["/usr/bin/flite", "-voice", voice, "-t", text, "-o", path], check=True,
                   stdin=subprocess.DEVNULL)
    with wave.open(path) as speech:
        if speech.getframerate() != SAMPLE_RATE or speech.getnchannels() != 1 or speech.getsampwidth() != 2:
            raise ConversionError(f"flite's {voice} voice wrote no 16 kHz mono 16-bit WAV")
        return np.frombuffer(speech.readframes(speech.getnframes()), dtype="<i2").astype(np.int32)


def reference_speech():
    """The 16-bit samples of the reference window (WINDOW_SAMPLES of them):
    SPEECH's sentences read by flite and added at their starts (seconds)."""
    import tempfile
    mixed = np.zeros(WINDOW_SAMPLES, dtype=np.int32)
    with tempfile.TemporaryDirectory(prefix="segmentation-speech-") as folder:
        for voice, text, start in SPEECH:
            samples = _flite(voice, text, folder)
            at = int(round(start * SAMPLE_RATE))
            piece = samples[:max(0, WINDOW_SAMPLES - at)]
            mixed[at:at + len(piece)] += piece
    return np.clip(mixed, -32768, 32767).astype(np.int16)


# The clips every segmentation reference covers beside the window above:
# noise, one voice, and a window cut from a longer meeting of three voices.
ONE_VOICE = (("slt", "the quarterly numbers look better than we expected so we can hire two more people", 1.0),)
MEETING = (
    ("slt", "good morning everyone let us start with the budget for the next quarter", 0.5),
    ("rms", "i looked at the numbers yesterday and we are about ten percent over", 5.0),
    ("awb", "that is mostly the travel for the customer visits in march", 9.2),
    ("slt", "then we should move some of those visits to video calls", 13.0),
    ("rms", "agreed and i will send the new plan by friday", 16.4),
)
MEETING_SAMPLES = 22 * SAMPLE_RATE
MEETING_CUT = 7 * SAMPLE_RATE


def spoken(speech, length):
    """The 16-bit samples (`length` of them) of `speech`'s sentences read by
    flite and added at their starts (seconds)."""
    import tempfile
    mixed = np.zeros(length, dtype=np.int32)
    with tempfile.TemporaryDirectory(prefix="segmentation-speech-") as folder:
        for index, (voice, text, start) in enumerate(speech):
            samples = _flite(voice, text, folder, str(index))
            at = int(round(start * SAMPLE_RATE))
            piece = samples[:max(0, length - at)]
            mixed[at:at + len(piece)] += piece
    return np.clip(mixed, -32768, 32767).astype(np.int16)


def reference_clips():
    """(name, 16-bit samples of one window) of the clips: noise (seeded),
    one voice, the two overlapping voices of reference_speech(), and a
    window cut 7 s into a meeting of three voices."""
    noise = np.random.default_rng(166).normal(0.0, 800.0, WINDOW_SAMPLES)
    meeting = spoken(MEETING, MEETING_SAMPLES)
    return [
        ("noise", np.clip(np.round(noise), -32768, 32767).astype(np.int16)),
        ("one voice", spoken(ONE_VOICE, WINDOW_SAMPLES)),
        ("two overlapping voices", reference_speech()),
        ("meeting window", meeting[MEETING_CUT:MEETING_CUT + WINDOW_SAMPLES]),
    ]


def as_float(samples):
    return samples.astype(np.float32) / 32768.0
