#pragma once

// What the meeting commands' tests share: the meeting-command boxes on
// screen and the answers given to their questions, and a fake `murmel`
// that records its arguments, prints what the test gives and exits with its
// code.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QTimer>

namespace auren::apptests {

inline constexpr const char* commandPromptName = "meetingCommandPrompt";

// The meeting-command boxes on screen.
inline std::vector<QMessageBox*> shownPrompts() {
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible() && box->objectName() == commandPromptName) boxes.push_back(box);
    }
    return boxes;
}

inline void clickPromptButton(QMessageBox& box, const std::string& title) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text().toStdString() == title) return button->click();
    }
    ADD_FAILURE() << "no button " << title;
}

// What a question showed and how it was answered.
struct PromptAsked {
    std::string text;
    std::string informative;
    std::vector<std::string> buttons;
    std::optional<std::string> checkBox;
};

// Answers the next question once it runs: ticks its check box when asked,
// then clicks `button`.
inline std::shared_ptr<std::optional<PromptAsked>> answerNextQuestion(const std::string& button, bool tick = false) {
    auto asked = std::make_shared<std::optional<PromptAsked>>();
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, asked, button, tick] {
        const std::vector<QMessageBox*> boxes = shownPrompts();
        if (boxes.empty() || QApplication::activeModalWidget() != boxes.back()) return;
        QMessageBox& box = *boxes.back();
        PromptAsked seen{box.text().toStdString(), box.informativeText().toStdString(), {}, std::nullopt};
        for (QAbstractButton* each : box.buttons()) seen.buttons.push_back(each->text().toStdString());
        if (box.checkBox() != nullptr) {
            seen.checkBox = box.checkBox()->text().toStdString();
            box.checkBox()->setChecked(tick);
        }
        *asked = seen;
        timer->stop();
        timer->deleteLater();
        clickPromptButton(box, button);
    });
    timer->start();
    return asked;
}

// A fake tool in `folder`: each run appends its arguments (one a line, then
// "--") to "calls" and lists its open descriptors in "descriptors", prints
// "stdout" and "stderr", waits while "hold" is there and exits with the code
// in "code" (0 without).
struct FakeMurmel {
    std::filesystem::path folder;

    std::filesystem::path path() const { return folder / "murmel"; }

    void write() const {
        std::ofstream(path()) << "#!/bin/sh\n"
                              << "dir='" << folder.string() << "'\n"
                              << "for word in \"$@\"; do printf '%s\\n' \"$word\" >> \"$dir/calls\"; done\n"
                              << "echo '--' >> \"$dir/calls\"\n"
                              << "ls /proc/$$/fd > \"$dir/descriptors\"\n"
                              << "[ -f \"$dir/stdout\" ] && cat \"$dir/stdout\"\n"
                              << "[ -f \"$dir/stderr\" ] && cat \"$dir/stderr\" >&2\n"
                              << "while [ -f \"$dir/hold\" ]; do sleep 0.01; done\n"
                              << "exit \"$(cat \"$dir/code\" 2>/dev/null || echo 0)\"\n";
        std::filesystem::permissions(path(), std::filesystem::perms::owner_all);
    }

    // What the next runs print and how they end.
    void willPrint(const std::string& output, std::int32_t code, const std::string& errors = "") const {
        std::ofstream(folder / "stdout") << output;
        std::ofstream(folder / "stderr") << errors;
        std::ofstream(folder / "code") << code;
    }

    // The argument vectors of the runs so far.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> runs;
        std::ifstream file(folder / "calls");
        std::vector<std::string> words;
        for (std::string line; std::getline(file, line);) {
            if (line == "--") {
                runs.push_back(words);
                words.clear();
            } else {
                words.push_back(line);
            }
        }
        return runs;
    }
};

}  // namespace auren::apptests
