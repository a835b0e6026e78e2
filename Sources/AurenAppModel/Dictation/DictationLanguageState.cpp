/*
 * Shares one running asset check and one refresh among callers on the main thread. `checkAssets`
 * and `refreshAssets` start coroutines that hold the bookkeeping weakly, so they can outlive the
 * state object. Each started task gets an id and, at its end, clears its entry only if that id is
 * still the one remembered. `invalidateAssetChecks`, which the destructor also runs, cancels both
 * tasks and forgets them.
 */
#include "AurenAppModel/Dictation/DictationLanguageState.hpp"

#include <exception>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"

namespace auren {

struct DictationLanguageState::Running {
    struct Check {
        std::string locale;
        SpeechBackend backend = SpeechBackend::speech;
        std::uint64_t id = 0;
        LaunchedTask<std::string> task;
    };
    struct Refresh {
        std::uint64_t id = 0;
        LaunchedTask<void> task;
    };

    std::weak_ptr<Executor> main;
    // One counter serves checks and refreshes. The first id is 1, which leaves 0 free to mean
    // "joined another caller's check" in `runCheck`.
    std::uint64_t lastID = 0;
    std::optional<Check> check;
    std::optional<Refresh> refresh;
};

DictationLanguageState::DictationLanguageState(const std::shared_ptr<Executor>& main)
    : running_(std::make_shared<Running>()) {
    running_->main = main;
}

DictationLanguageState::~DictationLanguageState() { invalidateAssetChecks(); }

std::vector<std::vector<std::string>> DictationLanguageState::dictationGroups(std::string_view displayLocale) const {
    if (!locales) return {};
    return DictationLanguage::groups(locales->dictationLocales(), displayLocale);
}

std::vector<std::vector<std::string>> DictationLanguageState::meetingGroups(std::string_view displayLocale) const {
    if (!locales) return {};
    return DictationLanguage::groups(locales->speech, displayLocale);
}

bool DictationLanguageState::canResumeSetup() const {
    // An absent status compares unequal to each of these texts, so it gives false, as "unknown"
    // and "unsupported" do.
    return assetStatus == "installed" || assetStatus == "supported" || assetStatus == "downloading";
}

// The body of one refresh; forgets it at its end while it is still the one
// remembered.
Task<void> DictationLanguageState::runRefresh(std::weak_ptr<Running> weak, std::uint64_t id, Task<void> body) {
    // The error is held back so that a failed refresh is forgotten too; otherwise `refreshAssets`
    // would go on refusing new ones.
    std::exception_ptr error;
    try {
        co_await std::move(body);
    } catch (...) {
        error = std::current_exception();
    }
    // If refresh 3 was invalidated and refresh 4 started, the late end of 3 finds id 4 here and
    // leaves it alone.
    if (const auto running = weak.lock(); running && running->refresh && running->refresh->id == id)
        running->refresh.reset();
    if (error) std::rethrow_exception(error);
}

void DictationLanguageState::refreshAssets(const std::function<Task<void>()>& body) {
    if (running_->refresh) return;
    const auto main = running_->main.lock();
    if (!main) return;
    const std::uint64_t id = ++running_->lastID;
    Task<void> made = body();
    LaunchedTask<void> task = launch(main, runRefresh(running_, id, std::move(made)));
    running_->refresh = Running::Refresh{id, std::move(task)};
}

bool DictationLanguageState::isRefreshing() const { return running_->refresh.has_value(); }

void DictationLanguageState::invalidateAssetChecks() {
    // Cancelled before the entries are reset, because the handles are gone afterwards.
    if (running_->check) running_->check->task.cancel();
    if (running_->refresh) running_->refresh->task.cancel();
    running_->check.reset();
    running_->refresh.reset();
}

// One check. The frame holds the bookkeeping only between its waits, never
// across one: a task waiting here does not keep the state alive.
Task<std::string> DictationLanguageState::runCheck(std::weak_ptr<Running> weak, std::string locale,
                                                   SpeechBackend backend, std::function<Task<std::string>()> read) {
    const std::stop_token token = co_await currentToken();
    // Tested before the bookkeeping is touched, so a cancelled caller neither starts a check nor
    // cancels one that others wait for.
    if (token.stop_requested()) throw CancellationError();
    std::optional<LaunchedTask<std::string>> task;
    std::uint64_t id = 0;
    {
        const auto running = weak.lock();
        if (!running) throw CancellationError();
        if (running->check && running->check->locale == locale && running->check->backend == backend) {
            // Copying the handle lets this caller wait on even after the entry is cleared; `id`
            // stays 0.
            task = running->check->task;
        } else {
            // Only one check is remembered, so asking for another locale or backend ends the
            // earlier one, and the caller that started it gets CancellationError.
            if (running->check) running->check->task.cancel();
            const auto main = running->main.lock();
            if (!main) throw CancellationError();
            id = ++running->lastID;
            Task<std::string> made = read();
            task = launch(main, std::move(made));
            running->check = Running::Check{locale, backend, id, *task};
        }
    }
    // Another caller's check: its answer, whatever became of it.
    if (id == 0) co_return co_await *task;

    std::optional<std::string> status;
    std::exception_ptr error;
    try {
        status = co_await *task;
    } catch (...) {
        error = std::current_exception();
    }
    if (const auto running = weak.lock(); running && running->check && running->check->id == id)
        running->check.reset();
    // Cancellation outranks both text and error: a `read` that still finished after being
    // cancelled must not pass on an outdated status.
    if (task->isCancelled()) throw CancellationError();
    if (error) std::rethrow_exception(error);
    co_return std::move(*status);
}

Task<std::string> DictationLanguageState::checkAssets(std::string locale, SpeechBackend backend,
                                                      std::function<Task<std::string>()> read) {
    // Hands over the shared bookkeeping, which becomes a weak pointer, and not `this`.
    return runCheck(running_, std::move(locale), backend, std::move(read));
}

}  // namespace auren
