#pragma once

#include <string>

namespace auren::testsupport {

// A fixture script that writes a ResNet in the upstream checkpoint's names:
// `body` after the lines every such script starts with. Those import sys,
// collections, torch and numpy, set `out` to the folder the script is given
// and `state` to an empty OrderedDict, and define
//   conv(name, planes, inputs, size): a convolution's kernel, random with
//     He's scale;
//   norm(name, planes, batches=None): a batch norm with random running
//     statistics (and, given `batches`, that count of batches tracked).
// Neither draws a random number before it is called: `body` seeds torch.
inline std::string resNetFixtureScript(const char* body) {
    static const char* prelude = R"PY(
import sys, collections, torch, numpy
out = sys.argv[1]
state = collections.OrderedDict()
def conv(name, planes, inputs, size):
    state[name + '.weight'] = torch.randn(planes, inputs, size, size) * (2.0 / (inputs * size * size)) ** 0.5
def norm(name, planes, batches=None):
    state[name + '.weight'] = 1 + 0.3 * torch.randn(planes)
    state[name + '.bias'] = 0.2 * torch.randn(planes)
    state[name + '.running_mean'] = 0.2 * torch.randn(planes)
    state[name + '.running_var'] = 0.5 + torch.rand(planes)
    if batches is not None:
        state[name + '.num_batches_tracked'] = torch.tensor(batches)
)PY";
    return std::string(prelude) + body;
}

}  // namespace auren::testsupport
