// The review's turn list over a generated meeting of 6,000 turns (3,000 or so
// rows of one to three turns): an update that changes one speaker's label
// beside rebuilding the rows' shown texts alone (target: ours within 1.5x),
// and a page scroll, painted, beside the same scroll of a plain QListView
// over the same texts (target: ours within 2x). Both run on Qt's offscreen
// platform.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <memory>
#include <string>
#include <vector>

#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenAppTests/Review/TurnList/GeneratedTurns.hpp"

namespace {

constexpr std::size_t turnCount = 6000;

QApplication& application() {
    static QApplication* made = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "AurenAppBench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *made;
}

const auren::apptests::GeneratedTurns& meeting() {
    static const auren::apptests::GeneratedTurns made(turnCount);
    return made;
}

// The list shown at 700 x 600 with the meeting's rows.
std::unique_ptr<auren::TurnListView> shownList() {
    application();
    auto list = std::make_unique<auren::TurnListView>();
    list->resize(700, 600);
    list->show();
    QCoreApplication::processEvents();
    list->update(meeting().content());
    QCoreApplication::processEvents();
    return list;
}

void BM_TurnListLabelUpdateOurs(benchmark::State& state) {
    const std::unique_ptr<auren::TurnListView> list = shownList();
    bool renamed = false;
    for (auto _ : state) {
        state.PauseTiming();
        QCoreApplication::processEvents();  // the paint and the deleted menus of the update before
        auren::TurnListContent content = meeting().content();
        renamed = !renamed;
        if (renamed) content.speakers[1].label = "Bo";
        state.ResumeTiming();
        list->update(std::move(content));
        benchmark::DoNotOptimize(list->lastReload().rows.size());
    }
}

void BM_TurnListLabelUpdateBoundTexts(benchmark::State& state) {
    const auren::TurnListContent content = meeting().content();
    for (auto _ : state) {
        std::vector<std::string> texts;
        texts.reserve(content.paragraphs.size());
        for (const auren::ReviewParagraph& paragraph : content.paragraphs) {
            std::string joined;
            for (const auren::ProjectedTurn& turn : paragraph.turns) {
                const std::string part = content.text(turn);
                if (part.empty()) continue;
                if (!joined.empty()) joined += ' ';
                joined += part;
            }
            texts.push_back(std::move(joined));
        }
        benchmark::DoNotOptimize(texts.data());
    }
}

// One page further down (back to the top at the end), painted.
void pageScroll(QScrollBar& bar, QWidget& viewport) {
    const int next = bar.value() + bar.pageStep();
    bar.setValue(next > bar.maximum() ? 0 : next);
    viewport.repaint();
}

void BM_TurnListPageScrollOurs(benchmark::State& state) {
    const std::unique_ptr<auren::TurnListView> list = shownList();
    for (auto _ : state) pageScroll(*list->table().verticalScrollBar(), *list->table().viewport());
}

void BM_TurnListPageScrollBoundListView(benchmark::State& state) {
    application();
    const std::unique_ptr<auren::TurnListView> list = shownList();
    QStringList texts;
    for (const auren::ReviewParagraph& paragraph : meeting().paragraphs) {
        texts.push_back(QString::fromStdString(list->text(paragraph)));
    }
    QStringListModel model(texts);
    QListView view;
    view.setWordWrap(true);
    view.setFont(auren::TurnListView::textFont());
    view.setModel(&model);
    view.resize(700, 600);
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state) pageScroll(*view.verticalScrollBar(), *view.viewport());
}

}  // namespace

BENCHMARK(BM_TurnListLabelUpdateOurs)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TurnListLabelUpdateBoundTexts)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TurnListPageScrollOurs)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TurnListPageScrollBoundListView)->Unit(benchmark::kMicrosecond)->UseRealTime();
