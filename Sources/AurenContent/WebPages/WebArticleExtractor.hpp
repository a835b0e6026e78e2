#pragma once

#include <QPointer>
#include <QWebEnginePage>

#include <memory>
#include <string>

#include "AurenContent/Web/WebExtractionScript.hpp"
#include "AurenContent/Web/WebLoadTiming.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"

namespace auren {

// Reads articles from web pages loaded off screen. Its timing vocabulary
// (Options, LoadClock, Deadline, ScriptTimeout, attemptSchedule) is
// WebLoadTiming's, its page script and answer (extractionScript, Payload)
// WebExtractionScript's; its code runs on Qt's GUI thread, as tasks of a
// QtMainExecutor.
class WebArticleExtractor : public WebLoadTiming, public WebExtractionScript {
public:
    // Runs `script` in `page` as the body of an async function (it answers
    // with `return`, and may `await`), in the application's own script world,
    // which the page's scripts cannot see; and yields the string it returns.
    // The answer is kept in a variable of that world whose name is new for
    // every run, read back every 50 ms until `timeout` has passed on `timer`
    // (none: the executor's worker pool's timer). Raises CancellationError
    // when the task is cancelled (before anything else, or while waiting),
    // ScriptTimeout when `timeout` is not positive (the script is not run)
    // or passes first, AurenError::unavailable "Article extraction returned
    // no result." for an answer that is not a string, and
    // AurenError::unavailable with the script's error text when it throws.
    // A script that times out keeps running in the page; its late answer is
    // dropped. Runs on the GUI thread.
    static Task<std::string> run(std::string script, QPointer<QWebEnginePage> page, Duration timeout,
                                 std::shared_ptr<TaskTimer> timer = nullptr);

    // The interval at which `run` looks for the answer.
    static constexpr Duration answerPollInterval = std::chrono::milliseconds(50);

    // Binds, for the runs started on this thread while it lives, the name of
    // the variable that carries the answer (a test that plays a page trying
    // to forge it names the variable the page writes).
    class ScopedAnswerName {
    public:
        explicit ScopedAnswerName(std::string name);
        ~ScopedAnswerName();
        ScopedAnswerName(const ScopedAnswerName&) = delete;
        ScopedAnswerName& operator=(const ScopedAnswerName&) = delete;

    private:
        std::string name_;
        const std::string* previous_;
    };
};

}  // namespace auren
