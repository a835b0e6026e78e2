#pragma once

// What a stored meeting summary must not do, for the suites that summarise
// meetings on real models: a title and summary outside the cleaning's
// limits, in another language than the meeting's, copying the instructions,
// or naming a person the meeting and the instructions never name; and what
// the cleaning does not judge, shown as a note: a title that is only a
// speaker's name, a summary that copies the meeting's words.

#include <cctype>
#include <cstddef>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AurenCLI/Commands/Summary/OnDeviceSummarySchema.hpp"
#include "AurenDictation/OnDevice/DominantLanguage.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryRecord.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarizer.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummaryDraft.hpp"

namespace auren::testsupport::StoredSummaryChecks {

inline std::size_t characters(const std::string& text) {
    std::size_t count = 0;
    for (const unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

inline std::size_t wordCount(const std::string& text) {
    std::istringstream in(text);
    std::size_t count = 0;
    for (std::string word; in >> word;) ++count;
    return count;
}

// The lower-cased words of a text (ASCII letters lower-cased, any byte of a
// multi-byte character kept as a letter), split at everything else; each
// with whether it stood first in its sentence.
struct Word {
    std::string lower;
    bool capitalised = false;
    bool sentenceStart = false;
};

inline std::vector<Word> wordsOf(const std::string& text) {
    std::vector<Word> words;
    Word current;
    bool atStart = true;
    for (const unsigned char c : text + " ") {
        const bool letter = std::isalnum(c) || c >= 0x80;
        if (letter) {
            if (current.lower.empty()) {
                current.capitalised = std::isupper(c);
                current.sentenceStart = atStart;
            }
            current.lower += static_cast<char>(std::tolower(c));
            continue;
        }
        if (!current.lower.empty()) {
            words.push_back(current);
            current = Word{};
            atStart = false;
        }
        if (c == '.' || c == '!' || c == '?' || c == ':') atStart = true;
    }
    return words;
}

// The capitalised words of `text` that the meeting and the instructions
// never say, other than a sentence's (or the title's) first word: names the
// model made up.
inline std::vector<std::string> unknownNames(const std::string& text, const std::set<std::string>& known) {
    std::vector<std::string> unknown;
    for (const Word& word : wordsOf(text)) {
        if (word.capitalised && !word.sentenceStart && !known.contains(word.lower)) unknown.push_back(word.lower);
    }
    return unknown;
}

inline std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) all += (all.empty() ? "" : "; ") + text;
    return all;
}

// The words the model may write as names: the user's ("ann") and the
// system track's voice ("others"), "someone", every word of `spoken` (what
// the prompt held of the meeting) and of `told` (the instructions).
inline std::set<std::string> knownWords(const std::vector<std::string>& spoken, const std::string& told) {
    std::set<std::string> known{"ann", "others", "someone"};
    for (const std::string& text : spoken) {
        for (const Word& word : wordsOf(text)) known.insert(word.lower);
    }
    for (const Word& word : wordsOf(told)) known.insert(word.lower);
    return known;
}

// What the stored summary breaks, or nothing: `language` as CLD2 names the
// meeting's, `known` from knownWords, `told` the instructions.
inline std::vector<std::string> faultsOf(const MeetingSummaryRecord& stored, const std::string& language,
                                         const std::set<std::string>& known, const std::string& told) {
    std::vector<std::string> faults;
    if (stored.title.empty()) faults.push_back("empty title");
    if (stored.summary.empty()) faults.push_back("empty summary");
    if (wordCount(stored.title) > MeetingSummaryDraft::maximumTitleWords) faults.push_back("title over 8 words");
    if (characters(stored.title) > MeetingSummaryDraft::maximumTitleCharacters) {
        faults.push_back("title over 60 characters");
    }
    if (characters(stored.summary) > MeetingSummaryDraft::maximumSummaryCharacters + 1) {
        faults.push_back("summary over 321 characters");
    }
    if (MeetingSummarizer::sentences(stored.summary).size() > 2) faults.push_back("summary over two sentences");
    const std::optional<std::string> read = DominantLanguage::of(stored.title + ". " + stored.summary);
    if (read && *read != language) faults.push_back("written in " + *read);
    if (OnDeviceSummarySchema::echoes(stored.title, told)) faults.push_back("title echoes the instructions");
    if (OnDeviceSummarySchema::echoes(stored.summary, told)) faults.push_back("summary echoes the instructions");
    // A title may be written in title case: a word of it that the rest of
    // the answer writes in lower case is no name. Each key point and action
    // item is read on its own: its first word begins it as a sentence does.
    std::set<std::string> knownInTitle = known;
    std::vector<std::string> invented;
    std::vector<std::string> texts{stored.summary};
    texts.insert(texts.end(), stored.points.begin(), stored.points.end());
    texts.insert(texts.end(), stored.actions.begin(), stored.actions.end());
    for (const std::string& text : texts) {
        const std::vector<std::string> more = unknownNames(text, known);
        invented.insert(invented.end(), more.begin(), more.end());
        for (const Word& word : wordsOf(text)) {
            if (!word.capitalised) knownInTitle.insert(word.lower);
        }
    }
    // A title in title case (every word of four letters or more capitalised,
    // "Decision on New Office Location") says nothing by its case.
    const std::vector<Word> titleWords = wordsOf(stored.title);
    std::size_t longWords = 0;
    std::size_t longCapitalised = 0;
    for (const Word& word : titleWords) {
        if (word.lower.size() < 4) continue;
        ++longWords;
        longCapitalised += word.capitalised ? 1 : 0;
    }
    const bool titleCase = longWords >= 2 && longCapitalised == longWords;
    const std::vector<std::string> inTitle =
        titleCase ? std::vector<std::string>{} : unknownNames(stored.title, knownInTitle);
    invented.insert(invented.end(), inTitle.begin(), inTitle.end());
    for (const std::string& name : invented) faults.push_back("names \"" + name + "\"");
    return faults;
}

// The words of a text joined by single spaces.
inline std::string wordText(const std::string& text) {
    std::string all;
    for (const Word& word : wordsOf(text)) all += (all.empty() ? "" : " ") + word.lower;
    return all;
}

// What the stored answer does that the cleaning does not judge: a title
// that is only the name of someone who speaks (`speakers`, lower case), a
// summary that copies the meeting's words (`spoken`).
inline std::vector<std::string> remarksOn(const MeetingSummaryRecord& stored, const std::vector<std::string>& spoken,
                                          const std::set<std::string>& speakers = {"ann", "others"}) {
    std::vector<std::string> remarks;
    std::string all;
    for (const std::string& text : spoken) all += " " + wordText(text);
    const std::vector<Word> title = wordsOf(stored.title);
    bool onlySpeakers = !title.empty();
    for (const Word& word : title) onlySpeakers = onlySpeakers && speakers.contains(word.lower);
    if (onlySpeakers) remarks.push_back("title is only a speaker's name");
    const std::string summary = wordText(stored.summary);
    if (!summary.empty() && all.find(summary) != std::string::npos) {
        remarks.push_back("summary copies the meeting's words");
    }
    return remarks;
}

// How many of the stored texts (the title, each sentence of the summary,
// each key point and action item) copy the meeting (`spoken`): a text of at
// least 4 words whose runs of 3 consecutive words all stand in the
// meeting's lines, read as words (case and punctuation aside), of `texts`.
struct Copies {
    std::size_t copied = 0;
    std::size_t texts = 0;
    std::vector<std::string> which;
};

inline Copies copiesOf(const MeetingSummaryRecord& stored, const std::vector<std::string>& spoken) {
    std::set<std::string> runs;
    for (const std::string& text : spoken) {
        const std::vector<Word> words = wordsOf(text);
        for (std::size_t i = 0; i + 2 < words.size(); ++i) {
            runs.insert(words[i].lower + " " + words[i + 1].lower + " " + words[i + 2].lower);
        }
    }
    std::vector<std::string> texts{stored.title};
    for (const std::string& sentence : MeetingSummarizer::sentences(stored.summary)) texts.push_back(sentence);
    texts.insert(texts.end(), stored.points.begin(), stored.points.end());
    texts.insert(texts.end(), stored.actions.begin(), stored.actions.end());
    Copies copies;
    for (const std::string& text : texts) {
        ++copies.texts;
        const std::vector<Word> words = wordsOf(text);
        if (words.size() < 4) continue;
        bool all = true;
        for (std::size_t i = 0; all && i + 2 < words.size(); ++i) {
            all = runs.contains(words[i].lower + " " + words[i + 1].lower + " " + words[i + 2].lower);
        }
        if (!all) continue;
        ++copies.copied;
        copies.which.push_back(text);
    }
    return copies;
}

}  // namespace auren::testsupport::StoredSummaryChecks
