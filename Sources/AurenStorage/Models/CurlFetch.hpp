#pragma once

#include <chrono>

#include "AurenStorage/Models/ModelFetch.hpp"

namespace auren {

// The model downloads' transport over libcurl: a plain GET (no content
// decoding, no cookies), redirects followed only to https addresses, a
// connection given up after `connect` and a transfer after `stalled` without
// a byte arriving. The stop token is looked at with every piece of the body
// and at least once a second while the transfer waits.
struct CurlFetch {
    std::chrono::seconds connect{60};
    std::chrono::seconds stalled{60};

    ModelFetch fetch() const;
};

}  // namespace auren
