#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

namespace auren {

// The delegate of a column whose cells a user acts on through a real widget
// (a button, a field), made from the cell's model roles by a subclass's
// `createEditor` and `setEditorData` and kept open as a persistent editor.
// The widget behaves as a widget put in the cell does: it keeps its own
// keys (Tab, Return and Escape are not taken for the view's editing), its
// focus makes its cell the view's current one, and it joins the window's
// focus chain at the end, in row order. The cell under it paints its
// background and selection but no text: the widget shows the text.
class CellWidgetDelegate : public QStyledItemDelegate {
public:
    explicit CellWidgetDelegate(QObject* parent = nullptr);
    ~CellWidgetDelegate() override;

    // Opens the widget of each row's cell in `column` of `view`, whose
    // delegate for that column this is. A reset of the model closes them;
    // open them again after it.
    void openWidgets(QAbstractItemView* view, int column);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    // Nothing: the widget's own signal carries what it changes to its owner.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    // What a subclass does to `widget` once its view opened it; the view
    // selects the text of a line edit it opens.
    virtual void widgetOpened(QWidget* widget) const;
};

}  // namespace auren
