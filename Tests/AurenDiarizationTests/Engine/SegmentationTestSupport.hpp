#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "AurenDiarizationTests/Engine/PythonFixtureScript.hpp"

namespace auren::testsupport {

// Writes a segmentation model in the upstream layout with Debian's python and
// torch (the python on PATH may lack them), into `folder`:
//   segmentation.pt  — torch.save of {"state_dict": ...} with the upstream
//                      names: the waveform's norm, the sinc filter bank's
//                      low_hz_, band_hz_, window_ and n_ buffers, the
//                      convolutions and norms, a bidirectional LSTM, the
//                      linear layers and the classifier, random weights;
//   segmentation-f32.gguf — the same tensors as F32, in the converted
//                      file's layout (header, names "segmentation.<name>")
//                      for converter version `converterVersion`;
//   misshapen-f32.gguf — the same with the second convolution's input
//                      channels one too many;
//   reference.npz    — when `reference`: `windows` random waveforms of
//                      `samples` samples ("waves") and, computed by torch in
//                      float64 from the checkpoint, the sinc filters
//                      ("filters", tap times in double precision), the
//                      SincNet output ("sincnet", windows × frames ×
//                      channels), the first LSTM layer's ("recurrent") and
//                      the log-probabilities ("logp"), and those of the
//                      first window less its last 5 samples ("shorter").
// `sizes` is a Python dict literal: pairs (sinc filter pairs), kernel
// (odd), channels (list), hidden, layers, linear (list), classes, and
// optionally lows and bands (hertz, one each per pair) and gain (the LSTM,
// linear and classifier weights scaled by it, so that the classes change
// from frame to frame) and favour (a class whose bias is raised by 30, so that
// it wins every frame).
inline void writeSegmentationModel(const std::filesystem::path& folder, const std::string& sizes, bool reference,
                                   int windows, int samples, unsigned converterVersion) {
    static const char* script = R"PY(
import sys, ast, math, hashlib, struct, collections, torch, numpy
import torch.nn.functional as F
out, cfg = sys.argv[1], ast.literal_eval(sys.argv[2])
reference, windows, samples, version = sys.argv[3] == '1', int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
torch.manual_seed(11)
P, K, rate = cfg['pairs'], cfg['kernel'], 16000
sd = collections.OrderedDict()
sd['sincnet.wav_norm1d.weight'] = torch.tensor([1.3])
sd['sincnet.wav_norm1d.bias'] = torch.tensor([0.2])
if 'lows' in cfg:
    lows, bands = torch.tensor(cfg['lows']), torch.tensor(cfg['bands'])
else:
    mel = numpy.linspace(2595 * math.log10(1 + 30 / 700), 2595 * math.log10(1 + 7900 / 700), P + 1)
    hz = 700 * (10 ** (mel / 2595) - 1)
    lows, bands = torch.tensor(hz[:-1]), torch.tensor(numpy.diff(hz))
bank = 'sincnet.conv1d.0.filterbank.'
sd[bank + 'low_hz_'] = lows.float().view(-1, 1)
sd[bank + 'band_hz_'] = bands.float().view(-1, 1)
steps = torch.linspace(0, K / 2 - 1, steps=int(K / 2))
sd[bank + 'window_'] = (0.54 - 0.46 * torch.cos(2 * math.pi * steps / K)).float()
sd[bank + 'n_'] = (2 * math.pi * torch.arange(-(K - 1) / 2.0, 0).view(1, -1) / rate).float()
width = 2 * P
def norm(index, channels):
    sd['sincnet.norm1d.%d.weight' % index] = 1 + 0.2 * torch.randn(channels)
    sd['sincnet.norm1d.%d.bias' % index] = 0.1 * torch.randn(channels)
norm(0, width)
for index, channels in enumerate(cfg['channels'], start=1):
    sd['sincnet.conv1d.%d.weight' % index] = torch.randn(channels, width, 5) / math.sqrt(5 * width)
    sd['sincnet.conv1d.%d.bias' % index] = 0.1 * torch.randn(channels)
    norm(index, channels)
    width = channels
H, L = cfg['hidden'], cfg['layers']
lstm = torch.nn.LSTM(width, H, num_layers=L, bidirectional=True, batch_first=True)
for name, value in lstm.state_dict().items():
    sd['lstm.' + name] = value.clone()
width = 2 * H
for index, size in enumerate(cfg['linear']):
    layer = torch.nn.Linear(width, size)
    sd['linear.%d.weight' % index], sd['linear.%d.bias' % index] = layer.weight.detach().clone(), layer.bias.detach().clone()
    width = size
layer = torch.nn.Linear(width, cfg['classes'])
sd['classifier.weight'], sd['classifier.bias'] = layer.weight.detach().clone(), layer.bias.detach().clone()
if 'favour' in cfg:
    sd['classifier.bias'] += 30 * F.one_hot(torch.tensor(cfg['favour']), cfg['classes']).float()
gain = cfg.get('gain', 1)
for name in sd:
    if name.startswith(('lstm.weight', 'linear.', 'classifier.')) and name.endswith('weight') or name.startswith('lstm.weight'):
        sd[name] = gain * sd[name]
torch.save({'state_dict': sd, 'epoch': 1}, out + '/segmentation.pt')
digest = hashlib.sha256(open(out + '/segmentation.pt', 'rb').read()).hexdigest()

def text(value):
    data = value.encode()
    return struct.pack('<Q', len(data)) + data
def gguf(path, tensors):
    head = b'GGUF' + struct.pack('<IQQ', 3, len(tensors), 4)
    head += text('general.architecture') + struct.pack('<I', 8) + text('speaker-diarization')
    head += text('diarization.converter_version') + struct.pack('<II', 4, version)
    head += text('diarization.sources') + struct.pack('<IIQ', 9, 8, 1) + text('segmentation')
    head += text('diarization.source.segmentation.sha256') + struct.pack('<I', 8) + text(digest)
    blobs, offset = b'', 0
    for name, value in tensors:
        data = value.detach().float().contiguous().numpy().astype('<f4').tobytes()
        shape = list(value.shape)[::-1] or [1]
        head += text('segmentation.' + name) + struct.pack('<I', len(shape)) + b''.join(struct.pack('<q', e) for e in shape)
        head += struct.pack('<IQ', 0, offset)
        blobs += data + b'\0' * ((-len(data)) % 32)
        offset = len(blobs)
    head += b'\0' * ((-len(head)) % 32)
    open(path, 'wb').write(head + blobs)
gguf(out + '/segmentation-f32.gguf', list(sd.items()))
gguf(out + '/misshapen-f32.gguf', [(name, torch.zeros(value.shape[0], value.shape[1] + 1, value.shape[2])
                                     if name == 'sincnet.conv1d.2.weight' else value) for name, value in sd.items()])
if not reference:
    sys.exit(0)

D = {name: value.double() for name, value in sd.items()}
generator = torch.Generator().manual_seed(5)
t = torch.arange(samples, dtype=torch.float64) / rate
waves = torch.stack([0.3 * torch.sin(2 * math.pi * (180 + 90 * w) * t) + 0.2 * torch.sin(2 * math.pi * (1300 + 700 * w) * t)
                     + 0.05 * torch.randn(samples, generator=generator, dtype=torch.float64) for w in range(windows)]).float()
low = 50 + D[bank + 'low_hz_'].abs()
high = torch.clamp(low + 50 + D[bank + 'band_hz_'].abs(), 50, rate / 2)
band = (high - low)[:, 0]
n = 2 * math.pi * torch.arange(-(K - 1) / 2.0, 0, dtype=torch.float64).view(1, -1) / rate
window = D[bank + 'window_']
even = ((torch.sin(high @ n) - torch.sin(low @ n)) / (n / 2)) * window
odd = ((torch.cos(low @ n) - torch.cos(high @ n)) / (n / 2)) * window
even = torch.cat([even, 2 * band.view(-1, 1), even.flip(1)], 1) / (2 * band[:, None])
odd = torch.cat([odd, torch.zeros_like(band.view(-1, 1)), -odd.flip(1)], 1) / (2 * band[:, None])
filters = torch.cat([even, odd], 0).view(2 * P, 1, K)
def block(x, index):
    x = F.instance_norm(F.max_pool1d(x, 3, 3), weight=D['sincnet.norm1d.%d.weight' % index],
                        bias=D['sincnet.norm1d.%d.bias' % index], eps=1e-5)
    return F.leaky_relu(x, 0.01)
def sincnet_of(waves):
    x = F.instance_norm(waves.double().unsqueeze(1), weight=D['sincnet.wav_norm1d.weight'],
                        bias=D['sincnet.wav_norm1d.bias'], eps=1e-5)
    x = block(F.conv1d(x, filters, stride=10).abs(), 0)
    for index in range(1, len(cfg['channels']) + 1):
        x = block(F.conv1d(x, D['sincnet.conv1d.%d.weight' % index], D['sincnet.conv1d.%d.bias' % index]), index)
    return x.transpose(1, 2)
first = torch.nn.LSTM(sincnet_of(waves).shape[2], H, num_layers=1, bidirectional=True, batch_first=True).double()
first.load_state_dict({name[5:]: D[name] for name in D if name.startswith('lstm.') and '_l0' in name})
lstm = lstm.double()
lstm.load_state_dict({name[5:]: D[name] for name in D if name.startswith('lstm.')})
def logp_of(sincnet):
    y, _ = lstm(sincnet)
    for index in range(len(cfg['linear'])):
        y = F.leaky_relu(F.linear(y, D['linear.%d.weight' % index], D['linear.%d.bias' % index]), 0.01)
    return F.log_softmax(F.linear(y, D['classifier.weight'], D['classifier.bias']), -1)
with torch.no_grad():
    sincnet = sincnet_of(waves)
    recurrent, _ = first(sincnet)
    logp = logp_of(sincnet)
    shorter = logp_of(sincnet_of(waves[:1, :samples - 5]))
numpy.savez(out + '/reference.npz', waves=waves.numpy(), filters=filters.numpy(), sincnet=sincnet.numpy(),
            recurrent=recurrent.numpy(), logp=logp.numpy(), shorter=shorter.numpy())
)PY";
    runPythonScript(script, {folder.string(), sizes, reference ? "1" : "0",
                                             std::to_string(windows), std::to_string(samples),
                                             std::to_string(converterVersion)}, "the segmentation model script failed");
}

}  // namespace auren::testsupport
