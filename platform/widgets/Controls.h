#pragma once

// The window system's standard controls as the reader window uses them: list boxes and a
// combo box over an ItemList, push buttons that Enter clicks while they have the focus, and a
// group box.

#include <QComboBox>
#include <QGroupBox>
#include <QListView>
#include <QPushButton>
#include <functional>

#include "platform/ItemList.h"

class TListBox : public QListView {
    Q_OBJECT

public:
    explicit TListBox(QWidget* parent = nullptr);

    ItemList* Items() { return &items_; }
    // The selected position, or -1 when no item is selected.
    int ItemIndex() const;
    void SetItemIndex(int index);

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    ItemList items_;
};

class TButton : public QPushButton {
    Q_OBJECT

public:
    TButton(const QString& caption, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A frame with its caption in the top border, which is broken behind the caption. (Qt's own
// styles draw the caption above the frame.)
class TGroupBox : public QGroupBox {
    Q_OBJECT

public:
    explicit TGroupBox(const QString& caption, QWidget* parent = nullptr)
        : QGroupBox(caption, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect CaptionRect() const;
};

// An editable drop-down list. Qt's combo box reports one user action through several signals;
// this one raises exactly one change event for each selection the user makes (mouse, wheel or
// arrow keys, also while the list is closed) and for each edit of the text. Typed text is
// completed from the first item it begins, ignoring case; a completion that keeps the same item
// selected raises nothing. Text that begins no item, and any deletion, leave no item selected.
class TComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TComboBox(QWidget* parent = nullptr);

    ItemList* Items() { return &items_; }
    int ItemIndex() const { return currentIndex(); }
    // Selecting from code raises no change event; a position that names no item selects none.
    void SetItemIndex(int index);

signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void TextEdited(const QString& text);
    void SelectKeepingText(int index, const QString& text);

    ItemList items_;
    bool userSelection_ = true;  // false while a selection comes from code
    bool deleting_ = false;      // the key being handled removes text
    bool noSelectionBeforeInsert_ = false;
};

// Runs an event handler the way the message loop does: a failure that leaves it goes to the
// application's exception handler and the program goes on.
void RunHandler(const std::function<void()>& handler);
