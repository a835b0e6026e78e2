#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/Dictation/Control/DictationContext.hpp"
#include "AurenAppModel/Dictation/DictationLanguageState.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Dictation/RecognizerLocales.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"

namespace auren {

// The language the user dictates in: the dictation locale (stored under
// "dictationLocale", else derived from the recognizers' locale lists and the
// preferred languages), the meeting languages that follow from it, the load
// of the locale lists, keeping the controller on the language, the speech
// model status of the language and the end of a model install. Works on
// its `DictationLanguageState`; used on the main executor only; its tasks
// hold it weakly. Held by std::shared_ptr (see make).
class DictationLanguageControl : public std::enable_shared_from_this<DictationLanguageControl> {
public:
    static constexpr const char* localeKey = "dictationLocale";
    static constexpr const char* meetingLocalesKey = "meetingLocales";
    static constexpr const char* enableAfterSpeechModelKey = "setupAssistantEnableAfterSpeechModel";

    static std::shared_ptr<DictationLanguageControl> make(DictationContext context);

    DictationLanguageControl(const DictationLanguageControl&) = delete;
    DictationLanguageControl& operator=(const DictationLanguageControl&) = delete;

    // Switches dictation off (the choice stored) and on again; set by the
    // owner of the switch.
    std::function<void()> restartDictation;

    DictationLanguageState& languageState() noexcept { return *languages_; }
    const DictationLanguageState& languageState() const noexcept { return *languages_; }

    // The dictation locale: the running dictation's draft language; else the
    // stored locale (one neither loaded recognizer knows counts as
    // "en-CA"), or the one derived from the lists; else "en-CA".
    std::string locale() const;
    // The meeting languages: the stored non-empty ones, else the speech
    // recognizer's locale for the dictation language, else none.
    std::optional<std::vector<std::string>> meetingLocales() const;
    // The loaded locale lists, `RecognizerLocales::unknown()` before.
    RecognizerLocales recognizers() const;
    // The recognizer of `locale` by the loaded lists; `speech` when neither
    // knows it.
    SpeechBackend backend(const std::string& locale) const;

    // Loads the locale lists once: at once while they are complete; a load
    // that runs is waited for; else one fetch, waited for.
    Task<void> loadLanguages();
    // `loadLanguages` started on the main executor and kept until it ends or
    // this control goes (a load already waited for is not started again).
    void startLoadingLanguages();
    // While dictation is on and idle, gives the controller the dictation
    // locale again when its locale or recognizer no longer match; whether it
    // did.
    bool synchronizeDictationLanguage();
    // One refresh of the speech model status of the current language (none
    // while one runs); it checks again until the language it checked is
    // still current, then stores the status.
    void refreshAssetState();
    bool matchesDictationConfiguration(const std::string& locale, SpeechBackend backend) const;
    // The speech model status of `locale` for `backend` (one shared check a
    // locale and recognizer). Throws what the check throws.
    Task<std::string> checkDictationAssets(std::string locale, SpeechBackend backend);

    // A model install of `locale` ended well (`name` is the language's
    // display name): "installed" and the ready text while that language is
    // still the current one, else a fresh refresh and nothing stored.
    void finishDictationModelInstall(const std::string& locale, SpeechBackend backend, const std::string& name);
    // A model install failed: nothing reported for a cancelled install; while
    // its language is current, the setup assistant's wait for the model is
    // dropped and "Asset setup failed: " and the error is shown.
    void finishDictationModelInstallFailure(std::exception_ptr error, const std::string& locale,
                                            SpeechBackend backend, bool taskCancelled = false);
    // Switches the dictation language; `persist` stores the choice. Ignored
    // while a dictation runs, dictation turns on or a model installs.
    void changeLanguage(const std::string& locale, bool persist);

    // The name of `locale` in the user's language, else the locale text.
    std::string displayName(const std::string& locale) const;

private:
    explicit DictationLanguageControl(DictationContext context);

    // The stored or derived dictation language, without the draft's.
    std::optional<std::string> resolvedLanguage() const;

    static Task<void> loading(std::weak_ptr<DictationLanguageControl> weak);
    static Task<void> fetching(std::weak_ptr<DictationLanguageControl> weak);
    static Task<void> refreshing(std::weak_ptr<DictationLanguageControl> weak);
    static Task<std::string> readingAssetStatus(
        std::function<std::string(const std::string&, SpeechBackend, std::stop_token)> status, std::string locale,
        SpeechBackend backend);

    DictationContext context_;
    std::unique_ptr<DictationLanguageState> languages_;
    std::optional<LaunchedTask<void>> languageLoad_;
};

}  // namespace auren
