#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "AurenStorage/Models/ModelFetch.hpp"

namespace auren {

// How the Tidy Up model's bytes arrive: a fetch delivers the file from a
// byte offset to its end through a sink, in order, and returns true; it
// returns false when the server cannot resume at that offset (nothing was
// delivered then); any other problem is thrown. The sink may throw too; its
// error passes through unchanged.
namespace TidyModelFetch {

using Sink = std::function<void(std::string_view block)>;
using Fetch = std::function<bool(std::int64_t offset, const Sink& sink, std::stop_token token)>;

// The body goes to the sink in blocks of this size (the last one shorter),
// from one buffer reserved up front.
inline constexpr std::size_t blockSize = 1 << 20;

// GET `url` through `transport`, with "Range: bytes=<offset>-" when the
// offset is above 0, judged by TidyHubAnswer against `size`. A refused
// answer: AurenError::unavailable "Hugging Face did not send the file as
// asked (HTTP <status>, <announced length> bytes).", a
// HubRefusal when the status refuses the file. The token is looked at
// before each block goes to the sink (CancellationError). When the transfer
// fails otherwise, what arrived of it goes to the sink before the failure is
// passed on.
Fetch over(std::string url, std::int64_t size, ModelFetch transport);

// TidyModel::downloadURL of TidyModel::size over libcurl (CurlFetch: 60 s to
// connect, 60 s without a byte).
Fetch huggingFace();

}  // namespace TidyModelFetch

}  // namespace auren
