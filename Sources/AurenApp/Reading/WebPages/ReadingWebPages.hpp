#pragma once

#include <functional>
#include <set>
#include <string>

#include "AurenContent/Reading/ReadableDocument.hpp"
#include "AurenContent/Web/WebLoadTiming.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// How the app reads the web page of a reading: its article extracted from
// an off-screen QtWebEngine page (an off-the-record profile made for the
// one page and deleted with it), as a document to read aloud.
namespace ReadingWebPages {

using Reader = std::function<Task<ReadableDocument>(std::string url)>;

struct Options {
    WebLoadTiming::Options timing;
    // The schemes an address and every page it moves to may have. Only
    // https for the app; the tests add http for their pages on 127.0.0.1.
    std::set<std::string> schemes{"https"};
};

// The reader, run on the GUI thread's executor (the app's main executor);
// the load clock and the timer are the environment's. An address outside
// the schemes or without a host is refused with AurenError::invalidInput
// "Only https:// web addresses can be read: <address>"; the extractor's
// own errors pass unchanged.
Reader reader(Options options, const SystemEnv& env);

}  // namespace ReadingWebPages

}  // namespace auren
