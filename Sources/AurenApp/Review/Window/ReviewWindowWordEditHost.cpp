/*
 * Lets the word edit coordinator ask about and act on the review window without keeping it alive.
 * Each method first locks the weak window pointer and touches the shared state only if that
 * succeeds, because the state is a plain reference to fields the window owns. The local pointer
 * then holds the window until the method ends. An edit still being typed leaves the field through
 * takeOpenWordEdit, and can then go to saveTypedEdit or back into a field through reopenWordEdit.
 */
#include "AurenApp/Review/Window/ReviewWindowWordEditHost.hpp"

#include <vector>

#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/Window/ReviewClosing.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenApp/Review/Window/ReviewWindowShared.hpp"
#include "AurenApp/Review/Window/ReviewWordCommands.hpp"

namespace auren {

// Tests only that a close task is stored, not whether it is still running.
bool ReviewWindowWordEditHost::closing() const {
    const auto window = window_.lock();
    return window && shared_.closeTask.has_value();
}

bool ReviewWindowWordEditHost::holdsJoins() const {
    const auto window = window_.lock();
    return window && !shared_.paragraphBreaks.joins().empty();
}

// Empties the open word field into a value. With no field open it returns nothing and changes
// nothing; otherwise the field is closed, and the returned edit is what carries the typed text on.
std::optional<TypedWordEdit> ReviewWindowWordEditHost::takeOpenWordEdit() {
    const auto window = window_.lock();
    if (!window || !shared_.turnList) return std::nullopt;
    TurnWordEditor& editor = shared_.turnList->wordEditor();
    // The target and the typed text are copied out before close(), which ends the edit they belong
    // to.
    const std::optional<WordEditTarget> target = editor.wordEdit();
    if (!target) return std::nullopt;
    std::string typed = editor.typed();
    editor.close();
    return openFieldEdit(target->words, target->shown, std::move(typed), target->seen);
}

void ReviewWindowWordEditHost::closeWindow() {
    if (const auto window = window_.lock()) window->closer().closeWindow();
}

void ReviewWindowWordEditHost::refresh() {
    if (const auto window = window_.lock()) window->refresh();
}

void ReviewWindowWordEditHost::refreshFooter() {
    if (const auto window = window_.lock()) window->refreshFooter();
}

void ReviewWindowWordEditHost::refreshToolbar() {
    if (const auto window = window_.lock()) window->refreshToolbar();
}

// The edit and the callback are taken by value since the coroutine can outlive its caller's
// arguments. The window pointer stays in the coroutine's frame, so the window lives until the save
// has finished.
Task<void> ReviewWindowWordEditHost::saveTypedEdit(TypedWordEdit edit, ReviewWordEditWait::Committed committed) {
    const auto window = window_.lock();
    if (!window) co_return;
    const std::shared_ptr<ReviewSession> review = window->review();
    // The two lists run in step: shown[i] is the text that refs[i] displayed when the edit was
    // made, passed as what the save expects to find.
    std::vector<WordRef> refs;
    std::vector<std::string> shown;
    for (const ReviewWord& word : edit.words) {
        refs.push_back(word.ref);
        shown.push_back(word.shown);
    }
    Task<std::optional<ReviewWordEdit>> saved = review->wordEdits().editWords(
        ReviewWordEdits::WordEditAsk{.words = std::move(refs),
                                     .text = edit.text,
                                     .seen = edit.seen,
                                     .whileUnread = true,
                                     .expecting = std::move(shown)},
        std::move(committed));
    // The resulting edit is discarded, so no word list term is offered for it, unlike a save
    // through ReviewWordCommands::editWords.
    co_await std::move(saved);
}

void ReviewWindowWordEditHost::dropJoins() {
    if (const auto window = window_.lock()) window->dropJoins();
}

// Only stores the text, or clears it when given nothing; the footer is redrawn by a separate call
// to refreshFooter. The same holds for setNotice.
void ReviewWindowWordEditHost::setProblem(std::optional<std::string> problem) {
    if (const auto window = window_.lock()) shared_.problem = std::move(problem);
}

void ReviewWindowWordEditHost::setNotice(std::optional<std::string> notice) {
    if (const auto window = window_.lock()) shared_.notice = std::move(notice);
}

void ReviewWindowWordEditHost::closeRefused() {
    const auto window = window_.lock();
    if (window && window->surface().onCloseRefused) window->surface().onCloseRefused();
}

bool ReviewWindowWordEditHost::editingWords() const {
    const auto window = window_.lock();
    return window && shared_.turnList && shared_.turnList->editingWords();
}

void ReviewWindowWordEditHost::startEditingWords() {
    const auto window = window_.lock();
    if (!window || !shared_.turnList) return;
    // setEditMode updates the list, edit button and banner but not the rest of the toolbar, hence
    // the refresh after it.
    window->wordCommands().setEditMode(true);
    window->refreshToolbar();
}

// The edit goes back with the revision it was typed against, not the current one. False means that
// no field was opened, so the caller still holds the only copy of the text.
bool ReviewWindowWordEditHost::reopenWordEdit(const TypedWordEdit& edit, const std::string& message) {
    const auto window = window_.lock();
    if (!window || !shared_.turnList) return false;
    return shared_.turnList->wordEditor().reopen(TurnWordEditor::Reopening{
        .words = edit.words, .typed = edit.text, .message = message, .seen = edit.seen});
}

}  // namespace auren
