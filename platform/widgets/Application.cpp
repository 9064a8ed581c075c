#include "platform/widgets/Application.h"

#include <cxxabi.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "platform/Dialogs.h"

namespace {

MessageBoxes::Presenter presenter;

bool NobodyCanSeeBoxes() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

QMessageBox::StandardButton ShowOnScreen(const MessageBoxRequest& request) {
    QMessageBox box(request.icon, request.caption, request.text, request.buttons);
    box.setDefaultButton(request.defaultButton);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString CurrentExceptionClassName() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) return {};
    int status = 0;
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 ? demangled : type->name());
    std::free(demangled);
    return name;
}

QString ModuleFileName() {
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName();
}

DialogAnswer AskOnScreen(const QString& caption, const QString& text) {
    switch (MessageBoxes::Show({caption, text, QMessageBox::NoIcon,
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                QMessageBox::No})) {
        case QMessageBox::Yes:
            return DialogAnswer::Yes;
        case QMessageBox::Cancel:
            return DialogAnswer::Cancel;
        default:
            return DialogAnswer::No;
    }
}

// Ends the message loop once the main form has closed (and not merely been asked to).
class MainFormCloseWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            auto* form = static_cast<QWidget*>(watched);
            QTimer::singleShot(0, this, [form] {
                if (!form->isVisible()) QCoreApplication::exit(0);
            });
        }
        return false;
    }
};

// Qt's messages while it connects to the window system, held back until it is known whether
// it can: Qt ends the process with a fatal message when it cannot open a display.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<HeldMessage> heldMessages;

void HoldWhileConnecting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        heldMessages.append({type, QByteArray(context.category), text});
        return;
    }
    // Qt's own warning says why, such as "could not connect to display :0".
    const QString reason =
        (heldMessages.isEmpty() ? text.section(u'\n', 0, 0) : heldMessages.first().text).trimmed();
    std::fprintf(stderr, "koefuda: 画面を開けません: %s\n", qUtf8Printable(reason));
    std::fflush(stderr);
    std::_Exit(0);
}

// The program's name in argv[0]; the program reads no command line.
int argumentCount = 1;
char programName[] = "koefuda";
char* arguments[] = {programName, nullptr};

}  // namespace

// Never destroyed: the program's own objects are gone when Run returns, and nothing of Qt's
// may be torn down after Qt's own clean-up at exit.
TApplication* const Application = new TApplication;

QMessageBox::StandardButton MessageBoxes::Show(const MessageBoxRequest& request) {
    if (presenter) return presenter(request);
    if (QApplication::instance() == nullptr || NobodyCanSeeBoxes()) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(request.caption),
                     qUtf8Printable(request.text));
        return request.defaultButton;
    }
    return ShowOnScreen(request);
}

void MessageBoxes::SetPresenter(Presenter newPresenter) {
    presenter = std::move(newPresenter);
}

std::unique_ptr<QApplication> EventLoopApplication::Open(int& argc, char** argv) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    const QtMessageHandler previous = qInstallMessageHandler(HoldWhileConnecting);
    std::unique_ptr<QApplication> application(new EventLoopApplication(argc, argv));
    qInstallMessageHandler(previous);
    for (const HeldMessage& message : std::exchange(heldMessages, {})) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    return application;
}

bool EventLoopApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ErrorReporter::Report(std::current_exception());
        return false;
    }
}

const QString TApplication::kFallbackCaption = QStringLiteral("アプリケーション エラー");

TApplication::TApplication() = default;

TApplication::~TApplication() {
    DestroyForms();
    if (handlersInstalled_) {
        ErrorReporter::SetHandler({});
        Dialogs::SetQuestionHandler({});
    }
}

void TApplication::Initialize() {
    if (QApplication::instance() == nullptr) {
        ownApplication_ = EventLoopApplication::Open(argumentCount, arguments);
    }
    // The desktop entry carries the executable's name.
    QGuiApplication::setDesktopFileName(QCoreApplication::applicationName());
    QIcon icon;
    const QDir icons(QStringLiteral(":/MAINICON"));
    for (const QString& name : icons.entryList(QDir::Files)) {
        // The scalable picture needs an image plugin that may be missing; the bitmap does not.
        if (QImageReader(icons.filePath(name)).canRead()) icon.addFile(icons.filePath(name));
    }
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
    ErrorReporter::SetHandler([this](std::exception_ptr error) { HandleException(error); });
    Dialogs::SetQuestionHandler(AskOnScreen);
    handlersInstalled_ = true;
}

// Not the application display name: on X11 Qt appends that to every other window's caption,
// and the boxes must carry their captions as given.
void TApplication::SetTitle(const QString& title) {
    title_ = title;
}

void TApplication::Adopt(QWidget* form) {
    forms_.emplace_back(form);
    if (mainForm_ == nullptr) mainForm_ = form;
}

void TApplication::DestroyForms() {
    for (auto& form : forms_) form->hide();
    forms_.clear();
}

void TApplication::Run() {
    if (mainForm_ == nullptr) return;
    MainFormCloseWatcher watcher;
    mainForm_->installEventFilter(&watcher);
    QApplication::setQuitOnLastWindowClosed(false);
    mainForm_->show();
    mainForm_->activateWindow();
    QApplication::exec();
    if (mainForm_ != nullptr) mainForm_->removeEventFilter(&watcher);
    DestroyForms();
    ownApplication_.reset();
}

void TApplication::HandleException(std::exception_ptr error) {
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowException(e);
    } catch (...) {
        MessageBoxes::Show({kFallbackCaption, FallbackBoxText(CurrentExceptionClassName()),
                            QMessageBox::Critical});
    }
}

void TApplication::ShowException(const Exception& error) {
    MessageBoxes::Show({title_, ErrorBoxText(error.Message()), QMessageBox::Critical});
}

QString TApplication::ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + u'.';
    return message;
}

QString TApplication::FallbackBoxText(const QString& className) {
    // The failing address is not known once the exception has been caught.
    const QString address = QStringLiteral("%1").arg(0, int(sizeof(void*) * 2), 16, QChar(u'0'));
    return QStringLiteral("%1 がモジュール %2 の %3 で発生しました。\r\n%4%5\r\n")
        .arg(className, ModuleFileName(), address, QString(), QString());
}
