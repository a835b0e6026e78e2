/*
 * Connects the word list and the Corrections pane to the app's hooks before the delegate exists.
 * The closures that need the delegate share one heap-held weak pointer to it, empty until bind
 * fills it; without a delegate they do nothing or answer with an empty value. The pane is built on
 * demand by the section maker and filled through a link that tolerates its deletion.
 */
#include "AurenApp/Delegate/AppCorrectionsSection.hpp"

#include <QPointer>

#include "AurenAppModel/Corrections/AppCorrections.hpp"
#include "AurenApp/Corrections/AppWordList.hpp"
#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/MainWindow/Corrections/CorrectionsPane.hpp"
#include "AurenApp/MainWindow/Corrections/WordListView.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"

namespace auren {

namespace {

// The section's pane as the app's corrections fill it, while it lives.
class CorrectionsPaneLink final : public CorrectionsPaneView {
public:
    // The QPointer turns null when Qt deletes the pane, so a fill that arrives later is dropped by
    // the tests below.
    explicit CorrectionsPaneLink(CorrectionsPane* pane) : pane_(pane) {}
    void showDictation(const CorrectionsPaneFill& fill) override {
        if (pane_) pane_->showDictation(fill.text, fill.baseline, fill.dictation, fill.heading, fill.entries);
    }
    void showEntries(const std::vector<Correction>& entries) override {
        if (pane_) pane_->update(entries);
    }

private:
    QPointer<CorrectionsPane> pane_;
};

// Null while there is no main window. The dynamic_cast also gives null when the section holds no
// widget or one of another type, so callers need a single test.
CorrectionsPane* sectionCorrectionsPane(const AurenAppDelegate& app) {
    MainWindowController* window = app.mainWindow();
    if (window == nullptr) return nullptr;
    return dynamic_cast<CorrectionsPane*>(window->existingController(MainSection::corrections));
}

}  // namespace

// The constructor is public because std::make_shared has to reach it; the private tag type marks
// it as meant for install.
AppCorrectionsSection::AppCorrectionsSection(Private, std::shared_ptr<std::weak_ptr<AurenAppDelegate>> app,
                                             std::shared_ptr<AppWordList> wordList)
    : app_(std::move(app)), wordList_(std::move(wordList)) {}

std::shared_ptr<AppCorrectionsSection> AppCorrectionsSection::install(AppHooks& hooks, const AppParts& parts) {
    return install(hooks, parts.supportFolder, parts.env.get());
}

std::shared_ptr<AppCorrectionsSection> AppCorrectionsSection::install(AppHooks& hooks,
                                                                      const std::filesystem::path& supportFolder,
                                                                      const SystemEnv& env) {
    // The closures copy the outer shared pointer, so a later bind reaches them all. Copying the
    // weak pointer itself would leave each closure with the empty value it has now.
    auto app = std::make_shared<std::weak_ptr<AurenAppDelegate>>();
    std::shared_ptr<AppWordList> wordList = AppWordList::make(AppWordListContext{
        .file = supportFolder / WordListStore::fileName,
        .speakers = supportFolder / "Speakers",
        .env = env,
        .adopt =
            [app](const WordList& list, const std::optional<WordListStore::Stamp>& stamp,
                  const std::optional<std::string>& problem) {
                const std::shared_ptr<AurenAppDelegate> self = app->lock();
                if (!self) return;
                self->wordList = list;
                self->wordListStamp = stamp;
                self->wordListProblem = problem;
            },
        .vocabularyChanged =
            [app] {
                if (const std::shared_ptr<AurenAppDelegate> self = app->lock()) self->updateDictationVocabulary();
            },
        .table = [app]() -> WordListView* {
            // Looked up on each call, since the pane can be made long after the word list, or not
            // at all.
            const std::shared_ptr<AurenAppDelegate> self = app->lock();
            CorrectionsPane* pane = self ? sectionCorrectionsPane(*self) : nullptr;
            return pane != nullptr ? pane->wordListView() : nullptr;
        },
        .corrections =
            [app] {
                const std::shared_ptr<AurenAppDelegate> self = app->lock();
                return self ? self->corrections : CorrectionList();
            },
        .names = {},
        .read = {},
    });
    auto side = std::make_shared<AppCorrectionsSection>(Private{}, app, wordList);
    hooks.words.load = [wordList] { wordList->load(); };
    hooks.words.refresh = [wordList] { wordList->refresh(); };
    hooks.words.addReviewTerm = [wordList](const std::string& term, const std::optional<std::string>& heardAs) {
        return wordList->addReviewTerm(term, heardAs);
    };
    hooks.words.heardAs = [wordList](const std::string& term) { return wordList->heardAs(term); };
    hooks.words.meetingVocabulary = [wordList](const std::vector<std::string>& languages) {
        return wordList->meetingVocabulary(languages);
    };
    // Held weakly, so this hook does not prolong the section's life; the maker below holds it
    // strongly.
    hooks.words.correct = [weakSide = std::weak_ptr<AppCorrectionsSection>(side)](const DictationRecord& record) {
        if (const std::shared_ptr<AppCorrectionsSection> self = weakSide.lock()) self->correct(record);
    };
    // The maker installed before is moved into the closure and still answers for the other
    // sections, and for Corrections when makePane gives null. With no earlier maker the answer is
    // null, and AppMainWindow::makeSection shows a placeholder.
    hooks.settings.makeSectionPane = [side, earlier = std::move(hooks.settings.makeSectionPane)](
                                         MainSection section) -> QWidget* {
        if (section == MainSection::corrections) {
            if (QWidget* pane = side->makePane()) return pane;
        }
        return earlier ? earlier(section) : nullptr;
    };
    return side;
}

// Pane and actions need each other: the actions are made over a link, and the link needs the pane.
// So the pane starts with empty actions and gets the real ones afterwards. The early return comes
// before any widget is made.
QWidget* AppCorrectionsSection::makePane() {
    const std::shared_ptr<AurenAppDelegate> self = app_->lock();
    if (!self || !self->learning) return nullptr;
    const std::weak_ptr<AppWordList> weakList = wordList_;
    // 1. The word list table, filled.
    WordListView* table = wordList_->makeWordListView();
    // 2. The pane over the app's corrections.
    auto* pane = new CorrectionsPane(CorrectionsPane::Actions{}, table);
    auto link = std::make_shared<CorrectionsPaneLink>(pane);
    const CorrectionsPaneActions actions = self->learning->paneActions(link);
    pane->setActions(CorrectionsPane::Actions{
        .learn = [learn = actions.learn](const std::string& edited, const std::string& baseline,
                                         const std::optional<UUID>& dictation)
            -> std::optional<CorrectionsPane::LearnResult> {
            // Moves the model's result into the pane's own type; an empty result is passed on as
            // empty.
            std::optional<CorrectionsLearnResult> result = learn(edited, baseline, dictation);
            if (!result) return std::nullopt;
            return CorrectionsPane::LearnResult{std::move(result->learned), std::move(result->declined),
                                                std::move(result->edit)};
        },
        .add = actions.add,
        .remove = actions.remove,
        .replace = actions.replace,
        .show =
            [weakList] {
                if (const std::shared_ptr<AppWordList> list = weakList.lock()) list->refresh();
            },
    });
    // Kept for correct. Making another pane replaces the link, so a dictation opened later goes to
    // the newest pane.
    link_ = link;
    // 3. Last Dictation, and the last dictation in the box.
    pane->setLoadLast(actions.loadLast);
    self->learning->loadLastDictation(*link);
    return pane;
}

// The section is shown before link_ is tested, because link_ stays null until makePane has run. If
// there is still no link or no learning, the window is shown and the box is left as it is.
void AppCorrectionsSection::correct(const DictationRecord& record) {
    const std::shared_ptr<AurenAppDelegate> self = app_->lock();
    if (!self) return;
    self->mainWindowController().show(MainSection::corrections, true);
    self->updateSettings();
    if (link_ && self->learning) link_->showDictation(self->learning->dictation(record));
}

}  // namespace auren
