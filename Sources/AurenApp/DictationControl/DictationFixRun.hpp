#pragma once

#include <string>

namespace auren {

// The chunked model fix of one dictation's streamed text, as the session
// ends it: whether it is still finishing, what it wrote and what that was
// before any fix, and its cancel.
class DictationFixRun {
public:
    virtual ~DictationFixRun() = default;
    virtual bool finishing() const = 0;
    virtual void cancel() = 0;
    virtual std::string written() const = 0;
    virtual std::string writtenOriginal() const = 0;
};

}  // namespace auren
