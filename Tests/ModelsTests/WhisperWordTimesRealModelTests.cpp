// The final transcript's word times on openai/whisper-tiny and whisper-base
// converted by the test tools: the meeting's sentences read by flite, two
// seconds of silence after each, transcribed through the product's
// transcriber and engine. Every word ends before the silence after it and
// starts after the silence before it, so that a pause longer than the turn
// pause parts two turns.

#include <gtest/gtest.h>
#include <whisper.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AurenWhisper/WhisperCppEngine.hpp"
#include "AurenWhisper/WhisperTranscriber.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"

namespace auren {
namespace WhisperWordTimesRealModelTests {

using testsupport::TemporaryFolder;
using testsupport::TestModels;
namespace TestModelConversions = testsupport::TestModelConversions;

// How far a word may reach into a silence: the frames of 10 ms the pauses
// are measured in, and the warping's 20 ms steps.
constexpr double reachSeconds = 0.1;

struct Silence {
    double start = 0;
    double end = 0;
};

TEST(WhisperWordTimesRealModel, WordsEndBeforeAPauseAndStartAfterIt) {
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
    TestModels models;
    TemporaryFolder folder;
    const std::vector<std::string>& sentences = testsupport::meetingSentences();
    std::vector<float> samples(static_cast<std::size_t>(testsupport::spokenRate), 0.0F);
    std::vector<Silence> silences{{0.0, 1.0}};
    for (std::size_t index = 0; index < 6; ++index) {
        const std::vector<float> spoken =
            testsupport::fliteSpeech(folder.path() / ("s" + std::to_string(index) + ".wav"), sentences[index]);
        samples.insert(samples.end(), spoken.begin(), spoken.end());
        const double from = static_cast<double>(samples.size()) / testsupport::spokenRate;
        samples.insert(samples.end(), static_cast<std::size_t>(2 * testsupport::spokenRate), 0.0F);
        silences.push_back({from, from + 2.0});
    }
    for (const std::string size : {"tiny", "base"}) {
        SCOPED_TRACE(size);
        AUREN_REQUIRE_TEST_MODEL(converted, models.converted(size == "tiny" ? TestModelConversions::whisperTiny("q8_0")
                                                                            : TestModelConversions::whisperBase("q8_0")));
        WhisperCppSettings settings;
        settings.voiceActivityModel = AUREN_SILERO_VAD_MODEL;
        settings.threads = 2;
        settings.concurrentDecodes = 1;
        WhisperTranscriber transcriber(size, std::make_unique<WhisperCppEngine>(converted.path, settings));
        DeepTranscriptionRequest request;
        request.samples = samples;
        request.language = "en";
        const std::vector<DeepTranscribedSegment> segments = transcriber.transcribe(request, {}, {});
        std::size_t words = 0;
        double reached = 0;
        std::string described;
        for (const DeepTranscribedSegment& segment : segments)
            for (const DeepTranscribedWord& word : segment.words) {
                ++words;
                char line[160];
                std::snprintf(line, sizeof line, "%s [%.2f-%.2f]\n", word.text.c_str(), word.start, word.end);
                described += line;
                for (const Silence& silence : silences) {
                    // A word the audio cannot place takes no time at a
                    // silence's edge; any other keeps out of it.
                    const double into = std::min(word.end, silence.end) - std::max(word.start, silence.start);
                    reached = std::max(reached, into);
                    EXPECT_LE(into, reachSeconds) << word.text << " reaches into the silence at " << silence.start;
                    const bool inside = word.start > silence.start + reachSeconds && word.end < silence.end - reachSeconds;
                    EXPECT_FALSE(inside) << word.text << " lies inside the silence at " << silence.start;
                }
            }
        EXPECT_GE(words, 60U) << described;
        std::printf("%s: %zu words, the deepest %.2f s into a silence\n", size.c_str(), words, reached);
    }
}

}  // namespace WhisperWordTimesRealModelTests
}  // namespace auren
