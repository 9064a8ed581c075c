#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include "Dialogs.h"
#include "Exceptions.h"
#include "ItemList.h"

DeckFolder::DeckFolder() : previous_(QDir::currentPath()) {
    QDir::setCurrent(dir_.path());
}

DeckFolder::~DeckFolder() {
    QDir::setCurrent(previous_);
}

void DeckFolder::WriteCardFile(const QByteArray& bytes, const QString& name) {
    QFile file(dir_.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the test's card file");
}

CapturedErrors::CapturedErrors() {
    ErrorReporter::SetHandler([this](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const Exception& e) {
            errors_ << QStringLiteral("%1: %2").arg(QLatin1String(e.ClassName()), e.Message());
        } catch (const std::exception& e) {
            errors_ << QString::fromUtf8(e.what());
        }
    });
}

CapturedErrors::~CapturedErrors() {
    ErrorReporter::SetHandler({});
}

QStringList CapturedErrors::Take() {
    return std::exchange(errors_, {});
}

QStringList Texts(const ItemList& list) {
    QStringList texts;
    for (int i = 0; i < list.Count(); ++i) texts << list.Get(i);
    return texts;
}
