#include "Controls.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "Dialogs.h"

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

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setModel(&items_);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(8);
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!settingFromCode_) emit changed();
    });
}

void TComboBox::SetItemIndex(int index) {
    settingFromCode_ = true;
    setCurrentIndex(index < items_.Count() ? index : -1);
    settingFromCode_ = false;
}

void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        ErrorReporter::Report(std::current_exception());
    }
}
