// The error box as a person meets it, on a real X display with a window manager: run under
// scripts/with-xvfb.sh with QT_QPA_PLATFORM=xcb (CTest does).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/widgets/Application.h"
#include "tests/support/control/RecordingControl.h"
#include "ui/Unit1.h"

namespace {

TEST(ErrorBoxTest, IsModalToTheWholeProgramAndTheFocusReturnsWhereItWas) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TApplication application;
    application.Initialize();
    application.SetTitle(QStringLiteral("こえふだ"));
    auto control = std::make_shared<RecordingControl>();
    ScopedControlClass registration{control};
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.ListBox2->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == form.ListBox2; }));

    // While the box is open: what it is, and whether a click on 停止 gets through.
    QString caption;
    Qt::WindowModality modality = Qt::NonModal;
    QStringList callsWhileOpen;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        caption = box->windowTitle();
        modality = box->windowModality();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
        control->calls.clear();
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                          form.Button4->geometry().center());
        // Clicks are taken in order: once the box has taken the next one, the window has had
        // its chance at the first.
        const QAbstractButton* ok = box->button(QMessageBox::Ok);
        QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {},
                          ok->mapTo(box, ok->rect().center()));
        callsWhileOpen = control->calls;
        if (box->isVisible()) {
            ADD_FAILURE() << "the box did not take the click on OK";
            box->button(QMessageBox::Ok)->click();
        }
    });
    // A double-click on the empty read list fails, and the error box shows it.
    QTest::mouseDClick(form.ListBox2->viewport(), Qt::LeftButton, {}, QPoint(20, 20));

    EXPECT_EQ(caption, QStringLiteral("こえふだ"));
    EXPECT_EQ(modality, Qt::ApplicationModal);
    EXPECT_TRUE(callsWhileOpen.isEmpty()) << "the window took a click while the box was open";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == form.ListBox2; }));

    // Once the box is gone the window takes clicks again.
    control->calls.clear();
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, form.Button4->geometry().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return control->calls == QStringList{"StopSpeaking"}; }));
}

}  // namespace
