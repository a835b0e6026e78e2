#pragma once

namespace auren {

// A running background job as its coordinator holds it: it can only be asked
// to stop. True when a stop signal was sent.
class BackgroundJobHandle {
public:
    virtual ~BackgroundJobHandle() = default;
    virtual bool terminate() = 0;
};

}  // namespace auren
