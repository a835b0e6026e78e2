#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Dictation/RecognizerLocales.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"

namespace auren {

// The app's dictation-language state: the recognizers' locale lists, the
// speech model status of the dictation locale, and the asset checks and
// refreshes that keep that status current, shared and coalesced. Lives on
// the app's main thread: every member is used there only, and its tasks run
// on the executor it is given.
class DictationLanguageState {
public:
    // Tasks start on `main` (held weakly: once it is gone they run no more).
    explicit DictationLanguageState(const std::shared_ptr<Executor>& main);
    // Cancels the running check and refresh: what they found has no owner.
    ~DictationLanguageState();
    DictationLanguageState(const DictationLanguageState&) = delete;
    DictationLanguageState& operator=(const DictationLanguageState&) = delete;

    // The recognizers' locale lists; absent until loaded.
    std::optional<RecognizerLocales> locales;
    // The running load of those lists, if any (its owner starts and clears it).
    std::optional<LaunchedTask<void>> languageTask;
    // The speech model status of the dictation locale ("installed",
    // "supported", "downloading", "unsupported", "unknown"); absent while
    // unknown.
    std::optional<std::string> assetStatus;

    // The locales offered for dictation (both recognizers' lists), grouped by
    // language and named in `displayLocale` (`DictationLanguage::groups`);
    // empty while no locales are known.
    std::vector<std::vector<std::string>> dictationGroups(std::string_view displayLocale) const;
    // The locales offered for meetings (the speech recognizer's list), grouped
    // the same way; empty while no locales are known.
    std::vector<std::vector<std::string>> meetingGroups(std::string_view displayLocale) const;

    // The setup assistant can go on with dictation: the status is
    // "installed", "supported" or "downloading".
    bool canResumeSetup() const;

    // Runs `body()` once as a task of its own and remembers it; does nothing
    // while a refresh runs. The refresh is forgotten when its body ends,
    // unless another has been remembered since.
    void refreshAssets(const std::function<Task<void>()>& body);
    // A refresh is remembered as running.
    bool isRefreshing() const;

    // Cancels and forgets the running check and refresh, so that the next
    // check asks again.
    void invalidateAssetChecks();

    // The speech model status of `locale` for `backend`. Throws
    // CancellationError at once when the calling task is cancelled. A check
    // of the same locale and recognizer already running is waited for and
    // its answer shared. Otherwise the running check (of another locale) is
    // cancelled, `read()` runs as a task of its own, remembered until it ends
    // (unless another has been remembered since), and its text is the answer
    // or its error is rethrown; a check cancelled meanwhile throws
    // CancellationError. `read` must own what it uses.
    Task<std::string> checkAssets(std::string locale, SpeechBackend backend,
                                  std::function<Task<std::string>()> read);

private:
    // The bookkeeping of the running check and refresh, shared with the
    // tasks, which hold it weakly.
    struct Running;

    static Task<void> runRefresh(std::weak_ptr<Running> weak, std::uint64_t id, Task<void> body);
    static Task<std::string> runCheck(std::weak_ptr<Running> weak, std::string locale, SpeechBackend backend,
                                      std::function<Task<std::string>()> read);

    std::shared_ptr<Running> running_;
};

}  // namespace auren
