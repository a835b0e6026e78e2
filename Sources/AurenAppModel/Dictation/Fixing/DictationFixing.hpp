#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenAppModel/Dictation/Control/DictationHistoryTexts.hpp"
#include "AurenAppModel/Dictation/Control/DictationSessionState.hpp"
#include "AurenAppModel/Dictation/Control/DictationSwitchState.hpp"
#include "AurenAppModel/Dictation/Fixing/DictationFixPipeline.hpp"
#include "AurenAppModel/Dictation/Streaming/DictationStreamWriter.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"
#include "AurenDictation/Rerun/DictationPreferences.hpp"

namespace auren {

class OnDeviceModel;

// What the delegate's model fix works with: the main executor (its worker
// pool runs the chunks and the model's prewarming), the clock, the
// dictation settings, the environment the language's name is read in, the
// local model (none: no fix, spoken code by its rules alone), the switch's
// and the session's fields, the streamed writer, the dictation's language,
// corrections and word list, and the delegate's side (closures hold it
// weakly): the session's end of fixing, the history record, the result's
// presentation and the menu's rebuild. `step` replaces the chunk step;
// `chunkTimeout` is the time of both passes of one chunk.
struct DictationFixingContext {
    std::shared_ptr<Executor> main;
    std::reference_wrapper<const SystemEnv> env;
    std::function<DictationPreferences()> preferences;
    Environment environment;
    std::shared_ptr<OnDeviceModel> model;
    std::shared_ptr<DictationSwitchState> state;
    std::shared_ptr<DictationSessionState> session;
    std::shared_ptr<DictationStreamWriter> writer;
    std::function<std::string()> locale;
    std::function<CorrectionList()> corrections;
    std::function<WordList()> wordList;
    std::function<void(const std::string& heard, const std::optional<std::string>& offered,
                       const std::optional<std::string>& recognized)>
        endFixing;
    std::function<void(const DictationHistoryTexts& texts)> recordHistory;
    std::function<void()> presentResult;
    std::function<void()> rebuildMenu;
    DictationChunkStep step{};
    std::chrono::nanoseconds chunkTimeout = DictationFixPipeline::chunkTimeout;
};

// The model fix of the delegate's dictations: the pipeline each key press
// makes or leaves absent from the settings (the fix when "aiFixMisheard" is
// on and the local model can fix the dictation's language, spoken code when
// "spokenCode" is on, never with backticks in a terminal; the model
// prewarmed when a pass uses it), and the end of a dictation that has one:
// the worker awaited, the last rest fixed, written through the streamed
// writer, the history told and the user told what the model changed. Main
// executor only; its tasks hold it weakly.
class DictationFixing : public std::enable_shared_from_this<DictationFixing> {
public:
    static constexpr const char* fixedHeadline = "The local model fixed misheard words";
    static constexpr const char* codedHeadline = "Spoken paths and commands were written as code";
    static constexpr const char* bothHeadline =
        "The local model fixed misheard words and spoken paths were written as code";

    static std::shared_ptr<DictationFixing> make(DictationFixingContext context);

    // The pipeline of a dictation that begins; none when both passes are off.
    std::shared_ptr<DictationFixPipeline> makePipeline();
    // The end of a dictation whose pipeline is the session's: marks it
    // finishing and runs the end as a task. `text` is the final text as
    // prepared for writing, `heard` the recognizer's, trimmed.
    void finishFixing(const std::string& text, const std::string& heard);
    // The end under way; none when there is none.
    const std::optional<LaunchedTask<void>>& ending() const noexcept { return ending_; }

private:
    struct Private {};

public:
    DictationFixing(Private, DictationFixingContext context);

private:
    static Task<void> finishing(std::weak_ptr<DictationFixing> weak, std::shared_ptr<DictationFixPipeline> pipeline,
                                std::string text, std::string heard);
    // The final text's rest after what was written: as recognized, as
    // fixed, after the code pass, and its code spans; none of them when the
    // final text does not continue what was written.
    struct Rest {
        std::optional<std::string> recognized;
        std::optional<std::string> fixed;
        std::optional<std::string> coded;
        std::int64_t spans = 0;
    };
    // What the end writes and tells once the rest is known.
    void concluded(const DictationFixPipeline& pipeline, const std::string& text, const std::string& heard,
                   const Rest& rest);

    DictationFixingContext context_;
    std::weak_ptr<DictationFixPipeline> current_;
    std::optional<LaunchedTask<void>> ending_;
};

}  // namespace auren
