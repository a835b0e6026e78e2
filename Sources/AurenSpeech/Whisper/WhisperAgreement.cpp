#include "AurenSpeech/Whisper/WhisperAgreement.hpp"

#include <algorithm>
#include <cctype>
#include <functional>
#include <span>
#include <string_view>
#include <utility>

#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Text/UnicodeProperties.hpp"

namespace auren {

namespace {

std::string whisperAgreementKey(const std::string& word) {
    std::string key = Unicode::lowercased(word);
    std::erase_if(key, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && (std::ispunct(byte) != 0 || std::isspace(byte) != 0);
    });
    return key;
}

}  // namespace

bool WhisperAgreement::sameWord(const std::string& a, const std::string& b) {
    return whisperAgreementKey(a) == whisperAgreementKey(b);
}

bool WhisperAgreement::loopsInside(const std::string& word) {
    // A group of a few characters with a mark in it written over and over
    // (a quotation mark two hundred times after a name, ".00" after an
    // amount). A number's groups of three digits ("1,000,000") may run
    // longer.
    for (std::size_t group = 1; group <= loopGroupCharacters; ++group) {
        std::size_t alike = 0;
        for (std::size_t index = group; index < word.size(); ++index) {
            alike = word[index] == word[index - group] ? alike + 1 : 0;
            if (alike < group * loopRepeats) continue;
            const std::string_view written(word.data() + index + 1 - group, group);
            const auto marks = std::count_if(written.begin(), written.end(),
                                             [](char c) { return std::ispunct(static_cast<unsigned char>(c)) != 0; });
            const auto digits = std::count_if(written.begin(), written.end(),
                                              [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
            const bool thousands = group == 4 && marks == 1 && digits == 3 && written.find_first_of(",.") != written.npos;
            if (marks > 0 && (!thousands || alike >= group * loopNumberGroups)) return true;
        }
    }
    // The parts of a word joined by hyphens, one part said over and over.
    std::size_t times = 0;
    std::string last;
    std::size_t from = 0;
    while (from <= word.size()) {
        const std::size_t to = std::min(word.find('-', from), word.size());
        const std::string part = word.substr(from, to - from);
        times = !part.empty() && sameWord(part, last) ? times + 1 : 1;
        if (times > loopRepeats) return true;
        last = part;
        from = to + 1;
    }
    return false;
}

std::vector<WhisperStreamWord> WhisperAgreement::withoutLoop(std::vector<WhisperStreamWord> words) {
    for (std::size_t start = 0; start < words.size(); ++start) {
        if (loopsInside(words[start].text)) {
            words.resize(start);
            return words;
        }
        for (std::size_t run = 1; run <= loopLongestRun; ++run) {
            if (run >= loopLongRun) {
                // A long run said again right after, for `loopLongRun` words
                // at least (the decode may end inside the second time).
                std::size_t again = 0;
                while (again < run && start + run + again < words.size() &&
                       sameWord(words[start + again].text, words[start + run + again].text))
                    ++again;
                if (again >= loopLongRun) {
                    words.resize(start + run);
                    return words;
                }
                continue;
            }
            // How many times in a row the run from `start` is said.
            std::size_t times = 1;
            while (start + (times + 1) * run <= words.size()) {
                bool same = true;
                for (std::size_t index = 0; index < run && same; ++index)
                    same = sameWord(words[start + index].text, words[start + times * run + index].text);
                if (!same) break;
                ++times;
            }
            if (times > (run < loopLongRun ? loopRepeats : 1)) {
                words.resize(start + run);
                return words;
            }
        }
    }
    return words;
}

std::size_t WhisperAgreement::agreedCount(std::span<const WhisperStreamWord> words,
                                          std::span<const WhisperStreamWord> before) {
    std::size_t agreed = 0;
    while (agreed < words.size() && agreed < before.size() && sameWord(words[agreed].text, before[agreed].text))
        ++agreed;
    return agreed;
}

std::size_t WhisperAgreement::squeezedFrom(const std::vector<WhisperStreamWord>& words, double time) {
    std::size_t first = words.size();
    while (first > 0 && !(words[first - 1].end > words[first - 1].start) && words[first - 1].start >= time) --first;
    return first;
}

std::size_t WhisperAgreement::heardAfterTheSame(const std::vector<WhisperStreamWord>& words, std::size_t from,
                                                const std::vector<WhisperStreamWord>& before) {
    if (from < 2 || before.empty()) return 0;
    // Words the decode before squeezed into no time at its own end it did
    // not hear either.
    const std::span<const WhisperStreamWord> heard(before.data(), squeezedFrom(before, before.back().end));
    std::size_t most = 0;
    for (std::size_t at = 2; at < heard.size(); ++at) {
        // The two words, then those after them.
        const std::size_t alike = agreedCount(std::span(words).subspan(from - 2), heard.subspan(at - 2));
        if (alike >= 2) most = std::max(most, alike - 2);
    }
    return most;
}

std::string WhisperAgreement::withoutFinalEnd(const std::string& word) const {
    if (lastFinals_.empty()) return word;
    const std::string& last = lastFinals_.back();
    // The longest run of the word's first characters that the last final
    // word ends with, each of a script written without spaces.
    std::size_t longest = 0;
    for (std::size_t length = 0; length < word.size();) {
        const Scalars::Scalar scalar = Scalars::at(word, length);
        if (!UnicodeProperties::isUnspacedScript(scalar.value)) break;
        length += scalar.length;
        if (length <= last.size() && last.compare(last.size() - length, length, word, 0, length) == 0) longest = length;
    }
    return word.substr(longest);
}

std::vector<WhisperStreamWord> WhisperAgreement::unsettled(const std::vector<WhisperStreamWord>& hypothesis) const {
    std::vector<WhisperStreamWord> words;
    for (WhisperStreamWord word : hypothesis) {
        if (word.text.empty() || !(word.end > committed_ - lead_)) continue;
        // A mark the model writes where its window starts (the end of the
        // sentence before) is no word heard.
        if (words.empty() && whisperAgreementKey(word.text).empty()) continue;
        // A run of characters of a language written without spaces that
        // began in the settled audio begins with the end of the last final
        // word heard again: that end is final already.
        if (words.empty() && word.start < committed_) {
            word.text = withoutFinalEnd(word.text);
            if (word.text.empty()) continue;
        }
        // Words run forward: none starts before the settled audio or before
        // the word ahead of it ended.
        const double earliest = words.empty() ? committed_ : words.back().end;
        word.start = std::max(word.start, earliest);
        word.end = std::max(word.end, word.start);
        words.push_back(std::move(word));
    }
    return words;
}

std::vector<WhisperStreamWord> WhisperAgreement::heard(const std::vector<WhisperStreamWord>& hypothesis,
                                                       bool last) const {
    std::vector<WhisperStreamWord> words = withoutReheard(unsettled(hypothesis));
    // A decode that says a phrase of the last final words again is cut there;
    // the last one, which no decode follows, loses only that phrase.
    while (const auto repeated = promptRepeated(words)) {
        const auto from = words.begin() + static_cast<std::ptrdiff_t>(repeated->first);
        if (!last) {
            words.erase(from, words.end());
            break;
        }
        words.erase(from, from + static_cast<std::ptrdiff_t>(repeated->second));
    }
    // A loop that began in the last final words ends where it began to
    // repeat them.
    std::vector<WhisperStreamWord> joined;
    for (const std::string& text : lastFinals_) joined.push_back({text, 0, 0, 0});
    joined.insert(joined.end(), words.begin(), words.end());
    const std::size_t kept = withoutLoop(std::move(joined)).size();
    words.resize(kept > lastFinals_.size() ? std::min(words.size(), kept - lastFinals_.size()) : 0);
    return words;
}

std::string WhisperAgreement::lastFinalText(std::size_t count) const {
    std::string text;
    for (std::size_t index = lastFinals_.size() - std::min(count, lastFinals_.size()); index < lastFinals_.size(); ++index)
        text += (text.empty() ? "" : " ") + lastFinals_[index];
    return text;
}

std::optional<std::pair<std::size_t, std::size_t>> WhisperAgreement::promptRepeated(
    const std::vector<WhisperStreamWord>& words) const {
    for (std::size_t at = 1; at + reheardPhrase <= words.size(); ++at) {
        std::size_t longest = 0;
        for (std::size_t offset = 0; offset < lastFinals_.size(); ++offset) {
            std::size_t count = 0;
            while (offset + count < lastFinals_.size() && at + count < words.size() &&
                   sameWord(lastFinals_[offset + count], words[at + count].text))
                ++count;
            longest = std::max(longest, count);
        }
        if (longest >= reheardPhrase) return std::pair{at, longest};
    }
    return std::nullopt;
}

std::vector<WhisperStreamWord> WhisperAgreement::withoutReheard(std::vector<WhisperStreamWord> words) const {
    if (words.empty() || words.front().start > committed_ + reheardSeconds) return words;
    // Two words before the final words heard again are words of them
    // misheard only where one of them is the final word at its place.
    const auto misheardBefore = [&](std::size_t offset, std::size_t skipped) {
        if (skipped < 2) return true;
        if (offset < skipped) return false;
        for (std::size_t index = 0; index < skipped; ++index)
            if (sameWord(lastFinals_[offset - skipped + index], words[index].text)) return true;
        return false;
    };
    // Whether the decode, after `skipped` words, says the `count` final words
    // from `offset` again.
    const auto heardAgain = [&](std::size_t offset, std::size_t skipped, std::size_t count) {
        for (std::size_t index = 0; index < count; ++index)
            if (!sameWord(lastFinals_[offset + index], words[skipped + index].text)) return false;
        return misheardBefore(offset, skipped);
    };
    // The longest run of final words the decode begins with again, or begins
    // with after a word more (the end of the word before them heard as a word
    // of its own), two of them at least, or after two of the final words
    // before them with one misheard, three of them at least.
    for (std::size_t skipped = 0; skipped <= reheardSkipped; ++skipped) {
        if (words.size() <= skipped) break;
        const std::size_t longest = std::min(lastFinals_.size(), words.size() - skipped);
        const std::size_t shortest = skipped == 0 ? 1 : skipped + 1;
        for (std::size_t count = longest; count >= shortest; --count) {
            if (!heardAgain(lastFinals_.size() - count, skipped, count)) continue;
            words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(skipped + count));
            return words;
        }
    }
    // Or the decode begins with a phrase of the last final words that is not
    // their end (the model heard a phrase of them again in what followed).
    for (std::size_t skipped = 0; skipped <= reheardSkipped; ++skipped) {
        if (words.size() <= skipped) break;
        const std::size_t longest = std::min(lastFinals_.size(), words.size() - skipped);
        for (std::size_t count = longest; count >= reheardPhrase; --count) {
            for (std::size_t offset = 0; offset + count <= lastFinals_.size(); ++offset) {
                if (!heardAgain(offset, skipped, count)) continue;
                words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(skipped + count));
                return words;
            }
        }
    }
    return words;
}

WhisperAgreementStep WhisperAgreement::settle(std::vector<WhisperStreamWord> words, std::size_t finalCount) {
    WhisperAgreementStep step;
    step.committedBefore = committed_;
    step.finals.assign(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(finalCount));
    step.volatiles.assign(words.begin() + static_cast<std::ptrdiff_t>(finalCount), words.end());
    if (!step.finals.empty()) committed_ = std::max(committed_, step.finals.back().end);
    for (const WhisperStreamWord& word : step.finals) lastFinals_.push_back(word.text);
    if (lastFinals_.size() > reheardWords)
        lastFinals_.erase(lastFinals_.begin(), lastFinals_.end() - static_cast<std::ptrdiff_t>(reheardWords));
    step.committed = committed_;
    earlier_ = std::move(previous_);
    previous_ = step.volatiles;
    return step;
}

std::optional<std::pair<std::size_t, std::size_t>> WhisperAgreement::firstFollowedBy(
    const std::vector<WhisperStreamWord>& words, std::size_t limit, const std::vector<WhisperStreamWord>& older,
    std::size_t most, const std::function<bool(std::size_t, std::size_t)>& found) {
    for (std::size_t skipped = 1; skipped <= most && skipped < older.size(); ++skipped) {
        // Words squeezed into no time were not heard where they stand.
        if (!(older[skipped - 1].end > older[skipped - 1].start)) return std::nullopt;
        const std::size_t alike =
            agreedCount(std::span(words).first(std::min(limit, words.size())), std::span(older).subspan(skipped));
        if (found(skipped, alike)) return std::pair{skipped, alike};
    }
    return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> WhisperAgreement::skippedBefore(
    const std::vector<WhisperStreamWord>& words, std::size_t agreed, const std::vector<WhisperStreamWord>& earlier) {
    if (agreed < skippedFollowing) return std::nullopt;
    // The two placed the words they agree on over audio where the earlier
    // decode heard the skipped ones.
    return firstFollowedBy(words, agreed, earlier, earlier.size(), [&](std::size_t skipped, std::size_t alike) {
        return skipped >= skippedWords && alike >= skippedFollowing &&
               earlier[skipped].start - words.front().start >= skippedSeconds;
    });
}

WhisperAgreementStep WhisperAgreement::agree(const std::vector<WhisperStreamWord>& hypothesis) {
    std::vector<WhisperStreamWord> words = heard(hypothesis, false);
    const std::vector<WhisperStreamWord> before = unsettled(previous_);
    // A decode that heard no new word says nothing about the volatile ones:
    // they stay, compared with the next decode.
    if (words.empty() && !before.empty()) {
        WhisperAgreementStep step;
        step.committedBefore = committed_;
        step.committed = committed_;
        step.volatiles = before;
        return step;
    }
    const std::size_t agreed = agreedCount(words, before);
    // Two decodes in a row that agree on words the decode before them heard
    // after a few more, placed later (the model skipped those at the window's
    // start twice, and put what followed over their audio): that decode's
    // words settle, up to the end of those agreed on.
    std::vector<WhisperStreamWord> earlier = withoutReheard(unsettled(earlier_));
    if (const auto skipped = skippedBefore(words, agreed, earlier))
        return settle(std::move(earlier), skipped->first + skipped->second);
    return settle(std::move(words), agreed);
}

std::size_t WhisperAgreement::lostAtStart(const std::vector<WhisperStreamWord>& words,
                                          const std::vector<WhisperStreamWord>& before) {
    const std::size_t needed = std::min(lostFollowing, std::max<std::size_t>(2, words.size()));
    const auto lost = firstFollowedBy(words, words.size(), before, lostWords,
                                      [&](std::size_t, std::size_t alike) { return alike >= needed; });
    return lost ? lost->first : 0;
}

WhisperAgreementStep WhisperAgreement::finish(const std::vector<WhisperStreamWord>& hypothesis, double audioEnd) {
    std::vector<WhisperStreamWord> words = heard(hypothesis, true);
    // The words the decode before began with, where the last one goes on as
    // it did after them: no decode follows to hear them again.
    const std::vector<WhisperStreamWord> before = unsettled(previous_);
    if (const std::size_t lost = lostAtStart(words, before); lost > 0) {
        std::vector<WhisperStreamWord> kept(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(lost));
        for (WhisperStreamWord& word : words) {
            word.start = std::max(word.start, kept.back().end);
            word.end = std::max(word.end, word.start);
            kept.push_back(std::move(word));
        }
        words = std::move(kept);
    }
    // Words squeezed into no time that had no audio to be heard in stand
    // only where the decode before heard them (it may have heard them after
    // the same two words though it began otherwise: a word of the sentence
    // heard otherwise): those at the end of the audio after a word that
    // reaches it, and those where the decode's last placed word ended with
    // audio after them that no word was placed in (the model writing on over
    // the silence after the last words).
    std::size_t unheard = words.size();
    if (const std::size_t placed = std::max<std::size_t>(1, squeezedFrom(words, audioEnd - audioEndSeconds));
        placed < words.size() && words[placed - 1].end >= audioEnd - audioEndSeconds)
        unheard = placed;
    else if (!words.empty() && words.back().end < audioEnd - silentEndSeconds)
        unheard = std::max<std::size_t>(1, squeezedFrom(words, words.back().end));
    if (unheard < words.size())
        words.resize(std::max({unheard, agreedCount(words, before), unheard + heardAfterTheSame(words, unheard, before)}));
    // A last decode that heard nothing new leaves the words the decode before
    // heard after the final ones as they were heard: no later decode settles
    // them.
    if (words.empty()) words = before;
    const std::size_t count = words.size();
    return settle(std::move(words), count);
}

WhisperAgreementStep WhisperAgreement::skipTo(double time) {
    // The audio before `time` is settled together with every word heard in
    // it, so a word that runs past `time` is kept whole rather than lost
    // with the audio under its start.
    std::vector<WhisperStreamWord> words = unsettled(previous_);
    // The words a decode squeezed into no time at its very end were never
    // placed in the audio (the model went on writing past what it heard):
    // they are not settled as heard, and the settled audio ends where they
    // were put at the latest, so that the next decode may hear words there.
    const std::size_t placed = words.empty() ? 0 : squeezedFrom(words, words.back().end);
    const double until = placed < words.size() ? std::min(time, words[placed].start) : time;
    std::size_t starting = 0;
    while (starting < placed && words[starting].start < time) ++starting;
    WhisperAgreementStep step = settle(std::move(words), starting);
    committed_ = std::max(committed_, until);
    step.committed = committed_;
    std::erase_if(previous_, [&](const WhisperStreamWord& word) { return !(word.end > committed_); });
    step.volatiles = previous_;
    return step;
}

}  // namespace auren
