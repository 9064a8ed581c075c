#pragma once

// The application object: the title, the forms it owns, the message loop and the error
// boxes through which every failure reaches the user.

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Exceptions.h"

// One message box as the program asks for it. Every box is modal to the whole program.
struct MessageBoxRequest {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    // The answer given when nobody can answer.
    QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
};

// Every box the program shows passes through here.
class MessageBoxes {
public:
    using Presenter = std::function<QMessageBox::StandardButton(const MessageBoxRequest&)>;

    // Shows the box and returns the button pressed. On a platform that draws nothing a
    // person could see (offscreen, minimal) the box is written to standard error and answered
    // with its default button, so that it can never wait for ever.
    static QMessageBox::StandardButton Show(const MessageBoxRequest& request);
    // Puts a presenter in place of the screen, as tests do to read and answer every box; an
    // empty presenter restores the screen.
    static void SetPresenter(Presenter presenter);
};

// The program's connection to the window system: Qt's QApplication, with three differences.
// - An exception that leaves the handling of any event goes to the error reporter (the
//   application's exception handler once Initialize has run), and the loop goes on.
// - Qt's own high-DPI scaling is off: the reader window scales itself, its font by the screen's
//   logical DPI and its layout by the measured text height, and keeps its position unscaled.
// - When no display can be opened, the program says so in one line on standard error and ends
//   with exit code 0, where Qt would abort.
class EventLoopApplication : public QApplication {
public:
    static std::unique_ptr<QApplication> Open(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    EventLoopApplication(int& argc, char** argv) : QApplication(argc, argv) {}
};

class TApplication {
public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Connects to the window system (EventLoopApplication, unless a QApplication exists
    // already), loads the application icon from the MAINICON resource folder, and routes
    // failures and questions to the boxes below.
    void Initialize();

    const QString& Title() const { return title_; }
    // The caption of the error boxes and the name the desktop shows for the program.
    void SetTitle(const QString& title);

    // Constructs a form owned by the application; the first one becomes the main form. When
    // construction fails, reference is null and the exception goes on.
    template <class TForm>
    void CreateForm(TForm*& reference) {
        try {
            reference = new TForm();
        } catch (...) {
            reference = nullptr;
            throw;
        }
        Adopt(reference);
    }
    QWidget* MainForm() const { return mainForm_; }

    // Shows the main form and runs the message loop until the main form is closed; then
    // destroys the forms, and the window system connection if Initialize made it.
    void Run();

    // Where every failure that leaves an event handler goes: EAbort is silent, a platform
    // exception is shown in the error box, anything else in the fallback box.
    void HandleException(std::exception_ptr error);
    // The error box: the message by the text rule below, the title as caption, an error icon
    // and one OK button.
    void ShowException(const Exception& error);

    // A message that ends in a character above "." gets a "." added.
    static QString ErrorBoxText(const QString& message);
    // The fallback box's text for an exception of the named class.
    static QString FallbackBoxText(const QString& className);
    static const QString kFallbackCaption;

private:
    void Adopt(QWidget* form);
    void DestroyForms();

    std::unique_ptr<QApplication> ownApplication_;
    QString title_;
    std::vector<std::unique_ptr<QWidget>> forms_;
    QPointer<QWidget> mainForm_;
    bool handlersInstalled_ = false;
};

extern TApplication* const Application;
