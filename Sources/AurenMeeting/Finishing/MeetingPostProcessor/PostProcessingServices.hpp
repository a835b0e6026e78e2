#pragma once

#include <functional>
#include <memory>

#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Speakers/SpeakerDiarizer.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveSpeechSession.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/VoiceSampleSource.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionDependencies.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixDependencies.hpp"
#include "AurenMeeting/Live/ScreenText/MeetingScreenOCR.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// Everything a post-processing run works with besides its options: the
// engines, stores and threads every way of post-processing a meeting (after
// a recording, `session diarize`, the final transcript, languages, word-fix,
// import and recovery commands) hands on unchanged. The tool builds one
// from this computer's engines and settings; a test builds its own. The
// worker pool has no default: whoever builds the services names the pool
// the run's bounded waits and background tasks use.
struct PostProcessingServices {
    VoiceSampleSource voiceSamples{};             // none: the run cannot compute voice samples
    std::shared_ptr<SpeakerDiarizer> diarizer{};  // null when the speaker models are not installed
    std::shared_ptr<const FreeSpaceProvider> freeSpace{};  // asked before renders
    std::shared_ptr<const SpeakerProfileStore> profiles{};  // null when the run works without people
    LanguageDetectionDependencies languages{};
    WordFixDependencies wordFixes = WordFixDependencies::none();
    // Only `session deep-transcribe` makes a final transcript: every other
    // command runs with none, whatever is given here.
    DeepTranscriptionDependencies deepTranscription = DeepTranscriptionDependencies::none();
    // The speech sessions of an import or of a recovery's re-transcription;
    // null: the default engine's.
    LiveSpeechFactory makeSpeech{};
    // Recognises one stored screen keyframe; may throw.
    MeetingScreenOCR::Recognizer screenOCR = MeetingScreenOCR::recognize;
    std::reference_wrapper<WorkerPool> workers;
    // The clocks and file steps of the run.
    std::reference_wrapper<const SystemEnv> env;
};

}  // namespace auren
