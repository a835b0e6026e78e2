#pragma once

// A meeting of two speakers taking turns, for the tests and benchmarks of the
// live Whisper transcript: the planning meeting's sentences read in turn by
// flite's slt and rms voices, with what was said to score a transcript
// against (word error rate, phrases written twice).

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Support/SpokenMeeting.hpp"
#include "Support/WordEdits.hpp"

namespace auren::testsupport {

struct TwoVoiceMeeting {
    std::vector<float> samples;      // 16 kHz mono
    std::vector<std::string> words;  // what was said, in order, as wordsOf gives them

    // `sentences` turns from the meeting's sentence `first` on (round again
    // after the last), `pause` seconds of silence before each and after the
    // last; the WAV files are made in `folder`.
    TwoVoiceMeeting(const std::filesystem::path& folder, std::size_t sentences, double pause, std::size_t first = 0) {
        const std::vector<std::string> voices = {"slt", "rms"};
        const auto& all = meetingSentences();
        for (std::size_t turn = 0; turn < sentences; ++turn) {
            const std::size_t index = (first + turn) % all.size();
            const std::string& voice = voices[turn % voices.size()];
            const auto speech =
                fliteSpeech(folder / ("turn-" + voice + "-" + std::to_string(index) + ".wav"), all[index], voice);
            samples.insert(samples.end(), static_cast<std::size_t>(pause * spokenRate), 0.0F);
            samples.insert(samples.end(), speech.begin(), speech.end());
            for (auto& word : wordsOf(all[index])) words.push_back(std::move(word));
        }
        samples.insert(samples.end(), static_cast<std::size_t>(pause * spokenRate), 0.0F);
    }

    double seconds() const { return static_cast<double>(samples.size()) / spokenRate; }

    // The words of a text in lower case, punctuation dropped, hyphens made
    // spaces and the numbers the meeting says written as words.
    static std::vector<std::string> wordsOf(const std::string& text) {
        static const std::map<std::string, std::string> numbers = {{"10", "ten"}, {"1st", "first"}};
        std::vector<std::string> made;
        std::string word;
        auto flush = [&] {
            std::erase(word, '\'');
            if (word.empty()) return;
            const auto number = numbers.find(word);
            made.push_back(number == numbers.end() ? word : number->second);
            word.clear();
        };
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (std::isalnum(byte) != 0 || c == '\'') word += static_cast<char>(std::tolower(byte));
            else flush();
        }
        flush();
        return made;
    }

    // The word error rate of `heard`: edits over the words said.
    double wordErrorRate(const std::string& heard) const {
        const std::vector<std::string> said = words;
        const std::vector<std::string> written = wordsOf(heard);
        return said.empty() ? 0.0 : static_cast<double>(wordEdits(said, written)) / static_cast<double>(said.size());
    }

    // The runs of three words the meeting says that `heard` holds more often
    // than the meeting says them: a phrase said once and written twice.
    std::vector<std::string> repeatedPhrases(const std::string& heard) const {
        auto counts = [](const std::vector<std::string>& text) {
            std::map<std::string, int> made;
            for (std::size_t i = 0; i + 3 <= text.size(); ++i) ++made[text[i] + " " + text[i + 1] + " " + text[i + 2]];
            return made;
        };
        const auto said = counts(words);
        std::vector<std::string> repeated;
        for (const auto& [phrase, count] : counts(wordsOf(heard))) {
            const auto known = said.find(phrase);
            if (known != said.end() && count > known->second) repeated.push_back(phrase);
        }
        return repeated;
    }
};

}  // namespace auren::testsupport
