/*
 * Builds people and voice samples with fixed dates and shows a People pane over a real store, so
 * that tests can drive it step by step. A test writes people with save, starts a read or a change
 * through the pane, and calls settle to run the queued jobs and deliver their results; until then
 * the pane stays in its waiting state. The other helpers read what the lists, status line and
 * alert show, or press a button of the alert.
 */
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/People/PeoplePane.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "TestApplication.hpp"

namespace auren::apptests {

// A fixed moment, 4 March 2026 at 09:00 UTC, so that the order by last use does not depend on the
// clock.
inline const Date peopleDay = std::chrono::sys_days{std::chrono::year{2026} / 3 / 4} + std::chrono::hours{9};
inline const EmbeddingModelID peopleModel{"voice-model", "r1"};

inline VoiceprintSample peopleSample(std::string id, std::string meeting, double seconds, bool weak = false) {
    VoiceprintSample value;
    value.id = id;
    value.sessionID = "M-" + id;
    value.sessionName = std::move(meeting);
    value.speakerIDs = {"S1"};
    value.speechSeconds = seconds;
    value.embedding = FloatVector{std::vector<float>{1.0F, -0.5F}};
    value.weak = weak;
    value.addedAt = peopleDay;
    return value;
}

// A person last used `minutes` after the fixture's day.
inline SpeakerProfile peoplePerson(std::string id, std::string name, int minutes,
                                   std::vector<VoiceprintSample> samples = {}, bool isSelf = false) {
    SpeakerProfile value;
    value.id = std::move(id);
    value.displayName = std::move(name);
    value.createdAt = peopleDay;
    value.lastUsedAt = peopleDay + std::chrono::minutes{minutes};
    value.isSelf = isSelf;
    // Tested before the samples are moved away below; afterwards the argument could no longer tell
    // whether there were any. A person without samples gets no model here.
    if (!samples.empty()) value.embeddingModel = peopleModel;
    value.samples = std::move(samples);
    return value;
}

// A People pane in a window of its own on the fixture's display, over a
// real people store in a temporary support folder. Its off-main work waits
// in `jobs` until `settle` runs it, with the results it posts.
struct ShownPeople {
    // Declared first because members are built in the order of declaration, and a QWidget such as
    // `window` needs the application to exist. The comma drops the call's result and leaves true.
    bool applicationMade = (testApplication(), true);
    testsupport::TemporaryFolder folder;
    SpeakerProfileStore store{folder / "Speakers", testsupport::testEnv()};
    std::filesystem::path sessions = folder / "Sessions";
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::deque<std::function<void()>> jobs;
    int beeps = 0;
    // Declared after the store, the executor and the job queue, so it is destroyed before them and
    // takes the pane with it while what the pane's callbacks use is still there.
    QWidget window;
    // Owned by `window` as its Qt child. A test that deletes it must also set this to null, which
    // the destructor checks.
    PeoplePane* pane = nullptr;

    explicit ShownPeople(QSize size = QSize(820, 560)) {
        std::filesystem::create_directories(sessions);
        pane = new PeoplePane(PeoplePane::Request{.store = store,
                                                  .sessionsRoot = sessions,
                                                  .env = testsupport::testEnv(),
                                                  .main = main,
                                                  .offMain = [this](std::function<void()> job) {
                                                      jobs.push_back(std::move(job));
                                                  },
                                                  .beep = [this] { ++beeps; }},
                              &window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane);
        // Keeps a window manager from resizing the window, so that the wait below can expect
        // exactly the requested size.
        window.setWindowFlag(Qt::X11BypassWindowManagerHint);
        window.resize(size);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() == size; }, 30000));
        QCoreApplication::processEvents();
    }

    ~ShownPeople() {
        if (QMessageBox* alert = pane ? pane->openAlert() : nullptr) alert->reject();
        window.hide();
    }

    void save(const std::vector<SpeakerProfile>& people,
              const std::function<void(SpeakerProfileDatabase&)>& more = {}) const {
        // Replaces the whole list but leaves the store's other fields, such as rememberVoices, as
        // earlier steps set them, unless `more` changes them. The pane learns of it at its next
        // read.
        store.update([&](SpeakerProfileDatabase& database) {
            database.profiles = people;
            if (more) more(database);
        });
    }

    // Runs the waiting work and what it posts back, until nothing is left.
    void settle() {
        // The bound ends the loop when work keeps queuing more. A round that ran something is
        // followed by another, since a delivered result may start a new job.
        for (int round = 0; round < 100; ++round) {
            bool ran = false;
            while (!jobs.empty()) {
                std::function<void()> job = std::move(jobs.front());
                jobs.pop_front();
                job();
                ran = true;
            }
            if (main->runUntilIdle() > 0) ran = true;
            QCoreApplication::processEvents();
            if (!ran) return;
        }
    }

    void refresh() {
        pane->refresh();
        settle();
    }

    // The people list's first column, top to bottom.
    std::vector<std::string> listed() const {
        std::vector<std::string> names;
        const QAbstractItemModel* model = pane->peopleTable()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            names.push_back(model->index(row, 0).data().toString().toStdString());
        }
        return names;
    }

    // The samples list's cells of one column, top to bottom.
    std::vector<std::string> sampleColumn(int column) const {
        std::vector<std::string> cells;
        const QAbstractItemModel* model = pane->samplesTable()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            cells.push_back(model->index(row, column).data().toString().toStdString());
        }
        return cells;
    }

    // Gives the stored name without the mark for the user: where the list shows "Ann (you)", this
    // gives "Ann".
    std::string selectedName() const {
        const SpeakerProfile* person = pane->selectedPerson();
        return person ? person->displayName : std::string("(none)");
    }

    void select(const std::string& name) {
        // The index in people() serves as the table row, so both must have the same order. With
        // two people of one name the first is selected.
        for (std::size_t row = 0; row < pane->people().size(); ++row) {
            if (pane->people()[row].displayName == name) {
                pane->peopleTable()->selectRow(static_cast<int>(row));
                QCoreApplication::processEvents();
                return;
            }
        }
        ADD_FAILURE() << "no person " << name;
    }

    std::string status() const { return pane->statusLabel()->text().toStdString(); }

    std::string alertText() const {
        QMessageBox* alert = pane->openAlert();
        return alert ? alert->text().toStdString() : std::string("(no alert)");
    }

    std::string alertInformative() const {
        QMessageBox* alert = pane->openAlert();
        return alert ? alert->informativeText().toStdString() : std::string("(no alert)");
    }

    // Presses the alert's button titled `title`; false without an alert.
    bool answer(const std::string& title) {
        QMessageBox* alert = pane->openAlert();
        if (alert == nullptr) return false;
        for (QAbstractButton* button : alert->buttons()) {
            if (button->text().toStdString() == title) {
                button->click();
                QCoreApplication::processEvents();
                return true;
            }
        }
        // A missing button fails the test here, while a missing alert just gives false, so callers
        // assert the result.
        ADD_FAILURE() << "the alert has no button " << title;
        return false;
    }
};

}  // namespace auren::apptests
