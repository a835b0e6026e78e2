#pragma once

#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>

#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"

namespace auren {

// Runs blocking work of a reading on the worker pool of the awaiting task's
// executor and yields its value or rethrows its error. The overrides bound
// for the caller (ReadingOverrides) are bound for the work too; the work's
// token is stopped when the awaiting task is cancelled, and the work sees
// that only through its own checks: it is never stopped by force.
template <class Work, class R = std::invoke_result_t<Work&, std::stop_token>>
Task<R> offMain(Work work) {
    ReadingOverrides overrides = ReadingOverrides::current();
    co_return co_await offload(
        [overrides = std::move(overrides), work = std::move(work)](std::stop_token token) mutable -> R {
            const ReadingOverrides::Scope bound(overrides);
            return work(std::move(token));
        });
}

// The digest of a file's bytes (ReadingFileIO::fileSHA256) off the awaiting
// task's thread; CancellationError when the task was cancelled during the
// hash or just after it, even when a digest was made.
Task<std::string> fileSHA256OffMain(std::string path);

}  // namespace auren
