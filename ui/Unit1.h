#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>

#include "platform/widgets/Controls.h"
#include "reading/ReadingCommands.h"
#include "speech/HTTSLib_OCX.h"

// The reader window: the unread and read lists, the command buttons, the voice list and the
// hidden speech control. The deck lives in the two lists and in LastCard.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // Builds the window and its controls, the speech control first, then runs FormCreate.
    // Raises EOleSysError when the speech control cannot be created.
    explicit TForm1(QWidget* owner = nullptr,
                    ReadingCommands::Clock clock = ReadingCommands::SecondsSinceEpoch);
    ~TForm1() override;

    TTextToSpeech* TextToSpeech1 = nullptr;
    TButton* Button2 = nullptr;
    TListBox* ListBox1 = nullptr;
    TListBox* ListBox2 = nullptr;
    TGroupBox* GroupBox1 = nullptr;
    TButton* Button1 = nullptr;
    TComboBox* ComboBox1 = nullptr;
    TButton* Button3 = nullptr;
    TButton* Button4 = nullptr;

    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void ComboBox1Change(QObject* Sender);
    void FormCreate(QObject* Sender);
    void ListBox2DblClick(QObject* Sender);
    void Button3Click(QObject* Sender);
    void Button4Click(QObject* Sender);
    void ListBox1DblClick(QObject* Sender);

    QString LastCard;

    // The layout as designed, at 96 dots per inch with a text height of 12 pixels.
    static constexpr int kDesignTextHeight = 12;
    static constexpr QSize kDesignClientSize{533, 562};
    static constexpr QPoint kDesignPosition{272, 224};
    // Moves and sizes every control, and the client area, for a measured text height.
    void ScaleTo(int textHeight);

private:
    void ConnectHandler(TButton* button, void (TForm1::*handler)(QObject*));

    std::unique_ptr<ReadingCommands> commands_;
};

// The reader window of the running program; null until created, and when creation failed.
extern TForm1* Form1;
