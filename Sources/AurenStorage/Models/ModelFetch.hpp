#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "AurenStorage/Models/HubResponse.hpp"

namespace auren {

// One request of a model download: GET `url`, from byte `offset` on (the
// header "Range: bytes=<offset>-" when the offset is above 0), with the
// user's hub token as "Authorization: Bearer <token>" when one is given; the
// token goes only to the host of `url`, never to the host a redirect leads
// to, and is never logged.
struct ModelFetchRequest {
    std::string url;
    std::int64_t offset = 0;
    std::string bearerToken{};

    bool operator==(const ModelFetchRequest&) const = default;
};

// The transport of model downloads, a seam tests replace. It sends the
// request, calls `onResponse` exactly once with the final answer (after
// redirects) before any byte of its body, also when the body is empty; when
// that returns false the transfer ends quietly and nothing more arrives.
// Otherwise the body goes to `onBody` in pieces of any size, in order.
// Failures of the transport are AurenError::unavailable with its own
// description; a stop of `token` ends the transfer with CancellationError;
// an error thrown by a callback passes through unchanged.
using ModelFetch = std::function<void(const ModelFetchRequest& request,
                                      const std::function<bool(const HubResponse&)>& onResponse,
                                      const std::function<void(std::string_view)>& onBody, std::stop_token token)>;

}  // namespace auren
