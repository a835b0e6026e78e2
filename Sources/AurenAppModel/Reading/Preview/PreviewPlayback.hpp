#pragma once

namespace auren {

// A rendered voice sample being played; stopping it is all its owner asks.
class PreviewPlayback {
public:
    virtual ~PreviewPlayback() = default;
    virtual void stop() = 0;
};

}  // namespace auren
