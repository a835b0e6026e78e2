#pragma once

#include <benchmark/benchmark.h>
#include <pocketsphinx.h>
#include <time.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "AurenSpeech/Locales/SpeechModelCatalog.hpp"
#include "AurenSpeechTests/SpeechTestSupport.hpp"

namespace auren::bench {

// About 60 s of a meeting, spoken by flite's slt voice.
inline const std::string meetingText =
    "good morning everyone and thank you for joining the weekly planning meeting. today we will review the project "
    "schedule, talk about the budget for the next quarter, and decide who will write the report for the board. the "
    "first item is the schedule. the team finished the design work last week, and the testing started on monday. we "
    "expect the first version to be ready at the end of the month. the second item is the budget. we spent less than "
    "we planned on travel, but the cost of the new computers was higher than expected. please send me your numbers "
    "by friday so that i can prepare the summary. the third item is the report. sarah offered to write the first "
    "draft, and john will check the figures. we should meet again next tuesday at ten in the morning to go over the "
    "draft together. before we close, a short note about the office. the kitchen will be cleaned on wednesday, so "
    "please take your food home on tuesday evening. the printer on the second floor is working again, and the new "
    "chairs will arrive next month. does anyone have questions or other topics for today. if not, thank you all, and "
    "have a good week.";

// The recording as WAV and M4A, with its samples; made once.
struct MeetingRecording {
    testsupport::TemporaryFolder folder;
    std::filesystem::path wav = folder / "meeting.wav";
    std::filesystem::path m4a = folder / "meeting.m4a";
    testsupport::Sound sound;

    MeetingRecording() {
        testsupport::writeSpeech(wav, meetingText);
        testsupport::writeM4A(wav, m4a);
        sound = testsupport::readSound(wav);
    }
    double seconds() const { return static_cast<double>(sound.samples.size()) / sound.sampleRate; }
};

inline const MeetingRecording& meetingRecording() {
    static const MeetingRecording recording;
    return recording;
}

// CPU seconds of every thread of this process so far.
inline double processCPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs `body` once an iteration and reports audio seconds per CPU second
// (every thread of the process counted), one call processing `audioSeconds`.
inline void measureAudioPerCPU(benchmark::State& state, double audioSeconds, const std::function<void()>& body) {
    double cpu = 0;
    for (auto _ : state) {
        const double before = processCPUSeconds();
        body();
        cpu += processCPUSeconds() - before;
    }
    state.counters["audioSecondsPerCPUSecond"] = static_cast<double>(state.iterations()) * audioSeconds / cpu;
}

// Runs `recognize` once an iteration on the recording and reports audio
// seconds per CPU second (every thread of the process counted) and the word
// overlap of the text it gave with the text spoken.
inline void measureRecognition(benchmark::State& state, const std::function<std::string()>& recognize) {
    const MeetingRecording& recording = meetingRecording();
    double cpu = 0;
    double audio = 0;
    std::string text;
    for (auto _ : state) {
        const double before = processCPUSeconds();
        text = recognize();
        cpu += processCPUSeconds() - before;
        audio += recording.seconds();
    }
    state.counters["audioSecondsPerCPUSecond"] = audio / cpu;
    state.counters["wordOverlap"] = testsupport::wordOverlap(meetingText, text);
}

// The bound: pocketsphinx called directly in a plain loop over 16 kHz mono
// audio (model loading, 100 ms blocks as one utterance, the final hypothesis).
inline std::string recognizeDirectly(const std::vector<float>& samples) {
    const SpeechModelFiles files = SpeechModelCatalog(SpeechModelCatalog::systemModelsFolder).files("en-US");
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", files.acousticModel.c_str(), "-lm",
                                   files.languageModel.c_str(), "-dict", files.dictionary.c_str(), "-logfn",
                                   "/dev/null", nullptr);
    ps_decoder_t* decoder = ps_init(config);
    std::vector<std::int16_t> pcm(samples.size());
    for (std::size_t index = 0; index < samples.size(); ++index)
        pcm[index] = static_cast<std::int16_t>(std::max(-1.0F, std::min(1.0F, samples[index])) * 32767.0F);
    ps_start_utt(decoder);
    for (std::size_t offset = 0; offset < pcm.size(); offset += 1600)
        ps_process_raw(decoder, pcm.data() + offset, std::min<std::size_t>(1600, pcm.size() - offset), FALSE, FALSE);
    ps_end_utt(decoder);
    int32 score = 0;
    const char* hypothesis = ps_get_hyp(decoder, &score);
    std::string text = hypothesis ? hypothesis : "";
    ps_free(decoder);
    cmd_ln_free_r(config);
    return text;
}

}  // namespace auren::bench
