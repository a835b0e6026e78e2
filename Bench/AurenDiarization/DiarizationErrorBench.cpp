#include <benchmark/benchmark.h>
#include <whisper.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Support/Voiceprint/VoiceprintDiarizer.hpp"
#include "Support/Voiceprint/WhisperVadSpeechDetector.hpp"
#include "Support/RenderedTrack.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"

// The diarization error rate of synthetic meetings with known turns: 2, 3
// and 4 of flite's voices (slt, rms, awb, kal16; piper and espeak-ng are not
// installed here), turns of 1 to 20 s, without overlap and with 10 % of the
// speech overlapped, and one two-track call (one voice a track, diarized
// track by track). DER is scored on 10 ms frames with a collar of 0.25 s on
// each side of every reference boundary left out, overlapped speech scored
// (every reference speaker of a frame counts), hypothesis speakers mapped one
// to one onto reference speakers for the largest agreement.
//
// Weights: the voiceprint diarizer runs on no trained speaker model (MFCC
// voiceprints, whisper.cpp's Silero voice activity model, which is trained);
// no trained speaker-embedding weights can be had here, so the neural engine
// is not measured.

namespace auren {
namespace {

namespace fs = std::filesystem;

constexpr int errorBenchRate = testsupport::renderedTrackRate;
constexpr double errorBenchSeconds = 150.0;
constexpr double errorBenchCollar = 0.25;
constexpr double errorBenchFrame = 0.01;
constexpr int errorBenchThreads = 2;

const std::vector<std::string> errorBenchVoices = {"slt", "rms", "awb", "kal16"};

// The meeting's sentences and one more.
const std::vector<std::string>& errorBenchSentences() {
    static const std::vector<std::string> sentences = [] {
        std::vector<std::string> all = testsupport::meetingSentences();
        all.push_back("i think the customer will want to see a demonstration before they sign");
        return all;
    }();
    return sentences;
}

struct ErrorBenchTurn {
    int speaker = 0;
    int track = 0;
    double start = 0;
    double end = 0;
};

struct ErrorBenchMeeting {
    std::string name;
    int voices = 2;
    double overlap = 0;  // the share of the speech to be overlapped
    bool twoTracks = false;
};

const std::vector<ErrorBenchMeeting>& errorBenchMeetings() {
    static const std::vector<ErrorBenchMeeting> meetings = {
        {"2 voices, no overlap", 2, 0.0, false},   {"3 voices, no overlap", 3, 0.0, false},
        {"4 voices, no overlap", 4, 0.0, false},   {"2 voices, 10 % overlap", 2, 0.1, false},
        {"3 voices, 10 % overlap", 3, 0.1, false}, {"4 voices, 10 % overlap", 4, 0.1, false},
        {"two-track call, 10 % overlap", 2, 0.1, true},
    };
    return meetings;
}

// A voice's speech as one stream: its sentences, silence trimmed from both
// ends of each, one after another, made once.
const std::vector<float>& errorBenchStream(const std::string& voice, const fs::path& folder) {
    static std::map<std::string, std::vector<float>> streams;
    auto& stream = streams[voice];
    if (!stream.empty()) return stream;
    for (std::size_t index = 0; index < errorBenchSentences().size(); ++index) {
        const auto& sentence = errorBenchSentences()[(index + voice.size()) % errorBenchSentences().size()];
        auto samples = testsupport::fliteSpeech(folder / (voice + ".wav"), sentence, voice);
        const auto loud = [](float sample) { return std::fabs(sample) > 0.02F; };
        const auto first = std::find_if(samples.begin(), samples.end(), loud);
        const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
        if (first < last) stream.insert(stream.end(), first, last);
    }
    return stream;
}

// The turns of a meeting: speakers in a random order (never the same twice
// in a row), each turn 1 to 20 s long, pauses of 0.3 to 1.5 s without
// overlap; with overlap every turn starts before the last one ends by one
// share of the shorter of the two, that share chosen so that `overlap` of
// the speech time is overlapped.
std::vector<ErrorBenchTurn> errorBenchTurns(const ErrorBenchMeeting& meeting, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> length(1.0, 20.0);
    std::uniform_real_distribution<double> pause(0.3, 1.5);
    std::uniform_int_distribution<int> speaker(0, meeting.voices - 1);
    std::vector<double> lengths;
    std::vector<int> speakers;
    double total = 0;
    int last = -1;
    while (total < errorBenchSeconds * 0.85) {
        int next = speaker(random);
        while (next == last) next = speaker(random);
        lengths.push_back(length(random));
        speakers.push_back(next);
        total += lengths.back() + 0.9;
        last = next;
    }
    double shorter = 0, speech = 0;
    for (std::size_t index = 0; index < lengths.size(); ++index) {
        speech += lengths[index];
        if (index > 0) shorter += std::min(lengths[index - 1], lengths[index]);
    }
    // overlapped = share * shorter = overlap * (speech - overlapped)
    const double share = meeting.overlap > 0 ? std::min(0.5, meeting.overlap * speech / ((1 + meeting.overlap) * shorter)) : 0;
    std::vector<ErrorBenchTurn> turns;
    double at = 0.5;
    for (std::size_t index = 0; index < lengths.size(); ++index) {
        if (index > 0) {
            at = share > 0 ? turns.back().end - share * std::min(lengths[index - 1], lengths[index])
                           : turns.back().end + pause(random);
        }
        const int who = speakers[index];
        turns.push_back({who, meeting.twoTracks ? who : 0, at, at + lengths[index]});
    }
    return turns;
}

// Each track's samples: every turn cut from its voice's stream (the stream
// read on where the voice's last turn stopped) and added at its start.
std::vector<std::vector<float>> errorBenchTracks(const ErrorBenchMeeting& meeting,
                                                 const std::vector<ErrorBenchTurn>& turns, const fs::path& folder) {
    const int tracks = meeting.twoTracks ? 2 : 1;
    double end = 0;
    for (const auto& turn : turns) end = std::max(end, turn.end);
    std::vector<std::vector<float>> samples(static_cast<std::size_t>(tracks),
                                            std::vector<float>(static_cast<std::size_t>((end + 1) * errorBenchRate), 0.0F));
    std::map<int, std::size_t> read;
    for (const auto& turn : turns) {
        const auto& stream = errorBenchStream(errorBenchVoices[static_cast<std::size_t>(turn.speaker)], folder);
        const auto at = static_cast<std::size_t>(turn.start * errorBenchRate);
        const auto count = static_cast<std::size_t>((turn.end - turn.start) * errorBenchRate);
        auto& track = samples[static_cast<std::size_t>(turn.track)];
        for (std::size_t index = 0; index < count && at + index < track.size(); ++index) {
            track[at + index] += 0.7F * stream[(read[turn.speaker] + index) % stream.size()];
        }
        read[turn.speaker] += count;
    }
    return samples;
}

struct ErrorBenchHypothesis {
    std::string speaker;
    double start = 0;
    double end = 0;
};

struct ErrorBenchScore {
    double scored = 0;  // reference speaker time scored, in seconds
    double missed = 0;
    double falseAlarm = 0;
    double confusion = 0;
    double error() const { return scored > 0 ? (missed + falseAlarm + confusion) / scored : 0; }
};

// DER on 10 ms frames, the collar left out around every reference boundary.
ErrorBenchScore errorBenchScore(const std::vector<ErrorBenchTurn>& reference,
                                const std::vector<ErrorBenchHypothesis>& hypothesis, int speakers) {
    double end = 0;
    for (const auto& turn : reference) end = std::max(end, turn.end);
    for (const auto& turn : hypothesis) end = std::max(end, turn.end);
    const auto frames = static_cast<std::size_t>(std::ceil(end / errorBenchFrame)) + 1;
    std::vector<bool> scored(frames, true);
    std::vector<std::uint32_t> referenceActive(frames, 0);
    const auto frameOf = [](double time) { return static_cast<long>(std::floor(time / errorBenchFrame)); };
    for (const auto& turn : reference) {
        for (long frame = frameOf(turn.start); frame < frameOf(turn.end); ++frame) {
            if (frame >= 0 && static_cast<std::size_t>(frame) < frames) referenceActive[frame] |= 1u << turn.speaker;
        }
        for (const double boundary : {turn.start, turn.end}) {
            for (long frame = frameOf(boundary - errorBenchCollar); frame < frameOf(boundary + errorBenchCollar); ++frame) {
                if (frame >= 0 && static_cast<std::size_t>(frame) < frames) scored[frame] = false;
            }
        }
    }
    std::map<std::string, int> labels;
    for (const auto& turn : hypothesis) labels.emplace(turn.speaker, static_cast<int>(labels.size()));
    std::vector<std::vector<bool>> hypothesisActive(labels.size(), std::vector<bool>(frames, false));
    for (const auto& turn : hypothesis) {
        for (long frame = frameOf(turn.start); frame < frameOf(turn.end); ++frame) {
            if (frame >= 0 && static_cast<std::size_t>(frame) < frames) hypothesisActive[labels[turn.speaker]][frame] = true;
        }
    }
    // Agreement of each hypothesis speaker with each reference speaker.
    const std::size_t count = labels.size();
    std::vector<std::vector<double>> agreement(count, std::vector<double>(static_cast<std::size_t>(speakers), 0));
    for (std::size_t frame = 0; frame < frames; ++frame) {
        if (!scored[frame]) continue;
        for (std::size_t label = 0; label < count; ++label) {
            if (!hypothesisActive[label][frame]) continue;
            for (int who = 0; who < speakers; ++who)
                if ((referenceActive[frame] >> who) & 1u) agreement[label][static_cast<std::size_t>(who)] += 1;
        }
    }
    // The one-to-one mapping of most agreement, over the reference speakers
    // still free (each hypothesis speaker mapped or left out).
    const std::size_t masks = std::size_t{1} << speakers;
    std::vector<std::vector<double>> best(count + 1, std::vector<double>(masks, -1));
    std::vector<std::vector<int>> choice(count + 1, std::vector<int>(masks, -1));
    best[count].assign(masks, 0);
    for (std::size_t label = count; label-- > 0;) {
        for (std::size_t mask = 0; mask < masks; ++mask) {
            best[label][mask] = best[label + 1][mask];
            choice[label][mask] = -1;
            for (int who = 0; who < speakers; ++who) {
                if ((mask >> who) & 1u) continue;
                const double value = agreement[label][static_cast<std::size_t>(who)] + best[label + 1][mask | (1u << who)];
                if (value > best[label][mask]) {
                    best[label][mask] = value;
                    choice[label][mask] = who;
                }
            }
        }
    }
    std::vector<int> mapped(count, -1);
    std::size_t mask = 0;
    for (std::size_t label = 0; label < count; ++label) {
        mapped[label] = choice[label][mask];
        if (mapped[label] >= 0) mask |= 1u << mapped[label];
    }
    ErrorBenchScore score;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        if (!scored[frame]) continue;
        const int referenceCount = __builtin_popcount(referenceActive[frame]);
        int hypothesisCount = 0, correct = 0;
        for (std::size_t label = 0; label < count; ++label) {
            if (!hypothesisActive[label][frame]) continue;
            ++hypothesisCount;
            if (mapped[label] >= 0 && ((referenceActive[frame] >> mapped[label]) & 1u)) ++correct;
        }
        score.scored += referenceCount * errorBenchFrame;
        score.missed += std::max(0, referenceCount - hypothesisCount) * errorBenchFrame;
        score.falseAlarm += std::max(0, hypothesisCount - referenceCount) * errorBenchFrame;
        score.confusion += (std::min(referenceCount, hypothesisCount) - correct) * errorBenchFrame;
    }
    return score;
}

// Ours: the voiceprint diarizer on each meeting (on each track of the call,
// its labels kept apart by track), scored against the meeting's turns.
void BM_DiarizationErrorVoiceprint(benchmark::State& state) {
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
    const auto& meeting = errorBenchMeetings()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(meeting.name + "; weights: none trained for speakers (MFCC voiceprints), Silero VAD trained");
    testsupport::TemporaryFolder folder;
    const auto turns = errorBenchTurns(meeting, 166 + static_cast<unsigned>(state.range(0)));
    const auto tracks = errorBenchTracks(meeting, turns, folder.path());
    std::vector<fs::path> paths;
    for (std::size_t index = 0; index < tracks.size(); ++index) {
        paths.push_back(folder.path() / ("track" + std::to_string(index) + ".caf"));
        testsupport::writeRenderedTrack(paths.back(), tracks[index]);
    }
    VoiceprintDiarizer diarizer(LocalDiarizerConfiguration{},
                                std::make_shared<WhisperVadSpeechDetector>(AUREN_SILERO_VAD_MODEL, errorBenchThreads));
    ErrorBenchScore score;
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<ErrorBenchHypothesis> hypothesis;
        std::map<std::string, int> speakers;
        for (std::size_t index = 0; index < paths.size(); ++index) {
            const DiarizerOutput output = diarizer.diarize({paths[index], index == 0 ? "mic" : "system", std::nullopt}, {}, {});
            for (const auto& segment : output.segments) {
                const std::string label = std::to_string(index) + ":" + segment.speaker;
                speakers.emplace(label, 0);
                hypothesis.push_back({label, segment.start, segment.end});
            }
        }
        score = errorBenchScore(turns, hypothesis, meeting.voices);
        found = speakers.size();
    }
    double speech = 0, overlapped = 0;
    {
        ErrorBenchScore all = errorBenchScore(turns, {}, meeting.voices);
        speech = all.scored;
        for (std::size_t a = 0; a < turns.size(); ++a)
            for (std::size_t b = a + 1; b < turns.size(); ++b)
                overlapped += std::max(0.0, std::min(turns[a].end, turns[b].end) - std::max(turns[a].start, turns[b].start));
    }
    double seconds = 0;
    for (const auto& turn : turns) seconds = std::max(seconds, turn.end);
    state.counters["DER"] = score.error();
    state.counters["missed"] = score.scored > 0 ? score.missed / score.scored : 0;
    state.counters["falseAlarm"] = score.scored > 0 ? score.falseAlarm / score.scored : 0;
    state.counters["confusion"] = score.scored > 0 ? score.confusion / score.scored : 0;
    state.counters["speakers"] = static_cast<double>(meeting.voices);
    state.counters["found"] = static_cast<double>(found);
    state.counters["turns"] = static_cast<double>(turns.size());
    state.counters["audioSeconds"] = seconds;
    state.counters["scoredSeconds"] = speech;
    state.counters["overlapSeconds"] = overlapped;
    std::printf("| %-30s | %5.1f %% | %5.1f %% | %5.1f %% | %5.1f %% | %d found of %d |\n", meeting.name.c_str(),
                100 * score.error(), 100 * state.counters["missed"], 100 * state.counters["falseAlarm"],
                100 * state.counters["confusion"], static_cast<int>(found), meeting.voices);
}
BENCHMARK(BM_DiarizationErrorVoiceprint)
    ->DenseRange(0, 6)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime();

}  // namespace
}  // namespace auren
