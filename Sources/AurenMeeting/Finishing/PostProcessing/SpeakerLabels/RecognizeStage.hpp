#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "AurenCore/People/RecognitionResult.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/SessionVoiceData.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

// The post-processing step that compares a published run's speakers with the
// voices of the people the user knows and stores the answer as
// speakers/recognition/<runID>.json. Never throws: every problem is an
// outcome. Logs to category "profiles".
namespace auren::RecognizeStage {

inline constexpr const char* rememberOffReason = "Remember voices is off.";
inline constexpr const char* noSavedVoicesReason = "No saved voices to compare.";
inline constexpr const char* noLabelledSpeakerReason = "No labelled speaker to compare.";
inline constexpr const char* unreadableStorePrefix = "Cannot read the saved voices: ";
inline constexpr const char* unsavedPrefix = "Cannot save the voice comparison: ";

struct Outcome {
    struct Skipped {
        std::string reason;
        bool operator==(const Skipped&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    std::variant<Skipped, RecognitionResult, Failed> value;

    const Skipped* skipped() const { return std::get_if<Skipped>(&value); }
    const RecognitionResult* recognized() const { return std::get_if<RecognitionResult>(&value); }
    const Failed* failed() const { return std::get_if<Failed>(&value); }

    bool operator==(const Outcome&) const = default;
};

// What `run` calls besides its own work. Made with no changes: production's.
struct Calls {
    // Called, when set, after the first read of the people store and before
    // any lock is taken. None in production.
    std::function<void()> betweenReads{};
    // The wall clock that dates the comparison.
    std::reference_wrapper<const SystemEnv> env;
};

// Skips without a remembered voice to compare, an engine record or voice
// data (judged on a read of the store without its lock); else compares under
// the session's speaker lock (2 s) and, inside it, the store's lock, with the
// database read there, and writes the result.
Outcome run(const DiarizationRun& run, const std::optional<SessionVoiceData>& voiceData,
            const std::filesystem::path& session, const SpeakerProfileStore& store, const Calls& calls);

// The voice data with only the centroids of clusters some speaker keeps under
// `mask` (the run projected over `transcript` with same-name joining); turn
// embeddings stay. Unchanged without a mask.
std::optional<SessionVoiceData> withoutEcho(const std::optional<SessionVoiceData>& voiceData,
                                            const DiarizationRun& run, const Transcript& transcript,
                                            const std::optional<AcousticEchoMask>& mask);

// "2 names suggested, 1 name recognized.", or "No voices matched.".
std::string message(const RecognitionResult& result);

}  // namespace auren::RecognizeStage
