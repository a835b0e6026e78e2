#pragma once

#include <functional>

#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// What every recording of a process works with besides its own
// dependencies: the worker pool that runs the recorder's background tasks
// (its live tracks, the live text's writer, the status writer's beats, the
// exit record's retries, the stop path's bounded waits and replays) and whose
// timer is the recorder's clock unless a recording names its own. The pool
// has no default: whoever builds the services (the tool once, in
// `toolRecordingServices`; a test its own) names it, and it outlives every
// recording made with it.
struct RecordingServices {
    std::reference_wrapper<WorkerPool> workers;
    // The clocks, file steps and thread starts of the recording (the
    // recorder's own thread, a RecorderQueue, is started with it); no
    // default either: the tool names the host's.
    std::reference_wrapper<const SystemEnv> env;
};

}  // namespace auren
