#pragma once

namespace auren {

// What holders of a power assertion need of it, so that their code can also
// run with a substitute that takes no real assertion.
class PowerAssertionHandle {
public:
    virtual ~PowerAssertionHandle() = default;
    virtual void release() = 0;
};

}  // namespace auren
