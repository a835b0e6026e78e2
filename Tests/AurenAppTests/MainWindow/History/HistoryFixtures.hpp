#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "AurenApp/MainWindow/History/HistoryDetailView.hpp"
#include "AurenCore/Dictation/DictationRecord.hpp"
#include "AurenCore/DictationText/DictationRerunReport.hpp"
#include "TestApplication.hpp"

namespace auren::apptests {

// Timers on a clock the test moves: each scheduled call fires once the clock
// reaches its time, unless its handle was dropped.
class FakeTimers {
public:
    HistoryDetailView::Schedule schedule() {
        return [this](std::chrono::milliseconds delay, std::function<void()> fire) -> std::shared_ptr<void> {
            auto handle = std::make_shared<int>(0);
            entries_.push_back(Entry{now_ + delay, std::move(fire), handle});
            return handle;
        };
    }
    void advance(std::chrono::milliseconds by) {
        now_ += by;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].due > now_ || entries_[i].fired) continue;
            entries_[i].fired = true;
            if (!entries_[i].handle.expired()) {
                const std::function<void()> fire = entries_[i].fire;
                fire();
            }
        }
    }

private:
    struct Entry {
        std::chrono::milliseconds due;
        std::function<void()> fire;
        std::weak_ptr<void> handle;
        bool fired = false;
    };
    std::chrono::milliseconds now_{0};
    std::vector<Entry> entries_;
};

inline Date historyDate(int year, int month, int day, int hour, int minute) {
    using namespace std::chrono;
    return sys_days(std::chrono::year(year) / month / day) + hours(hour) + minutes(minute);
}

// A kept dictation written in full, as heard unless `heard` is given.
inline DictationRecord dictation(const std::string& text, std::optional<std::string> app = "Notes",
                                 std::optional<std::string> heard = std::nullopt, Date date = {}) {
    return DictationRecord({.id = UUID::random(),
                            .date = date,
                            .app = std::move(app),
                            .language = "en-US",
                            .text = text,
                            .heard = heard.value_or(text),
                            .seconds = 4.2});
}

inline DictationRerunReport rerunReport(const std::string& writtenThen, const std::string& writtenNow,
                                        std::vector<DictationRerunReport::Step> changedBy = {}) {
    DictationRerunReport report;
    report.id = UUID::random();
    report.languageThen = "en-US";
    report.languageNow = "en-US";
    report.heard = DictationRerunReport::Comparison(writtenThen, writtenNow);
    report.written = DictationRerunReport::Comparison(writtenThen, writtenNow);
    report.changed = report.written.changed;
    report.changedBy = std::move(changedBy);
    return report;
}

// A widget shown alone in a window of the fixture's display.
struct ShownWidget {
    bool applicationMade = (testApplication(), true);
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);

    QSize asked;

    ShownWidget(QWidget* widget, int width, int height) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(widget);
        // Past the window manager, which would answer a resize in its own
        // time (a late answer to the previous size undoing the next one).
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        asked = QSize(width, height);
        window.resize(asked);
        window.show();
        settle();
    }
    void resize(int width, int height) {
        asked = QSize(width, height);
        window.resize(asked);
        settle();
    }
    // Every answer of the display server read and the size asked for in place.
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
