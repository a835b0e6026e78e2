/*
 * Puts a history pane in a real window with a fixed clock and a scripted owner, so that a test can
 * drive it like a user and read back what it asked for. A test fills `records` and calls `push` to
 * hand them to the pane; the pane's actions land in `owner`, which logs them and gives the answers
 * the test has set. A removal goes full circle: the owner logs it and calls `onRemove`, which
 * erases the record and pushes the rest again.
 */
#pragma once

#include <filesystem>
#include <functional>
#include <unordered_map>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/History/HistoryPane.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "MainWindow/History/HistoryFixtures.hpp"
#include "Support/StorageTestSupport.hpp"
#include "TestApplication.hpp"

namespace auren::apptests {

// "Now" of the pane's tests: noon UTC, 5 March 2026.
inline Date historyNow() { return historyDate(2026, 3, 5, 12, 0); }

// Everything the pane's actions were given; the owner's side of a test.
struct HistoryOwner {
    // Logged before the result is returned, so a copy that fails through `clipboardWorks` is in
    // here too.
    std::vector<std::string> copies;
    bool clipboardWorks = true;
    std::vector<UUID> removed;
    int clears = 0;
    int turnOns = 0;
    std::vector<std::pair<UUID, DictationRerunReport>> updates;
    // The completion callback is kept, not called: a rerun stays in progress until the test calls
    // `second` with a report or an error sentence.
    std::vector<std::pair<UUID, std::function<void(HistoryPane::RerunOutcome)>>> reruns;
    // A record whose id is absent has no audio as far as the pane is told. Paths are handed over
    // without a look at the disk.
    std::unordered_map<UUID, std::filesystem::path> audio;
    // Set to keep the pane's records as a history service would.
    std::function<void(const UUID&)> onRemove;

    // The callbacks hold `this`, so the owner must stay at its address while the pane may call
    // them. They read its fields at call time, which lets a test change `clipboardWorks`, `audio`
    // or `onRemove` after the pane is built.
    HistoryPane::Actions actions() {
        return HistoryPane::Actions{
            .copy =
                [this](const std::string& text) {
                    copies.push_back(text);
                    return clipboardWorks;
                },
            .correct = [](const DictationRecord&) {},
            .tidy = [](const DictationRecord&) {},
            .remove =
                [this](const DictationRecord& record) {
                    removed.push_back(record.id);
                    if (onRemove) onRemove(record.id);
                },
            .clear = [this] { ++clears; },
            .audioURL = [this](const DictationRecord& record) -> std::optional<std::filesystem::path> {
                const auto found = audio.find(record.id);
                if (found == audio.end()) return std::nullopt;
                return found->second;
            },
            .rerun = [this](const DictationRecord& record,
                            std::function<void(HistoryPane::RerunOutcome)> done) { reruns.emplace_back(record.id, std::move(done)); },
            .update = [this](const DictationRecord& record,
                             const DictationRerunReport& report) { updates.emplace_back(record.id, report); },
            .turnOnDictation = [this] { ++turnOns; },
            .shortcutTitle = [] { return std::string("Right Alt"); },
        };
    }
};

// A History pane in a window of its own on the fixture's display.
struct ShownPane {
    // Members are built in this order and destroyed in reverse. The application comes first
    // because Qt needs it before a QWidget is made; `window` comes after `env`, `timers` and
    // `owner`, so it deletes its child pane while they are still alive.
    bool applicationMade = (testApplication(), true);
    testsupport::TemporaryFolder defaultsFolder;
    SystemEnv env;
    FakeTimers timers;
    HistoryOwner owner;
    QWidget window;
    HistoryPane* pane = nullptr;
    std::vector<DictationRecord> records;

    explicit ShownPane(QSize size = QSize(900, 600)) {
        env.wallNow = [] { return historyNow(); };
        pane = new HistoryPane(HistoryPane::Request{.actions = owner.actions(),
                                                    .defaults = UserDefaults(defaultsFolder.path(), env),
                                                    .schedule = timers.schedule()},
                               env, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane);
        window.resize(size);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
        // Runs inside the pane's own `remove` call, so the pane gets its new history before that
        // call returns. `push()` uses its defaults here: a hidden count or unreadable flag pushed
        // earlier is reset by a removal.
        owner.onRemove = [this](const UUID& id) {
            std::erase_if(records, [&](const DictationRecord& record) { return record.id == id; });
            push();
        };
    }

    void settle() {
        // The second pass is for work that the first one queued.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Pushes `records` in as the owner does.
    void push(std::int64_t hidden = 0, bool unreadable = false, HistoryRetention retention = HistoryRetention::days30) {
        pane->setHistory(HistoryPane::History{.records = records,
                                              .retention = retention,
                                              .hidden = hidden,
                                              .unreadable = unreadable,
                                              .footer = "Dictations are kept for 30 days on this computer.",
                                              .clearEnabled = !records.empty() || hidden > 0 || unreadable});
        settle();
    }

    // The texts of the rows: day titles as "# <title>".
    std::vector<std::string> rowTexts() const {
        std::vector<std::string> texts;
        for (const auto& row : pane->rows()) {
            if (const auto* title = std::get_if<std::string>(&row)) {
                texts.push_back("# " + *title);
            } else {
                texts.push_back(std::get<DictationRecord>(row).text);
            }
        }
        return texts;
    }

    std::string selectedText() const {
        const DictationRecord* record = pane->selectedRecord();
        return record ? record->text : std::string("(none)");
    }

    // The index in `rows()`, headings included, serves as the table's row number. Of several
    // records with the same text the first is selected.
    void select(const std::string& text) {
        const auto rows = pane->rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto* record = std::get_if<DictationRecord>(&rows[i]);
            if (record && record->text == text) {
                pane->table()->selectRow(static_cast<int>(i));
                settle();
                return;
            }
        }
        ADD_FAILURE() << "no row " << text;
    }

    // Presses the alert's button titled `title`; false without an alert.
    bool answer(const std::string& title) {
        QMessageBox* alert = pane->openAlert();
        if (alert == nullptr) return false;
        for (QAbstractButton* button : alert->buttons()) {
            if (button->text().toStdString() == title) {
                // Returns right after the click, which may close the alert whose buttons are being
                // walked.
                button->click();
                settle();
                return true;
            }
        }
        ADD_FAILURE() << "the alert has no button " << title;
        return false;
    }
};

}  // namespace auren::apptests
