/*
 * Runs VoiceprintDiarizer from a track file to labelled segments, first with a scripted level
 * detector and synthetic tones, then with whisper's voice activity detector and synthetic speech.
 * The scripted tests build a track in memory, write it with writeTrack and check how detector
 * blocks are joined and how failures and stops end the work. The spoken test strings voices into a
 * dialogue, records where each turn is heard and compares the output with those times. Detector
 * calls may run at the same time, so the scripted detector and the recorded progress are guarded
 * by mutexes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenDiarization/LocalDiarizer.hpp"
#include "Support/Voiceprint/VoiceprintDiarizer.hpp"
#include "Support/Voiceprint/WhisperVadSpeechDetector.hpp"
#include "DiarizationTestSupport.hpp"
#include "Support/SpokenMeeting.hpp"

#include <whisper.h>

namespace auren {
namespace VoiceprintDiarizerTests {

using namespace auren::testsupport;

// Samples per second for every track here; multiplying seconds by it gives a sample count.
constexpr int rate = 16000;

// A rendered track of float samples: the renderer's header, then the
// samples as little-endian 16-bit integers in one write.
void writeTrack(const fs::path& path, const std::vector<float>& samples) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create the track");
    {
        Int16CAFWriter writer(fd, rate);
        // Silence of the full length gives the file its header and its final size; the real
        // samples are then written over the silence.
        writer.writeSilence(static_cast<std::int64_t>(samples.size()));
        writer.close();
    }
    std::string bytes(2 * samples.size(), '\0');
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Clamping before scaling keeps the result within -32767 to 32767, so the 16-bit cast
        // cannot overflow. For example 0.5 becomes 16383.5, rounds to 16384 (0x4000) and is stored
        // as the bytes 00 40.
        const auto value = static_cast<std::uint16_t>(
            static_cast<std::int16_t>(std::lround(std::clamp(samples[i], -1.0F, 1.0F) * 32767.0F)));
        bytes[2 * i] = static_cast<char>(value & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(value >> 8);
    }
    // A short write counts as a failure too. The writer's close leaves the descriptor open, which
    // this write depends on; the function closes it itself afterwards.
    const bool written =
        ::pwrite(fd, bytes.data(), bytes.size(), Int16CAFWriter::headerBytes) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    // Thrown only after the descriptor is closed, so a failed write does not leak it.
    if (!written) throw std::runtime_error("cannot write the track");
}

// A clock that moves 0.25 s each time it is read.
VoiceprintDiarizer::Clock steppingClock() {
    // Held by a shared pointer because the returned function may be copied, and all copies must
    // advance one count.
    auto ticks = std::make_shared<std::atomic<int>>(0);
    return [ticks] { return BootClock::time_point(std::chrono::milliseconds(250 * ticks->fetch_add(1))); };
}

// A detector that calls every block sample louder than 0.01 speech (gaps
// under 0.1 s bridged), noting the blocks' sizes, or fails when told to.
class LevelDetector final : public SpeechDetector {
public:
    // Guards blockSizes, which several calls may append to at the same time.
    std::mutex mutex;
    std::vector<std::int64_t> blockSizes;
    std::string failure;
    // Returned by concurrency, so a test sets here how many blocks may be worked on together.
    std::size_t calls = 1;  // at once
    std::function<void()> onCall;

    std::size_t concurrency() const override { return calls; }

    ModelDescriptor model() const override { return {"level", "1", "00"}; }

    std::vector<SpeechSpan> speech(std::span<const float> samples, std::stop_token) override {
        {
            const std::lock_guard lock(mutex);
            // Noted before the hook and the failure, so a block whose call throws is counted as
            // taken up.
            blockSizes.push_back(static_cast<std::int64_t>(samples.size()));
        }
        // Runs outside the lock and before the failure is thrown. A hook that requests a stop
        // therefore makes the failure come after the stop.
        if (onCall) onCall();
        if (!failure.empty()) throw std::runtime_error(failure);
        std::vector<SpeechSpan> spans;
        for (std::int64_t i = 0; i < static_cast<std::int64_t>(samples.size()); ++i) {
            // Positions count from the start of this block, not of the track; the diarizer has to
            // add the block's own offset.
            if (std::fabs(samples[static_cast<std::size_t>(i)]) <= 0.01F) continue;
            // A tone crosses zero many times a second, so without bridging it would break into
            // tiny spans. A gap of up to 1600 samples is bridged: with a span ending at 100, a
            // loud sample at 1700 extends it and one at 1701 starts a new span.
            if (!spans.empty() && i - spans.back().end <= rate / 10)
                spans.back().end = i + 1;
            else
                spans.push_back({i, i + 1});
        }
        return spans;
    }
};

// A voice-like tone: a fundamental and its harmonics, the given number of seconds.
std::vector<float> tone(double seconds, double fundamental) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        double value = 0;
        // Each harmonic is weaker by its number. The amplitudes 1 + 1/2 + ... + 1/8 add up to
        // about 2.72, so after the factor 0.2 the sum stays under 0.55 and is never clamped when
        // written.
        for (int harmonic = 1; harmonic <= 8; ++harmonic)
            value += std::sin(2 * M_PI * fundamental * harmonic * static_cast<double>(i) / rate) / harmonic;
        samples[i] = static_cast<float>(0.2 * value);
    }
    return samples;
}

struct ScriptedHarness {
    TemporaryFolder folder;
    std::shared_ptr<LevelDetector> detector = std::make_shared<LevelDetector>();
    // Members are initialised in the order they are declared, so the detector must stay above the
    // diarizer that takes it.
    VoiceprintDiarizer diarizer{LocalDiarizerConfiguration{}, detector, steppingClock()};
    fs::path track() const { return folder / "mic.caf"; }
};

TEST(VoiceprintDiarizer, SpeechAcrossTheDetectorsBlocksIsOneSegment) {
    // Silence, one voice from 58 s to 63 s over the first block's end, a
    // second from 125 s to 130 s in the third block.
    std::vector<float> samples(58 * rate, 0.0F);
    const auto first = tone(5.0, 140.0);
    samples.insert(samples.end(), first.begin(), first.end());
    // The first voice ends at 63 s, and 62 s of silence put the second at 125 s. With its 5 s and
    // 2 s of silence after it, the track is 132 s long.
    samples.insert(samples.end(), 62 * rate, 0.0F);
    const auto second = tone(5.0, 330.0);
    samples.insert(samples.end(), second.begin(), second.end());
    samples.insert(samples.end(), 2 * rate, 0.0F);

    // The same track is run with one call at a time and with three, and the result must not depend
    // on which.
    for (const std::size_t calls : {1U, 3U}) {
        SCOPED_TRACE("calls at once: " + std::to_string(calls));
        ScriptedHarness harness;
        harness.detector->calls = calls;
        writeTrack(harness.track(), samples);
        std::mutex progressMutex;
        std::vector<double> progress;
        const DiarizerOutput output = harness.diarizer.diarize(
            {harness.track(), "mic", std::nullopt},
            [&](double value) {
                // Progress may be reported from whichever thread finished a block, so the list is
                // locked.
                const std::lock_guard lock(progressMutex);
                progress.push_back(value);
            },
            {});

        // With several calls at once the blocks arrive in no fixed order. Sorted, the 132 s must
        // be two blocks of 60 s and one of 12 s.
        std::sort(harness.detector->blockSizes.begin(), harness.detector->blockSizes.end());
        EXPECT_EQ(harness.detector->blockSizes, (std::vector<std::int64_t>{12 * rate, 60 * rate, 60 * rate}));
        // The first voice crosses the block edge at 60 s, so the detector reports it in two
        // pieces, 58 to 60 s and 60 to 63 s. These must come out as one segment.
        ASSERT_EQ(output.segments.size(), 2U);
        EXPECT_EQ(output.segments[0].speaker, "S1");
        EXPECT_NEAR(output.segments[0].start, 58.0, 0.01);
        EXPECT_NEAR(output.segments[0].end, 63.0, 0.01);
        EXPECT_EQ(output.segments[1].speaker, "S2");
        EXPECT_NEAR(output.segments[1].start, 125.0, 0.01);
        EXPECT_NEAR(output.segments[1].end, 130.0, 0.01);
        EXPECT_EQ(output.centroids.size(), 2U);
        EXPECT_FALSE(output.windows.empty());
        for (const auto& window : output.windows) {
            EXPECT_EQ(window.vector.count(), static_cast<std::size_t>(VoiceprintDiarizer::embeddingDimension));
            // Each window must lie wholly inside one of the voices and carry that voice's label;
            // one that reached into the silence or across both would fail.
            const bool inFirst = window.start >= 58.0 - 0.01 && window.end <= 63.0 + 0.01;
            const bool inSecond = window.start >= 125.0 - 0.01 && window.end <= 130.0 + 0.01;
            EXPECT_TRUE(inFirst || inSecond) << window.start << "-" << window.end;
            EXPECT_EQ(window.speaker, inFirst ? "S1" : "S2");
        }
        ASSERT_GE(progress.size(), 2U);
        EXPECT_EQ(progress.front(), 0.0);
        EXPECT_EQ(progress.back(), 1.0);
        // Progress must not step back, even when blocks finish out of order.
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        // Exactly one step of the clock: it is read once at the start and once at the end, with no
        // reading in between for the blocks.
        EXPECT_DOUBLE_EQ(output.processingSeconds, 0.25);
    }
}

TEST(VoiceprintDiarizer, FailuresAndStopsHaveTheDiarizersOutcomes) {
    enum class Stop { never, before, whileDetecting };
    struct Case {
        std::string name;
        // Empty means that the detector succeeds.
        std::string detectorFailure;
        Stop stop;
        std::string expected;  // "cancelled", or the error's sentence
    };
    const std::vector<Case> cases{
        {"detector fails", "the voice activity detector failed", Stop::never,
         "Speaker labelling failed (the voice activity detector failed). Try again."},
        // The detector's own sentence, set inside the diarizer's without its full stop.
        {"detector fails with a sentence", "The voice activity detector failed.", Stop::never,
         "Speaker labelling failed (The voice activity detector failed). Try again."},
        {"stopped before", "", Stop::before, "cancelled"},
        {"stopped while detecting", "", Stop::whileDetecting, "cancelled"},
        // A failure after a stop is the stop's.
        {"fails once stopped", "the voice activity detector failed", Stop::whileDetecting, "cancelled"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedHarness harness;
        harness.detector->failure = test.detectorFailure;
        // The 150 s track makes blocks of 60, 60 and 30 s. With two calls at once the third block
        // is still waiting when the first ones fail or stop.
        harness.detector->calls = 2;
        // Three blocks for the detector.
        writeTrack(harness.track(), std::vector<float>(150 * rate, 0.0F));
        std::stop_source stop;
        if (test.stop == Stop::before) stop.request_stop();
        // The stop is requested from inside a detector call, so it falls in the middle of the
        // work. The hook refers to the local stop source, which lives until diarize has returned.
        if (test.stop == Stop::whileDetecting) harness.detector->onCall = [&stop] { stop.request_stop(); };
        try {
            harness.diarizer.diarize({harness.track(), "mic", std::nullopt}, {}, stop.get_token());
            // Reaching this line means that diarize returned normally, which no case allows.
            ADD_FAILURE() << "no error";
        } catch (const CancellationError&) {
            // A cancellation is accepted only in the cases that expect one, so an ordinary failure
            // reported as a cancellation still fails the test.
            EXPECT_EQ(test.expected, "cancelled");
        } catch (const AurenError& error) {
            // Every failure must arrive as this kind of error, with the detector's message set
            // inside the diarizer's sentence.
            EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
            EXPECT_EQ(std::string(error.what()), test.expected);
        }
        // No block is taken up once the work has failed or stopped.
        EXPECT_LE(harness.detector->blockSizes.size(), test.stop == Stop::before ? 0U : 2U);
    }
}

TEST(VoiceprintDiarizer, DescribesItsOwnEngineWithTheSameSettings) {
    ScriptedHarness harness;
    const LocalDiarizerConfiguration configuration{true, 0.45};
    // Made separately from the harness's diarizer to give it other settings than the defaults.
    VoiceprintDiarizer diarizer(configuration, harness.detector);
    const DiarizationEngineInfo info = diarizer.engineInfo();
    EXPECT_EQ(info.engine, "murmel-voiceprint");
    EXPECT_EQ(info.embeddingDimension, 40);
    // Voiceprints are never compared with the speaker models' embeddings.
    EXPECT_NE(info.embeddingModel, LocalDiarizer::embeddingModel());
    EXPECT_EQ(info.configuration, configuration.flattened());
    // The detector is the only model listed, described in its own words.
    EXPECT_EQ(info.models, (std::vector<ModelDescriptor>{{"level", "1", "00"}}));
}

const std::vector<std::string> sentences = {
    "good morning everyone and thank you for joining the weekly planning meeting",
    "today we will review the project schedule and the budget for the next quarter",
    "the team finished the design work last week and testing started on monday",
    "we expect the first version to be ready at the end of the month",
    "please send me your numbers by friday so that i can prepare the summary",
    "we should meet again next tuesday at ten in the morning",
};

// flite's reading of `text` in `voice`, made once a process: the cases'
// dialogues repeat the same turns (44 turns, 15 of them different).
std::vector<float> spoken(const fs::path& folder, const std::string& voice, const std::string& text) {
    // Kept for the life of the process and keyed by voice and text, so each reading is synthesised
    // once. The folder matters only to the call that makes a reading.
    static std::map<std::pair<std::string, std::string>, std::vector<float>> readings;
    auto reading = readings.find({voice, text});
    if (reading == readings.end()) {
        // The file name holds the voice but not the text, so all texts of one voice use the same
        // name within a folder. The samples stay in the map, so later calls do not need the file.
        reading = readings.emplace(std::pair{voice, text},
                                   testsupport::fliteSpeech(folder / ("turn-" + voice + ".wav"), text, voice)).first;
    }
    return reading->second;
}

struct Turn {
    std::string voice;
    double start = 0;  // where the voice is heard, in seconds
    double end = 0;
};

// The voices' turns, one sentence each, 0.8 s apart after 1 s of silence;
// the turns' times are where their samples are heard.
std::vector<float> dialogue(const fs::path& folder, const std::vector<std::string>& voices, std::vector<Turn>& turns) {
    // The opening second of silence; the first voice's samples begin at index 16000.
    std::vector<float> samples(rate, 0.0F);
    for (std::size_t i = 0; i < voices.size(); ++i) {
        // Sentences repeat after six turns, so turn 6 reads the first one again.
        const auto speech = spoken(folder, voices[i], sentences[i % sentences.size()]);
        // Speech files begin and end with near silence; the expected times leave it out, because
        // the detector is judged on what can be heard.
        const auto heard = [](float value) { return std::fabs(value) > 0.02F; };
        const auto first = std::find_if(speech.begin(), speech.end(), heard);
        const auto last = std::find_if(speech.rbegin(), speech.rend(), heard);
        // Taken before the speech is appended, while the track's length is still the place where
        // this turn begins.
        const auto offset = static_cast<double>(samples.size());
        // The end counts the samples up to and including the last one heard. If samples 1 to 3 of
        // 5 are loud, the turn runs from offset + 1 to offset + 4.
        turns.push_back({voices[i], (offset + static_cast<double>(first - speech.begin())) / rate,
                         (offset + static_cast<double>(speech.rend() - last)) / rate});
        samples.insert(samples.end(), speech.begin(), speech.end());
        // 12800 samples, or 0.8 s. Multiplying before dividing keeps the integer arithmetic exact.
        samples.insert(samples.end(), rate * 8 / 10, 0.0F);
    }
    samples.insert(samples.end(), rate, 0.0F);
    return samples;
}

std::string describe(const DiarizerOutput& output) {
    std::string text;
    for (const auto& segment : output.segments)
        text += segment.speaker + " " + std::to_string(segment.start) + "-" + std::to_string(segment.end) + "\n";
    return text;
}

struct SpokenHarness {
    TemporaryFolder folder;
    std::shared_ptr<WhisperVadSpeechDetector> detector;

    SpokenHarness() {
        // Silences whisper's log for the whole process, set before the detector loads its model.
        whisper_log_set([](auto, const char*, void*) {}, nullptr);
        // Made once and shared by all the cases, so the model is not set up again for each of
        // them.
        detector = std::make_shared<WhisperVadSpeechDetector>(AUREN_SILERO_VAD_MODEL, 1);
    }
};

TEST(VoiceprintDiarizer, LabelsSpokenTracks) {
    struct Case {
        std::string name;
        std::vector<std::string> voices;  // one turn each; none: silence
        std::optional<SpeakerCountHint> hint;
        std::size_t speakers;
    };
    const std::vector<Case> cases{
        {"two voices in turn", {"slt", "awb", "slt", "awb", "slt", "awb"}, std::nullopt, 2},
        // The more a voice speaks, the more its parts differ by chance.
        {"two voices, sixteen turns",
         {"slt", "awb", "slt", "awb", "slt", "awb", "slt", "awb", "slt", "awb", "slt", "awb", "slt", "awb", "slt", "awb"},
         std::nullopt,
         2},
        {"silence", {}, std::nullopt, 0},
        {"two voices, at most one", {"slt", "awb", "slt", "awb"}, SpeakerCountHint{{}, 1, {}}, 1},
        // One voice is one speaker, however its parts differ by chance.
        {"one voice", {"slt", "slt", "slt", "slt", "slt", "slt"}, std::nullopt, 1},
        {"another voice", {"awb", "awb", "awb", "awb", "awb", "awb"}, std::nullopt, 1},
        {"three voices, exactly three", {"slt", "awb", "rms", "awb", "rms", "slt"}, SpeakerCountHint{{}, {}, 3}, 3},
    };
    SpokenHarness harness;
    VoiceprintDiarizer diarizer(LocalDiarizerConfiguration{}, harness.detector);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<Turn> turns;
        // Every case writes to the same path; writeTrack truncates the file, so nothing of a
        // longer earlier track remains.
        const fs::path track = harness.folder / "mic.caf";
        // No voices means 5 s of pure silence, and turns then stays empty.
        writeTrack(track, test.voices.empty() ? std::vector<float>(5 * rate, 0.0F)
                                              : dialogue(harness.folder.path(), test.voices, turns));
        std::vector<double> progress;
        const DiarizerOutput output =
            diarizer.diarize({track, "mic", test.hint}, [&](double value) { progress.push_back(value); }, {});
        // Adds the segments found to the message of any failure below.
        SCOPED_TRACE(describe(output));

        // One centroid for each speaker found, hence none for silence.
        EXPECT_EQ(output.centroids.size(), test.speakers);
        EXPECT_GT(output.processingSeconds, 0.0);
        ASSERT_GE(progress.size(), 2U);
        EXPECT_EQ(progress.front(), 0.0);
        EXPECT_EQ(progress.back(), 1.0);
        // Silence has been checked for progress from 0 to 1 like the others; there are no turns to
        // compare, so the case ends here.
        if (test.voices.empty()) {
            EXPECT_TRUE(output.segments.empty());
            EXPECT_TRUE(output.windows.empty());
            continue;
        }
        // One segment a turn, its edges within 0.5 s, one speaker a voice.
        std::map<std::string, std::string> speakerOfVoice;
        std::set<std::string> speakers;
        // An assertion and not an expectation, because the loop indexes the segments by turn and
        // must not run past them.
        ASSERT_EQ(output.segments.size(), turns.size());
        for (std::size_t i = 0; i < turns.size(); ++i) {
            SCOPED_TRACE("turn " + std::to_string(i));
            // The tolerance of 0.5 s is smaller than the 0.8 s between turns, so an edge cannot
            // pass by reaching into the neighbouring turn.
            EXPECT_NEAR(output.segments[i].start, turns[i].start, 0.5);
            EXPECT_NEAR(output.segments[i].end, turns[i].end, 0.5);
            // Emplace keeps the speaker of the voice's first turn, and each later turn of that
            // voice is compared with it.
            const auto [known, added] = speakerOfVoice.emplace(turns[i].voice, output.segments[i].speaker);
            EXPECT_EQ(known->second, output.segments[i].speaker);
            speakers.insert(output.segments[i].speaker);
        }
        // The map alone would accept two voices sharing one label, so the distinct labels are
        // counted too. For the case of at most one speaker, both voices are meant to share it.
        EXPECT_EQ(speakers.size(), test.speakers);
        for (const auto& window : output.windows)
            EXPECT_EQ(window.vector.count(), static_cast<std::size_t>(VoiceprintDiarizer::embeddingDimension));
    }
}

}  // namespace VoiceprintDiarizerTests
}  // namespace auren
