/*
 * Drives the application object with its message boxes diverted into a list, so that what the user
 * would see can be compared as text. The fixture installs the recorder first, then initializes and
 * titles the application; a test hands over an exception, runs the event loop or asks a question,
 * and then takes the recorded boxes out. The tests that need the loop queue their work before
 * Run(), because Run() returns only once the window has closed. A recording control takes the
 * place of the speech control and logs the calls the window makes on it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "platform/Dialogs.h"
#include "platform/widgets/Application.h"
#include "tests/support/control/RecordingControl.h"
#include "tests/support/testing/TestSupport.h"
#include "ui/Unit1.h"

namespace {

// Reads every box the application shows, for the life of the object, and answers each with
// the answers given in advance, then with the box's default button.
class BoxRecorder {
public:
    BoxRecorder() {
        // The presenter holds this object's address, so the recorder must stay where it was built
        // until the destructor replaces the presenter with an empty one.
        MessageBoxes::SetPresenter([this](const MessageBoxRequest& box) {
            boxes_ << box;
            return answers_.isEmpty() ? box.defaultButton : answers_.takeFirst();
        });
    }
    ~BoxRecorder() { MessageBoxes::SetPresenter({}); }

    void SetNextAnswer(QMessageBox::StandardButton answer) { answers_ << answer; }
    // Taking also empties the record, so each check sees just the boxes shown since the one
    // before.
    QList<MessageBoxRequest> Take() { return std::exchange(boxes_, {}); }

private:
    QList<MessageBoxRequest> boxes_;
    QList<QMessageBox::StandardButton> answers_;
};

const QString kTitle = QStringLiteral("こえふだ");

// The box for an exception of no class of the program's, as "caption|text": it names the class
// and the module it was raised in, this executable.
QString FallbackBox(const QString& className) {
    // The expected text ends in two line breaks, and no period follows them as it does after an
    // ordinary message.
    return QStringLiteral("アプリケーション エラー|") + className +
           QStringLiteral(
               " がモジュール application_test の 0000000000000000 で発生しました。"
               "\r\n\r\n");
}

class ApplicationTest : public ::testing::Test {
protected:
    ApplicationTest() {
        application.Initialize();
        application.SetTitle(kTitle);
    }

    // The boxes shown, as "caption|text"; each must be an error box with one OK button.
    QStringList TakeErrorBoxes() {
        // The checks in the loop are EXPECTs because gtest's ASSERT returns without a value, which
        // a function with a result cannot do.
        QStringList shown;
        for (const MessageBoxRequest& box : boxes.Take()) {
            EXPECT_EQ(box.icon, QMessageBox::Critical);
            EXPECT_EQ(box.buttons, QMessageBox::Ok);
            shown << box.caption + u'|' + box.text;
        }
        return shown;
    }

    // Declared before the application, so the presenter is in place while the application is built
    // and is removed only after the application is destroyed.
    BoxRecorder boxes;
    TApplication application;
    std::shared_ptr<RecordingControl> control = std::make_shared<RecordingControl>();
};

TEST_F(ApplicationTest, TheErrorBoxAddsAPeriodAfterAnyCharacterAboveIt) {
    struct Case {
        QString message;
        QString shown;
    };
    // The last character's code decides: "p" (0x70), "7" (0x37) and even the Japanese full stop
    // (U+3002) lie above "." (0x2E) and get a period, while "!" (0x21) and "." itself do not. An
    // empty message stays empty.
    const Case cases[] = {
        {"札がありません。", "札がありません。."},
        {"Stopped.", "Stopped."},
        {"Stop!", "Stop!"},
        {"Stop", "Stop."},
        {"Error 7", "Error 7."},
        {"", ""},
    };
    for (const Case& c : cases) {
        application.HandleException(std::make_exception_ptr(Exception(c.message)));
        EXPECT_EQ(TakeErrorBoxes(), QStringList{kTitle + u'|' + c.shown})
            << c.message.toStdString();
    }
}

TEST_F(ApplicationTest, AbortIsSilentAndOtherExceptionsGetTheFallbackBox) {
    application.HandleException(std::make_exception_ptr(EAbort()));
    EXPECT_TRUE(boxes.Take().isEmpty());

    struct Case {
        std::exception_ptr error;
        QString className;
    };
    // The second case throws a plain int, which has no what() and no base class to catch it by,
    // yet the box must still name its type.
    const Case cases[] = {
        {std::make_exception_ptr(std::runtime_error("lost")), "std::runtime_error"},
        {std::make_exception_ptr(42), "int"},
    };
    for (const Case& c : cases) {
        application.HandleException(c.error);
        EXPECT_EQ(TakeErrorBoxes(), QStringList{FallbackBox(c.className)});
    }
}

TEST_F(ApplicationTest, AFormThatCannotBeBuiltLeavesANullReferenceAndNoMainForm) {
    // Creating the control now fails with this HRESULT, whose message ends in a character above
    // "." and so is shown with a period added.
    ScopedControlClass unavailable{control, REGDB_E_CLASSNOTREG};
    TForm1* form = reinterpret_cast<TForm1*>(this);  // anything but null
    try {
        application.CreateForm(form);
        ADD_FAILURE() << "the speech control cannot be created";
    } catch (const Exception& e) {
        application.ShowException(e);
    }
    // The pointer started out non-null, so the null found here was written by CreateForm before
    // the exception left it.
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(application.MainForm(), nullptr);
    EXPECT_EQ(TakeErrorBoxes(),
              QStringList{kTitle + QStringLiteral("|クラスが登録されていません.")});
}

TEST_F(ApplicationTest, RunShowsTheMainFormKeepsItThroughFailuresAndEndsWhenItCloses) {
    ScopedControlClass registration{control};
    DeckFolder folder;
    TForm1* form = nullptr;
    application.CreateForm(form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(application.MainForm(), form);
    EXPECT_EQ(form->windowTitle(), kTitle);
    // The raw pointer dangles once the form is destroyed; the QPointer turns null at that moment,
    // which the last check relies on.
    QPointer<TForm1> watched = form;

    bool ran = false;
    // Queued now and run as soon as the loop starts. The lambda refers to locals of this test,
    // which outlive it because it runs inside Run().
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(form->isVisible());
        // Three cards are loaded and one is read, so there is something in the lists for the
        // failing prepare to empty.
        folder.WriteCardFile("A\nB\nC\n");
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        EXPECT_EQ(form->ListBox2->Items()->Count(), 1);

        // Prepare without a card file: stopped, voice 0 chosen, both lists emptied, then the box.
        QFile::remove(QStringLiteral("karuta.txt"));
        control->calls.clear();
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        EXPECT_EQ(control->calls, (QStringList{"StopSpeaking", "Select:0"}));
        // Counts are not negative, so a sum of 0 means that both lists are empty.
        EXPECT_EQ(form->ListBox1->Items()->Count() + form->ListBox2->Items()->Count(), 0);
        EXPECT_EQ(TakeErrorBoxes(),
                  QStringList{kTitle + QStringLiteral("|ファイル karuta.txt は開けません.")});

        // The window goes on.
        EXPECT_TRUE(form->isVisible());
        folder.WriteCardFile("D\n");
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        EXPECT_EQ(Texts(*form->ListBox1->Items()), QStringList{"D"});
        ran = true;
        form->close();
    });
    application.Run();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(boxes.Take().isEmpty());
    EXPECT_TRUE(watched.isNull()) << "the application destroys its forms when the loop ends";
}

// An object whose own event handling fails.
class FailingObject : public QObject {
protected:
    // Throws from inside event delivery itself, not from a slot or a queued call. The 7 must turn
    // up in the message as the index.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) throw EStringListError(7);
        return QObject::event(event);
    }
};

TEST_F(ApplicationTest, AnExceptionThatLeavesAnyEventIsShownAndTheLoopGoesOn) {
    ScopedControlClass registration{control};
    TForm1* form = nullptr;
    application.CreateForm(form);
    // Declared outside the loop's callbacks, so it is still alive when the queued call and the
    // posted event reach it.
    FailingObject failing;
    QTimer::singleShot(0, [] { throw EFOpenError(QStringLiteral("karuta.txt")); });
    QMetaObject::invokeMethod(
        &failing, [] { throw std::runtime_error("lost"); }, Qt::QueuedConnection);
    // The event queue takes ownership of a posted event and deletes it, so it must come from new.
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    bool wentOn = false;
    // The delay lets the three failures be delivered first. If one of them ended the loop, this
    // would not run and wentOn would stay false.
    QTimer::singleShot(50, form, [&] {
        wentOn = true;
        form->close();
    });

    application.Run();

    EXPECT_TRUE(wentOn);
    QStringList shown = TakeErrorBoxes();
    // Timers, queued calls and posted events have no promised order among themselves, so both
    // lists are sorted and only their contents compared.
    shown.sort();
    QStringList expected{
        kTitle + QStringLiteral("|ファイル karuta.txt は開けません."),
        kTitle + QStringLiteral("|リストのインデックスが範囲を超えています (7)"),
        FallbackBox(QStringLiteral("std::runtime_error")),
    };
    expected.sort();
    EXPECT_EQ(shown, expected);
}

TEST_F(ApplicationTest, QuestionsAreYesNoCancelBoxesAnsweredInAdvance) {
    for (QMessageBox::StandardButton answer :
         {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
        // One answer is queued for one question; with none left, the recorder would give the box's
        // default button instead.
        boxes.SetNextAnswer(answer);
        const DialogAnswer given =
            Dialogs::AskYesNoCancel(QStringLiteral("HRCHECK: "), QStringLiteral("'call': failed"));
        EXPECT_EQ(given, answer == QMessageBox::Yes  ? DialogAnswer::Yes
                         : answer == QMessageBox::No ? DialogAnswer::No
                                                     : DialogAnswer::Cancel);
        const QList<MessageBoxRequest> shown = boxes.Take();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].caption, QStringLiteral("HRCHECK: "));
        EXPECT_EQ(shown[0].text, QStringLiteral("'call': failed"));
        EXPECT_EQ(shown[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    }
}

TEST_F(ApplicationTest, NoBoxWaitsWhereNobodyCanSeeIt) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    // Removes the fixture's recorder, so the calls below take the path without a presenter. On the
    // offscreen platform they must return at once, with OK for a message and No for a question, or
    // the test would hang.
    MessageBoxes::SetPresenter({});
    EXPECT_EQ(MessageBoxes::Show({kTitle, QStringLiteral("text"), QMessageBox::Critical}),
              QMessageBox::Ok);
    EXPECT_EQ(Dialogs::AskYesNoCancel(QStringLiteral("HRCHECK: "), QStringLiteral("text")),
              DialogAnswer::No);
}

}  // namespace
