#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewRevision.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEditWait.hpp"

namespace auren {

// A typed word edit: the words, the text as typed, what it was typed against.
struct TypedWordEdit {
    std::vector<ReviewWord> words;
    std::string text;
    ReviewRevision seen;
    bool operator==(const TypedWordEdit&) const = default;
};

// What the word edit coordinator reaches of its review window.
class ReviewWordEditHost {
public:
    virtual ~ReviewWordEditHost() = default;

    // Closing has begun.
    virtual bool closing() const = 0;
    // The user's pending joins of rows hold any.
    virtual bool holdsJoins() const = 0;

    // The open field's edit, the field closed; none when nothing is open or
    // its text, cleaned, is the shown text.
    virtual std::optional<TypedWordEdit> takeOpenWordEdit() = 0;
    // Closes the review.
    virtual void closeWindow() = 0;
    // Redraws the whole window, the footer, the toolbar.
    virtual void refresh() = 0;
    virtual void refreshFooter() = 0;
    virtual void refreshToolbar() = 0;
    // Saves a typed edit, telling `committed` once it is in the transcript;
    // the session's error passes on.
    virtual Task<void> saveTypedEdit(TypedWordEdit edit, ReviewWordEditWait::Committed committed) = 0;
    virtual void dropJoins() = 0;
    virtual void setProblem(std::optional<std::string> problem) = 0;
    virtual void setNotice(std::optional<std::string> notice) = 0;
    // Tells an embedding view that a close was refused.
    virtual void closeRefused() = 0;
    // The turn list's word-editing mode, turned on with its display changes.
    virtual bool editingWords() const = 0;
    virtual void startEditingWords() = 0;
    // Reopens the field over the words with the typed text and the message;
    // false when it could not.
    virtual bool reopenWordEdit(const TypedWordEdit& edit, const std::string& message) = 0;
};

}  // namespace auren
