#include "AurenApp/MainWindow/Widgets/CellWidgetDelegate.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace auren {

namespace {

// The last widget of `widget`'s window that takes focus, other than
// `widget`; null when there is none.
QWidget* cellWidgetLastInChain(QWidget* widget) {
    QWidget* const window = widget->window();
    for (QWidget* candidate = window->previousInFocusChain(); candidate != window;
         candidate = candidate->previousInFocusChain()) {
        if (candidate != widget && !widget->isAncestorOf(candidate) && candidate->focusPolicy() != Qt::NoFocus) {
            return candidate;
        }
    }
    return nullptr;
}

}  // namespace

CellWidgetDelegate::CellWidgetDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

CellWidgetDelegate::~CellWidgetDelegate() = default;

void CellWidgetDelegate::openWidgets(QAbstractItemView* view, int column) {
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, column);
        view->openPersistentEditor(index);
        QWidget* const widget = view->indexWidget(index);
        if (widget == nullptr) continue;
        // The view, as it does for a widget put in a cell, makes the cell
        // current when the widget takes focus.
        widget->installEventFilter(view);
        // The view puts the widget it opens right after itself in the focus
        // chain, so that a column's widgets would run backwards.
        if (QWidget* last = cellWidgetLastInChain(widget)) QWidget::setTabOrder(last, widget);
        widgetOpened(widget);
    }
}

void CellWidgetDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text.clear();
    cell.icon = QIcon();
    cell.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    QStyle* const style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);
}

void CellWidgetDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

void CellWidgetDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}

bool CellWidgetDelegate::eventFilter(QObject*, QEvent*) { return false; }

void CellWidgetDelegate::widgetOpened(QWidget*) const {}

}  // namespace auren
