#include <gtest/gtest.h>

#if AUREN_MODELS_DIARIZATION

#include <whisper.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Support/Voiceprint/VoiceprintDiarizer.hpp"
#include "Support/Voiceprint/WhisperVadSpeechDetector.hpp"
#include "AurenSpeakers/Recognition/SpeakerRecognizer.hpp"
#include "AurenSpeakers/Voices/VectorMath.hpp"
#include "Support/RenderedTrack.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"

// Known voices across meetings: two meetings of the same three of flite's
// voices (slt, rms, awb), the second with a fourth (kal16) too, labelled by
// the voiceprint diarizer (MFCC voiceprints: no trained speaker weights;
// whisper.cpp's trained Silero voice activity model). The people named in
// the first meeting, each with the voice sample of the speaker they were
// named for, are suggested for the right speakers of the second by the
// recognizer, and the new voice is suggested no one.

namespace auren {
namespace KnownVoicesAcrossMeetingsTests {

namespace fs = std::filesystem;

constexpr int knownRate = testsupport::renderedTrackRate;

struct KnownTurn {
    std::string voice;
    double start = 0;
    double end = 0;
};

// A meeting: each voice reads sentences in turn (`rounds` rounds), 0.6 s
// apart; its track written to `track`, its turns returned.
std::vector<KnownTurn> knownMeeting(const fs::path& folder, const fs::path& track,
                                    const std::vector<std::string>& voices, std::size_t firstSentence,
                                    std::size_t rounds) {
    const auto& sentences = testsupport::meetingSentences();
    std::vector<float> samples(static_cast<std::size_t>(0.5 * knownRate), 0.0F);
    std::vector<KnownTurn> turns;
    std::size_t sentence = firstSentence;
    for (std::size_t round = 0; round < rounds; ++round) {
        for (const auto& voice : voices) {
            const auto speech = testsupport::fliteSpeech(folder / "turn.wav", sentences[sentence++ % sentences.size()], voice);
            const double start = static_cast<double>(samples.size()) / knownRate;
            for (const float sample : speech) samples.push_back(0.7F * sample);
            turns.push_back({voice, start, static_cast<double>(samples.size()) / knownRate});
            samples.insert(samples.end(), static_cast<std::size_t>(0.6 * knownRate), 0.0F);
        }
    }
    testsupport::writeRenderedTrack(track, samples);
    return turns;
}

// The voice each of the diarizer's speakers says most of.
std::map<std::string, std::string> knownVoiceOf(const DiarizerOutput& output, const std::vector<KnownTurn>& turns) {
    std::map<std::string, std::map<std::string, double>> overlap;
    for (const auto& segment : output.segments) {
        for (const auto& turn : turns) {
            const double shared = std::min(segment.end, turn.end) - std::max(segment.start, turn.start);
            if (shared > 0) overlap[segment.speaker][turn.voice] += shared;
        }
    }
    std::map<std::string, std::string> voiceOf;
    for (const auto& [speaker, voices] : overlap) {
        voiceOf[speaker] = std::max_element(voices.begin(), voices.end(), [](const auto& a, const auto& b) {
                               return a.second < b.second;
                           })->first;
    }
    return voiceOf;
}

const EmbeddingModelID knownModel{"voiceprint", "1"};

TEST(KnownVoicesAcrossMeetings, NamesFromTheFirstMeetingAreSuggestedInTheSecondAndANewVoiceIsNot) {
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
    testsupport::TemporaryFolder folder;
    VoiceprintDiarizer diarizer(LocalDiarizerConfiguration{},
                                std::make_shared<WhisperVadSpeechDetector>(AUREN_SILERO_VAD_MODEL, 2));

    // The first meeting: the user names each speaker after the voice it is.
    const auto firstTurns = knownMeeting(folder.path(), folder / "first.caf", {"slt", "rms", "awb"}, 0, 2);
    const DiarizerOutput first = diarizer.diarize({folder / "first.caf", "mic", std::nullopt}, {}, {});
    const auto firstVoices = knownVoiceOf(first, firstTurns);
    ASSERT_EQ(first.centroids.size(), 3U);
    SpeakerProfileDatabase people;
    for (const auto& [speaker, centroid] : first.centroids) {
        ASSERT_TRUE(firstVoices.contains(speaker)) << speaker;
        SpeakerProfile person;
        person.id = "person-" + firstVoices.at(speaker);
        person.displayName = firstVoices.at(speaker);
        person.embeddingModel = knownModel;
        person.recognitionEnabled = true;
        VoiceprintSample sample;
        sample.id = "sample-" + speaker;
        sample.sessionID = "first";
        sample.speakerIDs = {speaker};
        sample.speechSeconds = 30;
        sample.embedding = centroid;
        person.samples.push_back(sample);
        people.profiles.push_back(person);
    }
    std::set<std::string> named;
    for (const auto& person : people.profiles) named.insert(person.displayName);
    ASSERT_EQ(named, (std::set<std::string>{"awb", "rms", "slt"}));

    // The second meeting: other sentences, the voices in another order, and
    // a voice never named.
    const auto secondTurns = knownMeeting(folder.path(), folder / "second.caf", {"rms", "kal16", "awb", "slt"}, 4, 2);
    const DiarizerOutput second = diarizer.diarize({folder / "second.caf", "mic", std::nullopt}, {}, {});
    const auto secondVoices = knownVoiceOf(second, secondTurns);
    ASSERT_EQ(second.centroids.size(), 4U);
    DiarizationRun run;
    run.id = "second-run";
    run.engine = DiarizationEngineInfo{};
    run.engine->embeddingModel = knownModel;
    run.tracks.push_back(TrackDiarization{"mic", TrackPolicy::diarized(), {}, {}});
    SessionVoiceData voice;
    voice.runID = run.id;
    for (const auto& [speaker, centroid] : second.centroids) {
        const std::string cluster = "mic:" + speaker;
        run.tracks[0].clusters.push_back(ClusterSummary{cluster, "mic", 30});
        run.speakers.push_back(SessionSpeaker{speaker, static_cast<std::int64_t>(run.speakers.size() + 1), std::nullopt,
                                              std::nullopt, LabelProvenance::diarizer(), {cluster}});
        voice.centroids[cluster] = centroid;
    }
    for (const auto& [speaker, centroid] : second.centroids) {
        std::cout << "known voices: " << secondVoices.at(speaker) << " of the second meeting, cosine distances:";
        for (const auto& person : people.profiles) {
            std::cout << " " << person.displayName << " "
                      << VectorMath::cosineDistance(centroid.values, person.samples[0].embedding.values);
        }
        std::cout << std::endl;
    }
    const auto result = SpeakerRecognizer::recognize(run, voice, people, dateFromUnixSeconds(1'800'000'000));
    ASSERT_TRUE(result.has_value());
    std::map<std::string, std::string> suggested;  // voice of the speaker -> name suggested
    for (const auto& match : result->matches) {
        const std::string name = match.profileID.substr(std::string("person-").size());
        suggested[secondVoices.at(match.speakerID)] = name;
        std::cout << "known voices: " << secondVoices.at(match.speakerID) << " suggested as " << name
                  << " at a distance of " << match.distance << std::endl;
    }
    // kal16 is suggested no one: each person goes to one speaker, and each
    // of the three is nearer their own voice (measured 0.0008 to 0.009)
    // than kal16 is to anyone (0.088 to awb, within the uncalibrated limit
    // of 0.43: alone, it would be suggested as awb).
    EXPECT_EQ(suggested, (std::map<std::string, std::string>{{"awb", "awb"}, {"rms", "rms"}, {"slt", "slt"}}));
}

}  // namespace KnownVoicesAcrossMeetingsTests
}  // namespace auren

#endif
