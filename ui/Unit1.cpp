#include "ui/Unit1.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include "platform/CodePage.h"
#include "platform/MulDiv.h"

namespace {

const QString kFontFamily = QStringLiteral("ＭＳ Ｐゴシック");
// The proportional Japanese gothic that stands in for the design font where it is missing.
const QString kSubstituteFamily = QStringLiteral("IPAPGothic");
constexpr int kDesignFontHeight = 12;  // pixels at 96 dots per inch

// The window's font at the screen's resolution. The substitute for the design font is sized
// so that its text height matches the design font's at the same request, as a metric-
// compatible substitute would: the layout was measured against that height.
QFont WindowFont() {
    QFont::insertSubstitution(kFontFamily, kSubstituteFamily);
    const int dpi = qRound(QGuiApplication::primaryScreen()
                               ? QGuiApplication::primaryScreen()->logicalDotsPerInchY()
                               : 96.0);
    const int height = dpi == 96 ? kDesignFontHeight : -MulDiv(-kDesignFontHeight, dpi, 96);
    QFont font(kFontFamily);
    font.setPixelSize(height);
    for (int size = height; size > 1 && QFontMetrics(font).height() > height; --size) {
        font.setPixelSize(size - 1);
    }
    return font;
}

}  // namespace

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* owner, ReadingCommands::Clock clock) : QWidget(owner) {
    // Created in layout order, which is also the keyboard order.
    TextToSpeech1 = new TTextToSpeech(this);
    Button2 = new TButton(QStringLiteral("読み上げ"), this);
    ListBox1 = new TListBox(this);
    ListBox2 = new TListBox(this);
    GroupBox1 = new TGroupBox(QStringLiteral("話者選択"), this);
    ComboBox1 = new TComboBox(GroupBox1);
    Button1 = new TButton(QStringLiteral("札の準備"), this);
    Button3 = new TButton(QStringLiteral("もう一回"), this);
    Button4 = new TButton(QStringLiteral("停止"), this);
    commands_ = std::make_unique<ReadingCommands>(*ListBox1->Items(), *ListBox2->Items(),
                                                  *TextToSpeech1, LastCard, std::move(clock));

    setWindowTitle(QStringLiteral("こえふだ"));
    // A fixed dialog frame: a caption with a close button only. The layout has one size, so a
    // request to start maximised leaves the window at its normal size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(WindowFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    ScaleTo(QFontMetrics(font()).height());
    move(kDesignPosition);

    ConnectHandler(Button1, &TForm1::Button1Click);
    ConnectHandler(Button2, &TForm1::Button2Click);
    ConnectHandler(Button3, &TForm1::Button3Click);
    ConnectHandler(Button4, &TForm1::Button4Click);
    connect(ListBox1, &TListBox::doubleClicked, this,
            [this] { RunHandler([this] { ListBox1DblClick(ListBox1); }); });
    connect(ListBox2, &TListBox::doubleClicked, this,
            [this] { RunHandler([this] { ListBox2DblClick(ListBox2); }); });
    for (TListBox* list : {ListBox1, ListBox2}) {
        connect(list, &TListBox::pressed, this, [this, list](const QModelIndex& index) {
            RunHandler([&] { commands_->SelectListed(*list->Items(), index.row()); });
        });
    }
    connect(ComboBox1, &TComboBox::changed, this,
            [this] { RunHandler([this] { ComboBox1Change(ComboBox1); }); });

    Button2->setFocus();
    RunHandler([this] { FormCreate(this); });
}

TForm1::~TForm1() = default;

void TForm1::ConnectHandler(TButton* button, void (TForm1::*handler)(QObject*)) {
    connect(button, &QPushButton::clicked, this,
            [this, button, handler] { RunHandler([&] { (this->*handler)(button); }); });
}

void TForm1::ScaleTo(int textHeight) {
    // Every control's place and size as designed, relative to its parent.
    const std::pair<QWidget*, QRect> layout[] = {
        {Button2, {136, 136, 75, 25}},  {ListBox1, {8, 8, 329, 113}},
        {ListBox2, {8, 176, 329, 369}}, {GroupBox1, {352, 16, 169, 65}},
        {ComboBox1, {16, 24, 137, 20}}, {Button1, {358, 88, 75, 25}},
        {Button3, {224, 136, 75, 25}},  {Button4, {48, 136, 75, 25}},
    };
    for (const auto& [control, r] : layout) {
        const int left = MulDiv(r.left(), textHeight, kDesignTextHeight);
        const int top = MulDiv(r.top(), textHeight, kDesignTextHeight);
        const int width = MulDiv(r.left() + r.width(), textHeight, kDesignTextHeight) - left;
        const int height = control == ComboBox1
                               ? r.height()
                               : MulDiv(r.top() + r.height(), textHeight, kDesignTextHeight) - top;
        control->setGeometry(left, top, width, height);
    }
    setFixedSize(MulDiv(kDesignClientSize.width(), textHeight, kDesignTextHeight),
                 MulDiv(kDesignClientSize.height(), textHeight, kDesignTextHeight));
}

void TForm1::Button1Click(QObject*) {
    commands_->Prepare();
}
void TForm1::Button2Click(QObject*) {
    commands_->Read();
}
void TForm1::Button3Click(QObject*) {
    commands_->OnceMore();
}
void TForm1::Button4Click(QObject*) {
    commands_->Stop();
}
void TForm1::ListBox1DblClick(QObject*) {
    commands_->SpeakListed(*ListBox1->Items(), ListBox1->ItemIndex());
}
void TForm1::ListBox2DblClick(QObject*) {
    commands_->SpeakListed(*ListBox2->Items(), ListBox2->ItemIndex());
}

void TForm1::FormCreate(QObject*) {
    TextToSpeech1->StopSpeaking();
    const int engineCount = TextToSpeech1->EngineCount();
    for (int i = 0; i <= engineCount; ++i) {
        ComboBox1->Items()->Add(ToCodePage932Repertoire(TextToSpeech1->Speaker(i)));
    }
    ComboBox1->SetItemIndex(1);
}

void TForm1::ComboBox1Change(QObject*) {
    TextToSpeech1->StopSpeaking();
    TextToSpeech1->Select(ComboBox1->ItemIndex());
}
