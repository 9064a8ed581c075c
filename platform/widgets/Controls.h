#pragma once

// The window system's standard controls as the reader window uses them: list boxes and a
// combo box over an ItemList, and push buttons that Enter clicks while they have the focus.

#include <QComboBox>
#include <QListView>
#include <QPushButton>
#include <functional>

#include "ItemList.h"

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

class TComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TComboBox(QWidget* parent = nullptr);

    ItemList* Items() { return &items_; }
    int ItemIndex() const { return currentIndex(); }
    // Selecting from code raises no change event.
    void SetItemIndex(int index);

signals:
    // Once per selection by the user and once per edit of the text.
    void changed();

private:
    ItemList items_;
    bool settingFromCode_ = false;
};

// Runs an event handler the way the message loop does: a failure that leaves it goes to the
// application's exception handler and the program goes on.
void RunHandler(const std::function<void()>& handler);
