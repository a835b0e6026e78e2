#pragma once

#include <string>

namespace auren {

// The chunked model fix of one dictation's streamed text, as the session and
// the streamed writer reach it: new text handed in and everything handed in
// so far, whether it formats spoken code (its trailing spoken symbols are
// then held back), whether it is still finishing, what it wrote and what
// that was before any fix, and its cancel.
class DictationFixRun {
public:
    // The unwritten rest of a dictation as it can still be offered: as
    // recognized but with the fixed text (and the code pass's text) of the
    // chunk whose write failed in its place, and whether the code pass and
    // the fix changed anything over the whole dictation.
    struct Unwritten {
        std::string fixed;
        std::string coded;
        bool codeChanged = false;
        bool fixChanged = false;
    };

    virtual ~DictationFixRun() = default;
    // Hands in the next piece of recognized text.
    virtual void submit(const std::string& text) = 0;
    // Everything handed in so far, concatenated.
    virtual std::string submitted() const = 0;
    virtual bool formatsCode() const = 0;
    virtual bool finishing() const = 0;
    virtual void cancel() = 0;
    virtual std::string written() const = 0;
    virtual std::string writtenOriginal() const = 0;
    virtual Unwritten unwritten(const std::string& rest) const = 0;
};

}  // namespace auren
