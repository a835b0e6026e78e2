#pragma once

#include <optional>
#include <string>

#include "AurenCore/Base/Environment.hpp"
#include "AurenStorage/Models/ModelFetch.hpp"

namespace auren {

// The user's access token for the model hub, found where the hub's own
// client keeps it: HF_TOKEN, else the token file at HF_TOKEN_PATH, else
// <HF_HOME>/token, else <XDG_CACHE_HOME>/huggingface/token, else
// ~/.cache/huggingface/token. Surrounding white space is dropped; an empty
// value counts as none. A token holding anything but visible ASCII
// characters, or a token file over 4 KiB or not a regular file, is not
// used, so that it can never add a line to a request. The token is never
// logged and never part of a message.
namespace HubToken {

std::optional<std::string> find(const Environment& environment);

// `fetch` with every request carrying `token` (ModelFetchRequest::bearerToken).
ModelFetch authorized(ModelFetch fetch, std::string token);

}  // namespace HubToken

}  // namespace auren
