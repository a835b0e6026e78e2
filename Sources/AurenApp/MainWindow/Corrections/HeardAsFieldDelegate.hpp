#pragma once

#include <functional>

#include "AurenApp/MainWindow/Corrections/WordListView.hpp"
#include "AurenApp/MainWindow/Widgets/CellWidgetDelegate.hpp"

namespace auren {

// The word list's often-heard-as column: a frameless field over each row's
// cell, filled from the cell's roles: the words (display), the tool tip, the
// spoken name (accessible text), the term (`termRole`) and the hint shown
// while the field is empty (`placeholderRole`). The words are put in the
// field only when the cell's words change, so that a change of another role
// (the hint follows the selection) leaves what the user is typing alone.
// An edit leaves through `onEdited` when the field's editing finishes.
class HeardAsFieldDelegate : public CellWidgetDelegate {
public:
    static constexpr int termRole = Qt::UserRole + 1;
    static constexpr int placeholderRole = Qt::UserRole + 2;

    explicit HeardAsFieldDelegate(std::function<void(WordListView::HeardAsField* field)> onEdited,
                                  QObject* parent = nullptr);
    ~HeardAsFieldDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;

protected:
    void widgetOpened(QWidget* widget) const override;

private:
    std::function<void(WordListView::HeardAsField*)> onEdited_;
};

}  // namespace auren
