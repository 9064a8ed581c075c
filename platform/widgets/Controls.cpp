#include "platform/widgets/Controls.h"

#include <qdrawutil.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyle>

#include "platform/Dialogs.h"

TListBox::TListBox(QWidget* parent) : QListView(parent) {
    setModel(&items_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    setUniformItemSizes(true);  // a deck of many cards must scroll without measuring each one
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

int TListBox::ItemIndex() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TListBox::SetItemIndex(int index) {
    if (index < 0 || index >= items_.Count()) {
        selectionModel()->clearSelection();
        return;
    }
    setCurrentIndex(items_.index(index));
}

void TListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) emit doubleClicked();
}

TButton::TButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setAutoDefault(false);
}

void TButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

QRect TGroupBox::CaptionRect() const {
    // A little in from the left corner, with a space either side.
    constexpr int kIndent = 6;
    constexpr int kSpace = 2;
    const QFontMetrics metrics = fontMetrics();
    return {kIndent, 0, metrics.horizontalAdvance(title()) + 2 * kSpace, metrics.height()};
}

void TGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect caption = CaptionRect();
    // An etched frame whose top border runs through the middle of the caption.
    painter.save();
    painter.setClipRegion(QRegion(rect()).subtracted(caption));
    qDrawShadeRect(&painter, rect().adjusted(0, caption.height() / 2, 0, 0), palette(), true);
    painter.restore();
    style()->drawItemText(&painter, caption, Qt::AlignCenter, palette(), isEnabled(), title(),
                          QPalette::WindowText);
}

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setModel(&items_);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(8);
    setCompleter(nullptr);  // completion is ours: from the top, whole items, ignoring case
    connect(this, &QComboBox::activated, this, [this] {
        if (userSelection_) emit changed();
    });
    connect(lineEdit(), &QLineEdit::textEdited, this, &TComboBox::TextEdited);
    // Qt selects the first item that arrives in an empty list; adding items selects nothing here.
    connect(&items_, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this] { noSelectionBeforeInsert_ = currentIndex() < 0; });
    connect(&items_, &QAbstractItemModel::rowsInserted, this, [this] {
        if (noSelectionBeforeInsert_) SetItemIndex(-1);
    });
}

void TComboBox::SetItemIndex(int index) {
    const QScopedValueRollback fromCode(userSelection_, false);
    setCurrentIndex(index < items_.Count() ? index : -1);
    lineEdit()->setCursorPosition(0);  // a long name shows its beginning
}

void TComboBox::SelectKeepingText(int index, const QString& text) {
    const int cursor = lineEdit()->cursorPosition();
    SetItemIndex(index);
    lineEdit()->setText(text);
    lineEdit()->setCursorPosition(cursor);
}

void TComboBox::TextEdited(const QString& text) {
    if (deleting_ || text.isEmpty()) {
        SelectKeepingText(-1, text);
        emit changed();
        return;
    }
    int match = -1;
    for (int i = 0; i < items_.Count() && match < 0; ++i) {
        if (items_.Get(i).startsWith(text, Qt::CaseInsensitive)) match = i;
    }
    if (match < 0) {
        SelectKeepingText(-1, text);
        emit changed();
        return;
    }
    const bool changedItem = match != currentIndex();
    SetItemIndex(match);
    // The field shows the item, with the part beyond what was typed highlighted.
    const QString item = items_.Get(match);
    lineEdit()->setText(item);
    lineEdit()->setSelection(item.size(), text.size() - item.size());
    if (changedItem) emit changed();
}

void TComboBox::keyPressEvent(QKeyEvent* event) {
    // Enter only closes the drop-down; it never picks an item by its text.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !view()->isVisible()) {
        event->ignore();
        return;
    }
    // Only for the edit this key makes, if any: a key that deletes nothing edits nothing.
    const bool deletes = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
                         event->matches(QKeySequence::Cut);
    const QScopedValueRollback deleting(deleting_, deletes);
    QComboBox::keyPressEvent(event);
}

void TComboBox::focusOutEvent(QFocusEvent* event) {
    // Leaving the field must not select an item whose text happens to equal it.
    const QScopedValueRollback quiet(userSelection_, false);
    const int index = currentIndex();
    const QString text = currentText();
    QComboBox::focusOutEvent(event);
    if (currentIndex() != index) SelectKeepingText(index, text);
}

void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        ErrorReporter::Report(std::current_exception());
    }
}
