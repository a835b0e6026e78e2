#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace auren {

struct DictationRecord;

// What the launch, the review window, a starting meeting and the History
// section reach of the app's word list and its Corrections section (made
// with the section's side, `AppCorrectionsSection`). Each is empty until
// that side is installed; the launch's read and refresh then fall back to
// the delegate's own.
struct WordListHooks {
    // Launch steps 6 and 11, the folder watcher and a dictation's start:
    // words.json read, and read again and pushed when it changed.
    std::function<void()> load;
    std::function<void()> refresh;
    // The review's term with the word it was heard as: the message to show.
    std::function<std::string(const std::string& term, const std::optional<std::string>& heardAs)> addReviewTerm;
    // A term's often-heard-as words after a refresh; none when not listed.
    std::function<std::optional<std::vector<std::string>>(const std::string& term)> heardAs;
    // At most 100 strings for a meeting in these languages.
    std::function<std::vector<std::string>(const std::vector<std::string>& languages)> meetingVocabulary;
    // History's Correct…: the main window on the section with the dictation.
    std::function<void(const DictationRecord& record)> correct;
};

}  // namespace auren
