#pragma once

#include <QStringList>
#include <memory>
#include <utility>

#include "reading/ReadingCommands.h"
#include "tests/support/control/RecordingControl.h"
#include "tests/support/testing/TestSupport.h"
#include "ui/Unit1.h"

// The reader window over a recording control, in a deck folder of its own, with the errors that
// reach the application captured. Control is RecordingControl or a test's own kind of it; the
// clock seeds the draw at each Prepare.
template <class Control = RecordingControl>
class WindowWithRecordingControl {
public:
    explicit WindowWithRecordingControl(
        ReadingCommands::Clock clock = ReadingCommands::SecondsSinceEpoch,
        std::shared_ptr<Control> recordingControl = std::make_shared<Control>())
        : control(std::move(recordingControl)), registration(control), form(nullptr, clock) {}

    // The control's calls since the last time they were taken.
    QStringList TakeCalls() { return std::exchange(control->calls, {}); }

    DeckFolder folder;
    CapturedErrors errors;
    const std::shared_ptr<Control> control;
    ScopedControlClass registration;
    TForm1 form;
};
