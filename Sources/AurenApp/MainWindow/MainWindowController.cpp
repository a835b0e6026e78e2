/*
 * Runs the main window: it builds the frame, sidebar and section stack, creates section widgets on
 * first use and tells sections and owner about changes. A section can be changed from the sidebar
 * list or through show(), and both go through select(), which hides the old section and swaps the
 * widget. The callers then report the change and call sectionDidShow, so that order has to be kept
 * in both. The frame's closures bring in closing and activation. Pane widths and the sidebar's
 * collapsed state are written to the layout defaults as they change and read back once in the
 * constructor.
 */
#include "AurenApp/MainWindow/MainWindowController.hpp"

#include <cstddef>
#include <exception>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include <QAction>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

#include "AurenApp/MainWindow/MainWindowFrame.hpp"
#include "AurenApp/MainWindow/StatusCardView.hpp"
#include "AurenApp/MainWindow/Widgets/SymbolImage.hpp"

namespace auren {

// Keeps the pane widths once a drag of the splitter's handle ends.
class MainWindowController::SplitterWatch final : public QObject {
public:
    explicit SplitterWatch(std::function<void()> onDragEnd) : onDragEnd_(std::move(onDragEnd)) {}

protected:
    // The event is passed on to the base class, which does not consume it, so the handle still
    // gets its own mouse release.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && onDragEnd_) onDragEnd_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onDragEnd_;
};

MainWindowController::MainWindowController(Request request)
    : autosave_(std::move(request.autosave)),
      makeSection_(std::move(request.makeSection)),
      defaults_(std::move(request.defaults)),
      frame_(std::make_unique<MainWindowFrame>()) {
    frame_->setWindowTitle(QString::fromUtf8(windowTitle));
    frame_->resize(880, 580);
    frame_->setMinimumSize(560, 380);

    toolBar_ = frame_->addToolBar(QStringLiteral("Main"));
    toolBar_->setObjectName(QStringLiteral("mainToolBar"));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    // The tool bar holds the sidebar's toggle, so the ways to hide it are closed: its view action
    // is disabled and the context menu, which would list it, is prevented.
    toolBar_->toggleViewAction()->setEnabled(false);
    toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
    toolBar_->setIconSize(QSize(18, 18));
    sidebarToggle_ = toolBar_->addAction(QString::fromUtf8(hideSidebarTitle));
    sidebarToggle_->setIcon(SymbolImage::icon("sidebar.left", frame_->palette().color(QPalette::ButtonText)));
    QObject::connect(sidebarToggle_, &QAction::triggered, frame_.get(),
                     [this] { setSidebarCollapsed(!sidebarCollapsed()); });

    splitter_ = new QSplitter(Qt::Horizontal, frame_.get());
    // Dragging cannot squeeze a pane away, which leaves setSidebarCollapsed() as the one way to
    // collapse the sidebar and keeps the toggle's title correct.
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);
    sidebar_ = new QWidget(splitter_);
    buildSidebar(sidebar_);
    stack_ = new QStackedWidget(splitter_);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(stack_);
    // When the window is resized the section takes the difference and the sidebar keeps its width.
    // The starting sizes are 210 and 880 - 210 = 670.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({defaultSidebarWidth, 880 - defaultSidebarWidth});
    frame_->setCentralWidget(splitter_);
    splitterWatch_ = std::make_unique<SplitterWatch>([this] { saveSplit(); });
    // QSplitter has one handle per widget, the first of them always hidden, so the loop simply
    // covers them all.
    for (int index = 0; index < splitter_->count(); ++index) {
        splitter_->handle(index)->installEventFilter(splitterWatch_.get());
    }
    // This has to wait until both panes are added, because stored widths are accepted only if
    // their number equals the pane count.
    restoreSplit();

    // A missing value means the sidebar is shown. The widget is hidden directly, since
    // setSidebarCollapsed() would write the widths and the flag straight back.
    if (autosave_.sidebarHiddenKey && layoutDefaults().boolean(*autosave_.sidebarHiddenKey).value_or(false)) {
        sidebar_->setVisible(false);
        sidebarToggle_->setText(QString::fromUtf8(showSidebarTitle));
    }

    frame_->shouldClose = [this] { return windowShouldClose(); };
    frame_->onClose = [this] { windowClosed(); };
    frame_->onActiveChange = [this](bool active) { windowActiveChanged(active); };
}

MainWindowController::~MainWindowController() {
    // The window goes first, while what its closures reach is still here.
    frame_->shouldClose = nullptr;
    frame_->onClose = nullptr;
    frame_->onActiveChange = nullptr;
    // Tearing down the list can change its current row, and the row handler would then select
    // sections in a window that is being destroyed.
    QObject::disconnect(sectionList_, nullptr, nullptr, nullptr);
    for (int index = 0; index < splitter_->count(); ++index) {
        if (QSplitterHandle* handle = splitter_->handle(index)) handle->removeEventFilter(splitterWatch_.get());
    }
    // Members are destroyed in reverse order of declaration, so without this the frame would
    // outlive splitterWatch_, current_ and plainContent_, which are declared after it.
    frame_.reset();
}

void MainWindowController::buildSidebar(QWidget* sidebar) {
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(8, 8, 8, 10);
    column->setSpacing(10);
    sectionList_ = new QListWidget(sidebar);
    sectionList_->setFrameShape(QFrame::NoFrame);
    // A source list: the window's colour behind the rows.
    QPalette listPalette = sectionList_->palette();
    listPalette.setColor(QPalette::Base, listPalette.color(QPalette::Window));
    sectionList_->setPalette(listPalette);
    sectionList_->setIconSize(QSize(18, 18));
    sectionList_->setSelectionMode(QAbstractItemView::SingleSelection);
    sectionList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sectionList_->setSpacing(1);
    sectionList_->setAccessibleName(QStringLiteral("Sections"));
    const QColor symbolColor = sidebar->palette().color(QPalette::Text);
    // Row numbers are used as section tags in both directions, by tagged(row) below and by
    // tag(section) in select(), so the rows must be added in tag order.
    for (const MainSection section : MainSections::all) {
        auto* item = new QListWidgetItem(
            SymbolImage::icon(MainSections::symbol(section), symbolColor),
            QString::fromUtf8(MainSections::title(section).data(),
                              static_cast<qsizetype>(MainSections::title(section).size())),
            sectionList_);
        item->setSizeHint(QSize(0, 30));
    }
    QObject::connect(sectionList_, &QListWidget::currentRowChanged, sidebar, [this](int row) {
        // select() moves the list's row itself, and this keeps that from coming back as a second
        // selection.
        if (syncingList_) return;
        const std::optional<MainSection> chosen = MainSections::tagged(row);
        if (!chosen) return;
        // In a hidden window the selection changes silently; show() makes the reports when the
        // window comes up.
        const bool visible = frame_->isVisible();
        const bool changed = select(*chosen, visible);
        if (visible && changed && onSectionChange) onSectionChange(*chosen);
        if (visible && changed) contentOf(*chosen).sectionDidShow();
    });
    column->addWidget(sectionList_, 1);
    statusCard_ = new StatusCardView(sidebar);
    statusCard_->hide();
    column->addWidget(statusCard_);
}

QMainWindow* MainWindowController::window() const noexcept { return frame_.get(); }

// Never fails: a section not yet made, or a widget that is no MainSectionContent, gets the shared
// plainContent_ with the default answers. The cast goes sideways from QWidget to the second base
// class, so it needs dynamic_cast and gives null for a null widget.
MainSectionContent& MainWindowController::contentOf(MainSection section) const {
    if (auto* content = dynamic_cast<MainSectionContent*>(made_[static_cast<std::size_t>(section)])) {
        return *content;
    }
    return plainContent_;
}

QWidget* MainWindowController::existingController(MainSection section) const {
    return made_[static_cast<std::size_t>(section)];
}

MainSectionContent* MainWindowController::sectionContent(MainSection section) const {
    return dynamic_cast<MainSectionContent*>(existingController(section));
}

QWidget* MainWindowController::madeSection(MainSection section) {
    QWidget*& widget = made_[static_cast<std::size_t>(section)];
    if (widget == nullptr) {
        widget = makeSection_ ? makeSection_(section) : nullptr;
        if (widget == nullptr) widget = new QWidget;
        stack_->addWidget(widget);
    }
    return widget;
}

// The old section is told to hide while it is still current and on screen. With windowVisible
// false it is not told, because windowClosed() has done so or it was never shown. Calling
// sectionDidShow is left to the caller.
bool MainWindowController::select(MainSection section, bool windowVisible) {
    if (current_ == section) return false;
    if (windowVisible && current_) contentOf(*current_).sectionDidHide();
    stack_->setCurrentWidget(madeSection(section));
    current_ = section;
    syncingList_ = true;
    sectionList_->setCurrentRow(MainSections::tag(section));
    syncingList_ = false;
    return true;
}

void MainWindowController::show(MainSection section, bool focus) {
    const bool wasVisible = frame_->isVisible();
    if (wasVisible) {
        if (select(section, true)) {
            if (onSectionChange) onSectionChange(section);
            contentOf(section).sectionDidShow();
        }
    } else {
        // Comes before select(), so the owner knows the window is opening before a section widget
        // may be made.
        if (onVisibilityChange) onVisibilityChange(true);
        select(section, false);
        frame_->show();
        // Reported even if select() changed nothing: closing reported an absent section while
        // current_ was kept, so reopening on the same section is still news.
        if (onSectionChange) onSectionChange(section);
        contentOf(section).sectionDidShow();
    }
    // Qt counts a minimised window as visible, so it takes the first branch above and has to be
    // restored here.
    if (frame_->isMinimized()) frame_->showNormal();
    frame_->raise();
    frame_->activateWindow();
    if (focus) focusCurrent();
}

void MainWindowController::focusCurrent() {
    if (!current_) return;
    const MainSectionContent& content = contentOf(*current_);
    QWidget* target = content.preferredFirstResponder();
    if (target == nullptr) target = content.searchField();
    if (target != nullptr) target->setFocus(Qt::OtherFocusReason);
}

ReviewWindow* MainWindowController::meetingReview() const {
    if (current_ != MainSection::meetings) return nullptr;
    const MainSectionContent* meetings = sectionContent(MainSection::meetings);
    return meetings != nullptr ? meetings->embeddedReview() : nullptr;
}

// The existing search text is selected, so typing replaces it. False lets the caller do something
// else with the shortcut.
bool MainWindowController::focusSearch() {
    if (!current_) return false;
    QLineEdit* field = contentOf(*current_).searchField();
    if (field == nullptr) return false;
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
    return true;
}

void MainWindowController::updateStatus(const MainStatus& status) {
    statusCard_->setStatus(status);
    statusCard_->show();
}

bool MainWindowController::dictationOff() const noexcept {
    return statusCard_->status() && statusCard_->status()->state == MainStatus::State::off;
}

bool MainWindowController::windowShouldClose() {
    // The Meetings section decides, whichever section shows, once it exists.
    if (MainSectionContent* meetings = sectionContent(MainSection::meetings)) return meetings->sectionShouldClose();
    return true;
}

// Runs while the window is still up, before Qt hides it. current_ is deliberately left set, so
// current() still answers after the close.
void MainWindowController::windowClosed() {
    saveSplit();
    if (current_) contentOf(*current_).sectionDidHide();
    if (onSectionChange) onSectionChange(std::nullopt);
    if (onVisibilityChange) onVisibilityChange(false);
}

// The section hears of the activation before the owner does. The owner is told even when no
// section has been chosen yet, with an absent value.
void MainWindowController::windowActiveChanged(bool active) {
    if (active) {
        if (current_) contentOf(*current_).sectionWindowDidBecomeKey();
        if (onBecomeKey) onBecomeKey(current_);
    } else if (current_) {
        contentOf(*current_).sectionWindowDidResignKey();
    }
}

// isHidden() reflects only the sidebar's own setting. isVisible() would also be false whenever the
// whole window is hidden, and the sidebar would then seem collapsed.
bool MainWindowController::sidebarCollapsed() const { return sidebar_->isHidden(); }

void MainWindowController::setSidebarCollapsed(bool collapsed) {
    if (collapsed == sidebarCollapsed()) return;
    // The width must be saved before hiding, because saveSplit() does nothing once the sidebar is
    // collapsed.
    if (collapsed) saveSplit();
    sidebar_->setVisible(!collapsed);
    sidebarToggle_->setText(QString::fromUtf8(collapsed ? showSidebarTitle : hideSidebarTitle));
    if (autosave_.sidebarHiddenKey) store(*autosave_.sidebarHiddenKey, collapsed);
}

const UserDefaults& MainWindowController::layoutDefaults() const {
    return autosave_.suite ? *autosave_.suite : defaults_;
}

// The stored value is checked completely before it is applied, and one bad entry rejects it all.
// [210, 670] is used, while [210] or [0, 880] leaves the default sizes. The upper limit also keeps
// the cast to int in range.
void MainWindowController::restoreSplit() {
    if (!autosave_.splitName) return;
    const std::optional<nlohmann::json> stored = layoutDefaults().value(*autosave_.splitName);
    if (!stored || !stored->is_array() || static_cast<int>(stored->size()) != splitter_->count()) return;
    QList<int> sizes;
    for (const nlohmann::json& width : *stored) {
        if (!width.is_number_integer() || width.get<long long>() <= 0 || width.get<long long>() > 100000) return;
        sizes.append(static_cast<int>(width.get<long long>()));
    }
    splitter_->setSizes(sizes);
}

void MainWindowController::saveSplit() const {
    // A collapsed sidebar has no width to keep: the last one stays.
    if (!autosave_.splitName || sidebarCollapsed()) return;
    const QList<int> sizes = splitter_->sizes();
    for (const int width : sizes) {
        // restoreSplit() refuses a list with a width of zero, so writing one would lose the last
        // usable widths.
        if (width <= 0) return;
    }
    nlohmann::json widths = nlohmann::json::array();
    for (const int width : sizes) widths.push_back(width);
    store(*autosave_.splitName, widths);
}

// A failed write is logged and goes no further. Callers run inside Qt event handling, through
// which an exception must not pass, and the window works without a stored layout.
void MainWindowController::store(const std::string& key, const nlohmann::json& value) const {
    try {
        layoutDefaults().set(key, value);
    } catch (const std::exception& error) {
        log_.error("The main window could not keep %{public}s: %{public}s", {key, error.what()});
    }
}

}  // namespace auren
