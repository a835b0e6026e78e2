/*
 * Checks that the live quit question, a modal QMessageBox, returns the index of the button chosen
 * by Return, Escape or a click. Asking blocks until the box is answered, so `answerWhenShown`
 * starts a polling timer beforehand, and that timer answers from inside the box's event loop.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Delegate/AppReading.hpp"
#include "AurenAppModel/Delegate/ReadingQuitAlert.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace AppReadingQuestionTests {

// Answers the modal alert once it is up, as `answer` does with its box.
void answerWhenShown(std::function<void(QMessageBox&)> answer) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer = std::move(answer)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No message box is up yet, so the timer tries again at its next tick.
        if (box == nullptr || !box->isVisible()) return;
        // Stopped before answering, so events handled during the answer cannot trigger a second
        // one. Deletion is deferred because this code runs inside the timer's own signal.
        poll->stop();
        poll->deleteLater();
        answer(*box);
    });
    poll->start(10);
}

QAbstractButton* buttonTitled(QMessageBox& box, const std::string& title) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text().toStdString() == title) return button;
    }
    return nullptr;
}

TEST(AppReadingQuestion, ReturnAndEscapeChooseTheAlertsDefaultAndEscapeButtons) {
    apptests::testApplication();
    struct Case {
        const char* name;
        ReadingQuitAlert alert;
        std::function<void(QMessageBox&)> answer;
        std::size_t chosen;
    };
    // `chosen` counts in the alert's button order: with Keep Rendering, Stop, Cancel, Escape gives
    // 2. A list that cannot save offers Stop first, so Return gives 0 there.
    const std::vector<Case> cases = {
        {"the unsaved list, Return: Cancel", ReadingQuitAlert::unsaved("The disk is full."),
         [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, 0},
        {"the unsaved list, Quit Anyway", ReadingQuitAlert::unsaved("The disk is full."),
         [](QMessageBox& box) { buttonTitled(box, "Quit Anyway")->click(); }, 1},
        {"a reading being made, Return: Keep Rendering", ReadingQuitAlert::busy(nullptr, 2, true),
         [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, 0},
        {"a reading being made, Escape: Cancel", ReadingQuitAlert::busy(nullptr, 2, true),
         [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, 2},
        {"a list that cannot save, Return: Stop", ReadingQuitAlert::busy(nullptr, 0, false),
         [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, 0},
    };
    const AppReading::Ask ask = AppReading::liveQuestion();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::optional<std::string> informative;
        answerWhenShown([&, answer = test.answer](QMessageBox& box) {
            // Read before answering, while the box is still open.
            informative = box.informativeText().toStdString();
            answer(box);
        });
        EXPECT_EQ(ask(test.alert), test.chosen);
        EXPECT_EQ(informative, test.alert.informative);
    }
}

}  // namespace AppReadingQuestionTests
}  // namespace auren
