#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "AurenCore/Vocabulary/WordListEntry.hpp"
#include "TestApplication.hpp"

namespace auren::apptests {

// A word list entry added by the user, with its often-heard-as words.
inline WordListEntry listedTerm(std::string text, std::optional<std::vector<std::string>> heardAs = std::nullopt) {
    return WordListEntry(std::move(text), Date{}, WordListSource::user, std::move(heardAs));
}

// One widget in a frameless window of its own past the window manager, at
// the size asked for.
struct ShownSection {
    bool applicationMade = (testApplication(), true);
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);
    QSize asked;

    ShownSection(QWidget* widget, int width, int height) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(widget);
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        asked = QSize(width, height);
        window.resize(asked);
        window.show();
        settle();
    }
    void settle() {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QGuiApplication::sync();
        QCoreApplication::processEvents();
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() == asked; }, 30000));
        layout->activate();
        QCoreApplication::processEvents();
    }
};

}  // namespace auren::apptests
