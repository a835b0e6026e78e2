/*
 * Builds the instructions and prompts for three kinds of request: notes on a part, condensing
 * notes, and the final summary. Instructions name the language to write in and end with the data
 * rule, while the transcript, notes and names go into the prompt between fence marks. The
 * functions only assemble text and do not check its size; the caller deals with a prompt that is
 * too long.
 */
#include <algorithm>
#include <cmath>

#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/Language/LanguageDisplayName.hpp"
#include "AurenCore/Text/UnicodeRegex.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarizer.hpp"

// The texts every summary request sends: the fence around meeting data, the
// instructions of each kind of request and its prompt.

namespace auren {

namespace {

// An angle bracket that another follows (the space goes after it).
const UnicodeRegex& summaryBracketRunPattern() {
    // The lookahead does not consume the second bracket, so it can match in its turn: ">>>"
    // becomes "> > >" in one pass.
    static const UnicodeRegex pattern("([<>])(?=[<>])");
    return pattern;
}

// Lines joined with single line breaks, the data rule last.
std::string summaryInstructionLines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const std::string_view line : lines) {
        text += line;
        text += '\n';
    }
    text += MeetingSummarizer::dataRule;
    return text;
}

}  // namespace

// Puts a space between adjacent angle brackets in the text, so "a<<b" becomes "a< <b" and the
// three-bracket marks appear only where the fence itself writes them. The line breaks keep a
// bracket at either end of the text from touching a mark.
std::string MeetingSummarizer::fenced(std::string_view text) {
    std::string fence = "<<<\n";
    // Text without brackets needs no change and skips the regular expression.
    if (text.find_first_of("<>") == std::string_view::npos) {
        fence += text;
    } else {
        fence += summaryBracketRunPattern().replacingMatches(text, "$1 ");
    }
    fence += "\n>>>";
    return fence;
}

std::string MeetingSummarizer::languageName(std::string_view language) {
    // The display name gives back the code it cannot name.
    return languageDisplayName(DictationLanguage::identifier(DictationLanguage::languageCode(language)));
}

std::string MeetingSummarizer::notesInstructions(std::string_view language) {
    const std::string first = "You take notes on one part of a meeting. Write 2 to 5 short notes in " +
                              languageName(language) +
                              ", one sentence each: the topics discussed, what was decided, and tasks someone "
                              "agreed to do, with the person's name when the transcript gives it.";
    return summaryInstructionLines({first});
}

std::string MeetingSummarizer::condenseInstructions(std::string_view language) {
    const std::string first =
        "You combine notes taken on consecutive parts of a meeting into 3 to 6 short notes in " +
        languageName(language) + ", one sentence each, keeping the main topics, decisions and tasks with their people.";
    return summaryInstructionLines({first});
}

// Only the opening sentence depends on fromNotes. The same value must go to summaryPrompt, or the
// instructions and the prompt would describe different sources.
std::string MeetingSummarizer::summaryInstructions(std::string_view language, bool fromNotes) {
    const std::string first = std::string("You write the title and summary of a meeting from ") +
                              (fromNotes ? "notes taken on its parts, in order" : "its transcript") +
                              ". Write in " + languageName(language) + ".";
    return summaryInstructionLines({
        first,
        "- title: at most 8 words naming what was discussed specifically (topics, projects, decisions). No "
        "date, no time, and do not begin with \"Meeting\".",
        "- summary: one or two short sentences, at most 40 words in all, naming the main topics and what was "
        "decided. Be concrete; never use vague phrases such as \"various topics\" or \"key outcomes\".",
        "- keyPoints: up to 5 main facts, topics or decisions (not tasks), one short sentence each.",
        "- actionItems: up to 5 tasks someone agreed to do, starting with the person when known; an empty list "
        "when there are none.",
        "- refused: true only if you could not summarize this text at all.",
    });
}

// The index counts from 0 and is shown from 1, so index 0 of 3 reads "Part 1 of 3". When partNotes
// halves a part, both halves carry the same numbers.
std::string MeetingSummarizer::notesPrompt(const Part& part, std::size_t index, std::size_t of) {
    std::string transcript;
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (i > 0) transcript += '\n';
        transcript += part[i].speaker;
        transcript += ": ";
        transcript += part[i].text;
    }
    return "Part " + std::to_string(index + 1) + " of " + std::to_string(of) + " of the meeting.\n" +
           "Transcript (speaker: words):\n" + fenced(transcript);
}

std::string MeetingSummarizer::condensePrompt(const NoteLists& batch) {
    return "Notes on consecutive parts of the meeting, in order:\n" + fenced(notesText(batch));
}

// The body must arrive fenced, since it is appended as it is; the names are fenced here. Length
// and names are left out when there is nothing to tell.
std::string MeetingSummarizer::summaryPrompt(std::string_view body, bool fromNotes, double durationSeconds,
                                             const std::vector<std::string>& people) {
    std::string prompt;
    // NaN and infinity are turned away first, because converting NaN to an integer is undefined.
    // Below a minute no length is given; 150 seconds are 2.5 minutes and read as 3.
    if (std::isfinite(durationSeconds) && durationSeconds >= 60) {
        // Rounded halves away from zero; seven days at most (10080).
        const double minutes = std::round(std::min(durationSeconds, promptLengthLimitSeconds) / 60);
        prompt += "Length: " + std::to_string(static_cast<std::int64_t>(minutes)) + " minutes.\n";
    }
    if (!people.empty()) {
        std::string names;
        // Names past the limit are left out of the prompt, and those first in the list are kept.
        const std::size_t shown = std::min(people.size(), promptPeopleLimit);
        for (std::size_t i = 0; i < shown; ++i) {
            if (i > 0) names += '\n';
            names += people[i];
        }
        prompt += "People named, one per line:\n" + fenced(names) + "\n";
    }
    prompt += fromNotes ? "Notes on the meeting's parts, in order:" : "Transcript (speaker: words):";
    prompt += '\n';
    prompt += body;
    return prompt;
}

}  // namespace auren
