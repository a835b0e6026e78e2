/*
 * Puts a line edit over each often-heard-as cell and keeps it in step with the cell's roles. A
 * field is created bare, setEditorData then gives it its term and words, and the end of its
 * editing hands the field itself to the callback, which reads both back from it. The words last
 * filled in are remembered on the field, so a refresh can tell a new value from one already shown.
 */
#include "AurenApp/MainWindow/Corrections/HeardAsFieldDelegate.hpp"

#include <utility>

namespace auren {

namespace {

// The field's property holding the words last put in it from the cell.
constexpr const char* heardAsFilledProperty = "filledWords";

}  // namespace

HeardAsFieldDelegate::HeardAsFieldDelegate(std::function<void(WordListView::HeardAsField* field)> onEdited,
                                           QObject* parent)
    : CellWidgetDelegate(parent), onEdited_(std::move(onEdited)) {}

HeardAsFieldDelegate::~HeardAsFieldDelegate() = default;

QWidget* HeardAsFieldDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* field = new WordListView::HeardAsField(parent);
    field->setFrame(false);
    field->setAutoFillBackground(false);
    field->setStyleSheet(QStringLiteral("background: transparent;"));
    // With the delegate as context, the connection ends when either the field or the delegate is
    // destroyed.
    connect(field, &QLineEdit::editingFinished, this, [this, field] {
        if (onEdited_) onEdited_(field);
    });
    return field;
}

void HeardAsFieldDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* field = static_cast<WordListView::HeardAsField*>(editor);
    field->term = index.data(termRole).toString().toStdString();
    const QString words = index.data(Qt::DisplayRole).toString();
    // The comparison is with the words last filled in, not with the field's text. If the cell
    // holds "cloud" and the user has typed "cloud, clot", a refresh that still says "cloud" leaves
    // the typing in place.
    if (field->property(heardAsFilledProperty).toString() != words) {
        field->setText(words);
        field->setCursorPosition(0);
        field->setProperty(heardAsFilledProperty, words);
    }
    field->setToolTip(index.data(Qt::ToolTipRole).toString());
    field->setAccessibleName(index.data(Qt::AccessibleTextRole).toString());
    field->setPlaceholderText(index.data(placeholderRole).toString());
}

void HeardAsFieldDelegate::widgetOpened(QWidget* widget) const {
    auto* field = static_cast<WordListView::HeardAsField*>(widget);
    field->deselect();
    field->setCursorPosition(0);
}

}  // namespace auren
