// The entry point: the application object, its title, the reader window and the message loop.
// Whatever happens, the program ends with exit code 0; a failure before the loop runs is shown
// in the error box, and then the program ends without a window.

#include "platform/Exceptions.h"
#include "platform/widgets/Application.h"
#include "speech/control/TextToSpeechControl.h"
#include "ui/Unit1.h"

int main() {
    try {
        RegisterTextToSpeechControl();
        Application->Initialize();
        Application->SetTitle(QStringLiteral("こえふだ"));
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    } catch (...) {
        Application->ShowException(Exception(QString()));
    }
    return 0;
}
