#pragma once

// The scripted meetings of Tests/Fixtures/Summary/meetings, and the same
// meetings read aloud. A script is header lines ("# key: value") and spoken
// lines ("Name: words"). Its headers give the locale, the language the
// summary must be written in (as CLD2 names it), the words a title naming
// the topic holds one of ("topic"), one line of words for each action item
// ("action", each a word's beginning, all of which one item names), one
// line for each of the meeting's subjects where a script lists them
// ("subject", word beginnings of which a summary naming it holds one) and
// each speaker ("speaker: Name track
// voice"): the track the speaker is recorded on ("mic" or "system") and the
// voice that reads the lines, one of flite's ("slt", "rms", "awb",
// "kal16") or espeak-ng's ("espeak-ng:fr").
//
// Read aloud, the lines follow one another with a pause between, each on
// its speaker's track while the other track is silent, as a meeting's two
// recorded tracks hold it.

#include <sndfile.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "AurenAudio/Values/StreamingResampler.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/SpokenMeeting.hpp"

namespace auren::testsupport {

struct ScriptSpeaker {
    std::string name;
    std::string track;  // "mic" or "system"
    std::string voice;  // flite's voice, or "espeak-ng:" and espeak-ng's
};

struct ScriptLine {
    std::string speaker;
    std::string text;
};

struct MeetingScript {
    std::string file;
    std::string locale;
    std::string language;
    std::vector<std::string> topic;
    std::vector<std::vector<std::string>> actions;
    std::vector<std::vector<std::string>> subjects;
    std::vector<ScriptSpeaker> speakers;
    std::vector<ScriptLine> lines;

    // The words of `text`, split at white space.
    static std::vector<std::string> wordsOf(const std::string& text) {
        std::istringstream in(text);
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        return words;
    }

    // The script `file` of Tests/Fixtures/Summary/meetings. Throws for a
    // missing file, or a line whose speaker the headers do not name.
    static MeetingScript read(const std::string& file) {
        std::ifstream in(std::string(AUREN_TEST_FIXTURES_DIR) + "/Summary/meetings/" + file);
        if (!in) throw std::runtime_error("no script " + file);
        MeetingScript script;
        script.file = file;
        for (std::string line; std::getline(in, line);) {
            if (line.empty()) continue;
            const auto colon = line.find(": ");
            if (colon == std::string::npos) continue;
            if (line.front() == '#') {
                const std::string key = line.substr(2, colon - 2);
                const std::string value = line.substr(colon + 2);
                if (key == "locale") script.locale = value;
                if (key == "language") script.language = value;
                if (key == "topic") script.topic = wordsOf(value);
                if (key == "action") script.actions.push_back(wordsOf(value));
                if (key == "subject") script.subjects.push_back(wordsOf(value));
                if (key == "speaker") {
                    const std::vector<std::string> parts = wordsOf(value);
                    if (parts.size() != 3) throw std::runtime_error(file + ": a speaker needs a track and a voice");
                    script.speakers.push_back({parts[0], parts[1], parts[2]});
                }
                continue;
            }
            ScriptLine spoken{line.substr(0, colon), line.substr(colon + 2)};
            script.speakerOf(spoken);
            script.lines.push_back(std::move(spoken));
        }
        return script;
    }

    const ScriptSpeaker& speakerOf(const ScriptLine& line) const {
        for (const ScriptSpeaker& speaker : speakers) {
            if (speaker.name == line.speaker) return speaker;
        }
        throw std::runtime_error(file + ": no speaker " + line.speaker);
    }

    // Every word the meeting says.
    std::string said() const {
        std::string all;
        for (const ScriptLine& line : lines) all += (all.empty() ? "" : " ") + line.text;
        return all;
    }
};

inline constexpr const char* espeakProgram = "/usr/bin/espeak-ng";
inline constexpr std::string_view espeakVoicePrefix = "espeak-ng:";

// The program a script's voices need that is not installed, or "".
inline std::string missingVoiceProgram(const MeetingScript& script) {
    for (const ScriptSpeaker& speaker : script.speakers) {
        if (speaker.voice.starts_with(espeakVoicePrefix) && ::access(espeakProgram, X_OK) != 0) return espeakProgram;
    }
    return {};
}

// espeak-ng's pace, in words a minute: at its own 175 whisper-base heard
// "le bout de la bouteille" for "le budget" in the French meeting.
inline constexpr int espeakWordsPerMinute = 130;

// `text` read by espeak-ng's `voice` into `wav`: its samples at 16 kHz mono
// (espeak-ng writes 22,050 Hz).
inline std::vector<float> espeakSpeech(const std::filesystem::path& wav, const std::string& text,
                                       const std::string& voice) {
    if (ChildProcess::run(espeakProgram, {"-v", voice, "-s", std::to_string(espeakWordsPerMinute), "-w",
                                          wav.string(), text}) != 0)
        throw std::runtime_error("espeak-ng failed");
    SF_INFO info{};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    if (file == nullptr || info.channels != 1) {
        if (file != nullptr) sf_close(file);
        throw std::runtime_error("espeak-ng wrote no mono WAV");
    }
    std::vector<float> read(static_cast<std::size_t>(info.frames));
    sf_readf_float(file, read.data(), info.frames);
    sf_close(file);
    if (info.samplerate == spokenRate) return read;
    const auto resampler = StreamingResampler::make(info.samplerate, spokenRate, 1);
    if (!resampler) throw std::runtime_error("no resampler from espeak-ng's rate");
    std::vector<float> samples;
    resampler->process(read, samples);
    resampler->finish(samples);
    return samples;
}

// One line spoken by `voice` (see ScriptSpeaker), its WAV made at `wav`.
inline std::vector<float> scriptSpeech(const std::filesystem::path& wav, const std::string& text,
                                       const std::string& voice) {
    if (voice.starts_with(espeakVoicePrefix))
        return espeakSpeech(wav, text, voice.substr(espeakVoicePrefix.size()));
    return fliteSpeech(wav, text, voice);
}

// A script read aloud: the two tracks, of the same length.
struct SpokenScript {
    std::vector<float> mic;
    std::vector<float> system;

    double seconds() const { return static_cast<double>(mic.size()) / spokenRate; }

    // Each line of `script` in turn on its speaker's track, `pause` seconds
    // of silence before the first and after each; the lines' WAV files are
    // made in `folder`. Needs the voices' programs (missingVoiceProgram).
    SpokenScript(const MeetingScript& script, const std::filesystem::path& folder, double pause = 0.6) {
        const auto silence = static_cast<std::size_t>(pause * spokenRate);
        mic.assign(silence, 0.0F);
        system.assign(silence, 0.0F);
        for (std::size_t index = 0; index < script.lines.size(); ++index) {
            const ScriptLine& line = script.lines[index];
            const ScriptSpeaker& speaker = script.speakerOf(line);
            const std::vector<float> speech =
                scriptSpeech(folder / ("line-" + std::to_string(index) + ".wav"), line.text, speaker.voice);
            std::vector<float>& spoken = speaker.track == "mic" ? mic : system;
            std::vector<float>& silent = speaker.track == "mic" ? system : mic;
            spoken.insert(spoken.end(), speech.begin(), speech.end());
            silent.insert(silent.end(), speech.size(), 0.0F);
            mic.insert(mic.end(), silence, 0.0F);
            system.insert(system.end(), silence, 0.0F);
        }
    }
};

}  // namespace auren::testsupport
