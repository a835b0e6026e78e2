/*
 * Lays widgets out in one row and offers those that do not fit through a menu. Each layout pass
 * turns the slots into a request, lets OverflowRowFit decide places, then moves, shows or hides
 * the widgets to match. The list of widgets hidden by the last pass is the shared state: it tells
 * them apart from widgets the owner hid, and it is what the menu is filled from. The menu is
 * rebuilt each time it is about to open, so its items take the buttons' texts and states of that
 * moment.
 */
#include "AurenApp/MainWindow/Widgets/OverflowRowView.hpp"

#include <algorithm>
#include <cstddef>
#include <set>

#include <QAbstractButton>
#include <QAction>
#include <QLayout>
#include <QLayoutItem>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QSizePolicy>
#include <QToolButton>

#include "AurenAppModel/Shell/OverflowRowFit.hpp"

namespace auren {

class OverflowRowView::RowLayout final : public QLayout {
public:
    struct Slot {
        QLayoutItem* item = nullptr;
        bool pinned = false;
        bool stretch = false;
    };

    // The overflow button is a child of the row but not a slot, so count() and itemAt() do not
    // report it and setGeometry() places it by hand.
    RowLayout(OverflowRowView* parent, int spacing, QToolButton* overflow)
        : QLayout(parent), spacing_(spacing), overflow_(overflow) {
        setContentsMargins(0, 0, 0, 0);
        setSizeConstraint(QLayout::SetDefaultConstraint);
    }
    ~RowLayout() override {
        // The layout owns its items only. Deleting a QWidgetItem leaves the widget alive, which
        // belongs to its parent.
        for (const Slot& slot : slots_) delete slot.item;
    }

    void addSlot(QWidget* view, bool pinned, bool stretch) {
        // Gives the view the row as its parent, so the row destroys it; the item made next merely
        // refers to it.
        addChildWidget(view);
        slots_.push_back({new QWidgetItem(view), pinned, stretch});
        invalidate();
    }

    void addItem(QLayoutItem* item) override { slots_.push_back({item, false, false}); }
    int count() const override { return static_cast<int>(slots_.size()); }
    QLayoutItem* itemAt(int index) const override {
        return index >= 0 && index < count() ? slots_[static_cast<std::size_t>(index)].item : nullptr;
    }
    // Ownership of the item passes to the caller, since the destructor no longer finds it in the
    // slots.
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= count()) return nullptr;
        QLayoutItem* item = slots_[static_cast<std::size_t>(index)].item;
        slots_.erase(slots_.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    QSize sizeHint() const override {
        return {OverflowRowFit::fullWidth(request(0).first), rowHeight()};
    }
    QSize minimumSize() const override {
        return {OverflowRowFit::leastWidth(request(0).first), rowHeight()};
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        // The request must be built before anything is hidden below, while overflowed_ still names
        // the views hidden by the previous pass. `present` maps positions in the fit back to
        // slots: if slot 1 of three is hidden by its owner, present is {0, 2} and fit.items[1]
        // belongs to slot 2.
        const auto [asked, present] = request(rect.width());
        const OverflowRowFit::Result fit = OverflowRowFit::fit(asked);
        std::set<QWidget*> left;
        for (std::size_t index = 0; index < present.size(); ++index) {
            QWidget* view = slots_[present[index]].item->widget();
            const OverflowRowFit::Placed& placed = fit.items[index];
            if (!placed.shown) {
                left.insert(view);
                // isHidden() reads the widget's own hidden flag, so this also works before the
                // window is on screen. Testing it first avoids needless hide and show calls, which
                // make Qt ask for another layout pass.
                if (!view->isHidden()) view->hide();
                continue;
            }
            // A stretch fills the row's height; other views keep their hint and are centred. A
            // hint of 24 in a row 40 high leaves 16, so the view starts 8 pixels down.
            const int height = slots_[present[index]].stretch ? rect.height() : std::min(hint(view).height(), rect.height());
            view->setGeometry(rect.x() + placed.x, rect.y() + (rect.height() - height) / 2, placed.width, height);
            if (view->isHidden()) view->show();
        }
        // Rebuilt from nothing in slot order, which becomes the menu's order. A view that is back
        // on the row drops out, so a later hide() by its owner counts as the owner's.
        overflowed_.clear();
        for (const Slot& slot : slots_) {
            if (left.contains(slot.item->widget())) overflowed_.emplace_back(slot.item->widget());
        }
        if (fit.overflow) {
            const QSize size = overflow_->sizeHint();
            const int height = std::min(size.height(), rect.height());
            overflow_->setGeometry(rect.x() + fit.overflowX, rect.y() + (rect.height() - height) / 2, size.width(),
                                   height);
        }
        // Equality means the state is wrong: hidden while needed (true, true) or shown while not
        // needed (false, false). In the other two cases nothing is called.
        if (overflow_->isHidden() == fit.overflow) overflow_->setVisible(fit.overflow);
    }

    std::vector<QWidget*> overflowed() const {
        std::vector<QWidget*> views;
        for (const QPointer<QWidget>& view : overflowed_) {
            // The guarded pointer turns null when its widget is destroyed, so a view deleted since
            // the last pass is left out.
            if (view) views.push_back(view);
        }
        return views;
    }

private:
    // What a view asks for, whether or not the row shows it now: its hint
    // within its own least and greatest size, as a layout gives it.
    static QSize hint(const QWidget* view) {
        // The order decides conflicts, the later bound winning. A hint of 30 with a minimum hint
        // of 40 and a maximum of 36 gives 36, but an explicit minimum of 38 would raise that to
        // 38.
        return view->sizeHint()
            .expandedTo(view->minimumSizeHint())
            .boundedTo(view->maximumSize())
            .expandedTo(view->minimumSize());
    }

    // A view its owner hid: neither on the row nor in the overflow menu.
    bool ownerHid(const QWidget* view) const {
        // A view hidden for lack of room is in overflowed_, so it keeps asking for its width and
        // returns when the row widens. Without the list it would stay hidden for good. The
        // const_cast only serves the comparison, as QPointer<QWidget> takes a non-const pointer.
        return view->isHidden() &&
               std::find(overflowed_.begin(), overflowed_.end(), QPointer<QWidget>(const_cast<QWidget*>(view))) ==
                   overflowed_.end();
    }

    // The fit's request for `width`, with the slots it is made of.
    std::pair<OverflowRowFit::Request, std::vector<std::size_t>> request(int width) const {
        OverflowRowFit::Request asked{.spacing = spacing_, .available = width,
                                      .overflowWidth = overflow_->sizeHint().width()};
        std::vector<std::size_t> present;
        for (std::size_t index = 0; index < slots_.size(); ++index) {
            const Slot& slot = slots_[index];
            QWidget* view = slot.item->widget();
            // Skipped views are missing from both lists, which must stay equally long because
            // setGeometry() indexes them together.
            if (view == nullptr || (!slot.stretch && ownerHid(view))) continue;
            asked.items.push_back({.width = slot.stretch ? 0 : hint(view).width(), .pinned = slot.pinned,
                                   .stretch = slot.stretch});
            present.push_back(index);
        }
        return {asked, present};
    }

    int rowHeight() const {
        // Starting from the overflow button's height keeps the row from growing when that button
        // appears, and gives a row without views a height too.
        int height = overflow_->sizeHint().height();
        for (const Slot& slot : slots_) {
            const QWidget* view = slot.item->widget();
            if (view != nullptr && !slot.stretch && !ownerHid(view)) height = std::max(height, hint(view).height());
        }
        return height;
    }

    std::vector<Slot> slots_;
    int spacing_;
    QToolButton* overflow_;
    std::vector<QPointer<QWidget>> overflowed_;
};

OverflowRowView::OverflowRowView(const std::vector<Entry>& entries, int spacing, QWidget* parent) : QWidget(parent) {
    // Made before the layout, whose size calculations read this button's hint. It starts hidden
    // and the layout shows it when views are left over.
    overflow_ = new QToolButton(this);
    overflow_->setText(QStringLiteral("\u00BB"));
    overflow_->setToolTip(QStringLiteral("More controls"));
    overflow_->setAccessibleName(QStringLiteral("More controls"));
    overflow_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(overflow_);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] { fillMenu(*menu); });
    overflow_->setMenu(menu);
    overflow_->hide();
    layout_ = new RowLayout(this, spacing, overflow_);
    for (const Entry& entry : entries) {
        QWidget* view = entry.view;
        if (view == nullptr) {
            // Has no parent yet; addSlot() gives it one.
            view = new QWidget;
            view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }
        layout_->addSlot(view, entry.pinned, entry.view == nullptr);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

OverflowRowView::~OverflowRowView() = default;

std::vector<QWidget*> OverflowRowView::overflowed() const { return layout_->overflowed(); }

void OverflowRowView::fillMenu(QMenu& menu) const {
    // Deletes the items made for the last opening. The submenus' actions belong to the submenus
    // themselves, so the tool buttons keep their menus.
    menu.clear();
    for (QWidget* view : overflowed()) {
        auto* button = qobject_cast<QAbstractButton*>(view);
        // Views that are not buttons have no counterpart in the menu, although overflowed() still
        // lists them.
        if (button == nullptr) continue;
        const auto* tool = qobject_cast<QToolButton*>(button);
        if (tool != nullptr && tool->menu() != nullptr) {
            QMenu* submenu = tool->menu();
            // The submenu is the button's own menu, borrowed without a change of owner. Title and
            // enabled state are copied to its action so that the entry matches the button.
            submenu->setTitle(tool->text());
            submenu->menuAction()->setEnabled(tool->isEnabled());
            menu.addMenu(submenu);
            continue;
        }
        QAction* item = menu.addAction(button->icon(), button->text());
        item->setToolTip(button->toolTip());
        item->setEnabled(button->isEnabled());
        item->setCheckable(button->isCheckable());
        item->setChecked(button->isChecked());
        // Clicking the button, not copying its effect, runs the handlers connected to it and
        // toggles a checkable one. The button is also the connection's context, so destroying it
        // while the menu is open disconnects the item.
        QObject::connect(item, &QAction::triggered, button, [button = QPointer<QAbstractButton>(button)] {
            if (button) button->click();
        });
    }
}

}  // namespace auren
