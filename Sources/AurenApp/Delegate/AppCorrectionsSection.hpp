#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "AurenCore/Env/SystemEnv.hpp"

class QWidget;

namespace auren {

class AppWordList;
class AurenAppDelegate;
class CorrectionsPaneView;
struct AppHooks;
struct AppParts;
struct DictationRecord;

// The delegate's side of the Learn Corrections section and the word list:
// the app's one writer of words.json (`AppWordList`) over the delegate's
// fields, reached by the launch, the folder watcher and a dictation's start
// through their hooks; the section's pane with the app's corrections behind
// its actions and the word list table at its bottom; a dictation of the
// history opened in it. Made with the hooks that own it before the
// delegate, bound to it after. Main thread only.
class AppCorrectionsSection : public std::enable_shared_from_this<AppCorrectionsSection> {
public:
    // Makes the side over the parts the delegate is about to be made with,
    // and points the word list's hooks and the Corrections section's maker
    // at it.
    static std::shared_ptr<AppCorrectionsSection> install(AppHooks& hooks, const AppParts& parts);
    static std::shared_ptr<AppCorrectionsSection> install(AppHooks& hooks, const std::filesystem::path& supportFolder,
                                                          const SystemEnv& env);
    void bind(const std::shared_ptr<AurenAppDelegate>& app) const { *app_ = app; }

    // The word list writer the table, the review window and a starting
    // meeting change and read the list through.
    const std::shared_ptr<AppWordList>& wordList() const noexcept { return wordList_; }
    // The section's pane (the caller owns it), filled with the last
    // dictation; null before the delegate is bound.
    QWidget* makePane();
    // Shows the main window on the section with `record` in the box.
    void correct(const DictationRecord& record);

private:
    struct Private {};

public:
    AppCorrectionsSection(Private, std::shared_ptr<std::weak_ptr<AurenAppDelegate>> app,
                          std::shared_ptr<AppWordList> wordList);

private:
    std::shared_ptr<std::weak_ptr<AurenAppDelegate>> app_;
    std::shared_ptr<AppWordList> wordList_;
    // What the app's corrections fill the pane through.
    std::shared_ptr<CorrectionsPaneView> link_;
};

}  // namespace auren
