"""Random speaker-embedding weights in the published layout and what they
must give, computed in float64 with NumPy alone (no torch, nothing of the
engine):

    resnet_embedding_reference.py FOLDER

writes into FOLDER
  embedding.pt        the WeSpeaker ResNet34 of pyannote's speaker pipelines
                      (embedding/pytorch_model.bin) with random weights: a
                      stem of 32 channels, stages of 3, 4, 6 and 3 basic
                      blocks with 32, 64, 128 and 256 channels (the first
                      block of stages 2 to 4 halving both axes, with a 1x1
                      shortcut), batch norms with random running statistics,
                      statistics pooling and seg_1 from 2 x 256 x 10 values
                      to 256, under the upstream names "state_dict.resnet.*";
  xvec_transform.npz  mean1 [256], lda [256 x 128], mean2 [128] (random,
                      float32, mean1 near the embeddings' mean);
  plda.npz            mu [128], tr [128 x 128] (orthogonal), psi [128]
                      (float64);
  reference.npz       features_<i> (frames x 80 log mel energies of piece i,
                      i = 0, 1, 2), embeddings [3 x 256], projected
                      [3 x 128] (x-vector transform, then PLDA) and scores
                      [3 x 3] (the PLDA log-likelihood ratio of each pair).

The network as pyannote runs WeSpeaker's: features (frames x bins) with
each bin's mean over the frames taken off (pyannote's filter-bank step),
seen as one channel of bins x frames; 3x3 convolutions with padding 1, no bias; batch
norms in evaluation form (epsilon 1e-5); ReLU; each block
relu(bn2(conv2(relu(bn1(conv1(x))))) + shortcut(x)); the pooling's mean and
standard deviation (Bessel's correction) over the frames of every channel
and bin, channel-major; then seg_1. The back end as pyannote's VBx defines
it: sqrt(D) * norm(x - mean1), times lda, sqrt(L) * norm(. - mean2), then
(. - mu) @ tr.T; two vectors' score is the log-likelihood ratio of one
speaker (identity covariance within, diag(psi) across) against two.

A test tool: the recorder never runs it.
"""

import os
import sys

os.environ.setdefault("OPENBLAS_NUM_THREADS", "2")
os.environ.setdefault("OMP_NUM_THREADS", "2")

import numpy as np  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import segmentation_checkpoint as sc  # noqa: E402

BINS = 80
BLOCKS = (3, 4, 6, 3)
CHANNELS = (32, 64, 128, 256)
DIMENSION = 256
LDA_DIMENSION = 128
PIECE_FRAMES = (64, 80, 100)
NORM_EPSILON = 1e-5


def random_weights(rng):
    state = {}

    def conv(name, planes, inputs, size):
        state[name + ".weight"] = (rng.standard_normal((planes, inputs, size, size))
                                   * (2.0 / (inputs * size * size)) ** 0.5).astype(np.float32)

    def norm(name, planes):
        state[name + ".weight"] = (1 + 0.3 * rng.standard_normal(planes)).astype(np.float32)
        state[name + ".bias"] = (0.2 * rng.standard_normal(planes)).astype(np.float32)
        state[name + ".running_mean"] = (0.2 * rng.standard_normal(planes)).astype(np.float32)
        state[name + ".running_var"] = (0.5 + rng.random(planes)).astype(np.float32)

    conv("resnet.conv1", CHANNELS[0], 1, 3)
    norm("resnet.bn1", CHANNELS[0])
    inputs = CHANNELS[0]
    for stage, (blocks, planes) in enumerate(zip(BLOCKS, CHANNELS)):
        for block in range(blocks):
            prefix = f"resnet.layer{stage + 1}.{block}"
            conv(prefix + ".conv1", planes, inputs, 3)
            norm(prefix + ".bn1", planes)
            conv(prefix + ".conv2", planes, planes, 3)
            norm(prefix + ".bn2", planes)
            if block == 0 and stage > 0:
                conv(prefix + ".shortcut.0", planes, inputs, 1)
                norm(prefix + ".shortcut.1", planes)
            inputs = planes
    pooled = 2 * CHANNELS[-1] * (BINS // 8)
    state["resnet.seg_1.weight"] = (rng.standard_normal((DIMENSION, pooled)) / pooled ** 0.5).astype(np.float32)
    state["resnet.seg_1.bias"] = (0.1 * rng.standard_normal(DIMENSION)).astype(np.float32)
    return state


def conv2d(x, weight, stride):
    """x: channels x height x width; weight: outputs x channels x k x k; padding k // 2."""
    outputs, channels, size, _ = weight.shape
    pad = size // 2
    padded = np.pad(x, ((0, 0), (pad, pad), (pad, pad)))
    height = (x.shape[1] + 2 * pad - size) // stride + 1
    width = (x.shape[2] + 2 * pad - size) // stride + 1
    columns = np.empty((channels, size, size, height, width))
    for i in range(size):
        for j in range(size):
            columns[:, i, j] = padded[:, i:i + stride * height:stride, j:j + stride * width:stride]
    return (weight.reshape(outputs, -1) @ columns.reshape(channels * size * size, -1)).reshape(outputs, height, width)


def batch_norm(x, s, name):
    scale = s[name + ".weight"] / np.sqrt(s[name + ".running_var"] + NORM_EPSILON)
    return (x - s[name + ".running_mean"][:, None, None]) * scale[:, None, None] + s[name + ".bias"][:, None, None]


def relu(x):
    return np.maximum(x, 0)


def embed(state, features):
    s = {name: value.astype(np.float64) for name, value in state.items()}
    x = features.astype(np.float64)
    x = (x - x.mean(0, keepdims=True)).T[None]  # each bin centred over the frames; 1 x bins x frames
    x = relu(batch_norm(conv2d(x, s["resnet.conv1.weight"], 1), s, "resnet.bn1"))
    for stage, blocks in enumerate(BLOCKS):
        for block in range(blocks):
            prefix = f"resnet.layer{stage + 1}.{block}"
            stride = 2 if block == 0 and stage > 0 else 1
            y = relu(batch_norm(conv2d(x, s[prefix + ".conv1.weight"], stride), s, prefix + ".bn1"))
            y = batch_norm(conv2d(y, s[prefix + ".conv2.weight"], 1), s, prefix + ".bn2")
            if prefix + ".shortcut.0.weight" in s:
                shortcut = batch_norm(conv2d(x, s[prefix + ".shortcut.0.weight"], stride), s, prefix + ".shortcut.1")
            else:
                shortcut = x
            x = relu(y + shortcut)
    flat = x.reshape(-1, x.shape[2])  # channel-major rows over the frames
    statistics = np.concatenate([flat.mean(1), flat.std(1, ddof=1)])
    return s["resnet.seg_1.weight"] @ statistics + s["resnet.seg_1.bias"]


def normalised(v):
    length = np.linalg.norm(v)
    return v / length if length > 0 else v


def project(embedding, transform, plda):
    x = np.sqrt(embedding.size) * normalised(embedding - transform["mean1"])
    y = x @ transform["lda"]
    y = np.sqrt(y.size) * normalised(y - transform["mean2"])
    return (y - plda["mu"]) @ plda["tr"].T


def log_normal(values, covariance):
    _, logdet = np.linalg.slogdet(covariance)
    return -0.5 * (logdet + values @ np.linalg.solve(covariance, values) + values.size * np.log(2 * np.pi))


def score(a, b, psi):
    total = 0.0
    for d in range(a.size):
        same = np.array([[psi[d] + 1, psi[d]], [psi[d], psi[d] + 1]])
        apart = np.diag([psi[d] + 1, psi[d] + 1])
        pair = np.array([a[d], b[d]])
        total += log_normal(pair, same) - log_normal(pair, apart)
    return total


def features(rng, frames):
    """Log mel energies as a filter bank gives them: around 6, a slope across
    the bins, slowly changing over the frames."""
    base = 6 + 0.02 * np.arange(BINS)[None, :] + np.sin(np.arange(frames)[:, None] / 7.0)
    return (base + rng.standard_normal((frames, BINS))).astype(np.float32)


def main(folder):
    rng = np.random.default_rng(166)
    state = random_weights(rng)
    sc.write_checkpoint(state, os.path.join(folder, "embedding.pt"))
    pieces = [features(rng, frames) for frames in PIECE_FRAMES]
    embeddings = np.stack([embed(state, piece) for piece in pieces])
    # As published: the transform in float32, the PLDA in float64. mean1 is
    # near the embeddings' own mean, as a trained one is.
    spread = embeddings.std()
    transform = {"mean1": (embeddings.mean(0) + 0.1 * spread * rng.standard_normal(DIMENSION)).astype(np.float32),
                 "lda": (rng.standard_normal((DIMENSION, LDA_DIMENSION)) / DIMENSION ** 0.5).astype(np.float32),
                 "mean2": (0.1 * rng.standard_normal(LDA_DIMENSION)).astype(np.float32)}
    plda = {"mu": 0.1 * rng.standard_normal(LDA_DIMENSION),
            "tr": np.linalg.qr(rng.standard_normal((LDA_DIMENSION, LDA_DIMENSION)))[0],
            "psi": np.linspace(20.0, 0.1, LDA_DIMENSION)}
    np.savez(os.path.join(folder, "xvec_transform.npz"), **transform)
    np.savez(os.path.join(folder, "plda.npz"), **plda)
    transform = {name: value.astype(np.float64) for name, value in transform.items()}
    projected = np.stack([project(e, transform, plda) for e in embeddings])
    scores = np.array([[score(a, b, plda["psi"]) for b in projected] for a in projected])
    reference = {f"features_{index}": piece for index, piece in enumerate(pieces)}
    reference.update(embeddings=embeddings, projected=projected, scores=scores)
    np.savez(os.path.join(folder, "reference.npz"), **reference)


if __name__ == "__main__":
    main(sys.argv[1])
