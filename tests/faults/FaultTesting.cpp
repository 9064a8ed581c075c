#include "tests/faults/FaultTesting.h"

#include <sys/prctl.h>

#include <QAbstractItemView>
#include <QTest>
#include <algorithm>

#include "speech/engines/espeak/EspeakEngine.h"
#include "tests/support/testing/TestSupport.h"
#include "ui/Unit1.h"

namespace {
constexpr int kPatienceMs = 60000;
// How long a second report of the same fault would take to follow the first, at most.
constexpr int kSettleMs = 300;
}  // namespace

Deck DeckOf(TForm1& form) {
    return {Texts(*form.ListBox1->Items()), Texts(*form.ListBox2->Items()), form.LastCard};
}

Deck AfterOneRead(const QStringList& cards, const QString& lastCard) {
    QStringList unread = cards;
    unread.removeOne(lastCard);
    return {unread, {lastCard}, lastCard};
}

void PrintTo(const Deck& deck, std::ostream* os) {
    *os << "unread {" << deck.unread.join(u',').toStdString() << "}, read {"
        << deck.read.join(u',').toStdString() << "}, last card \"" << deck.lastCard.toStdString()
        << '"';
}

void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

int ChooseJapaneseVoice(TForm1& form, const QString& engine) {
    TComboBox* voices = form.ComboBox1;
    int position = -1;
    for (int i = 1; i < voices->count() && position < 0; ++i) {
        const QString name = voices->itemText(i);
        if (name.startsWith(engine) && name.contains(QStringLiteral("日本語"))) position = i;
    }
    if (position < 0) return -1;
    voices->showPopup();
    QAbstractItemView* view = voices->view();
    const QModelIndex item = view->model()->index(position, 0);
    view->scrollTo(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    return voices->ItemIndex() == position ? position : -1;
}

QStringList ErrorsAfterWaitingFor(CapturedErrors& errors, qsizetype count) {
    QStringList taken;
    const bool arrived = QTest::qWaitFor(
        [&] {
            taken << errors.Take();
            return taken.size() >= count;
        },
        kPatienceMs);
    if (!arrived) return taken;
    QTest::qWait(kSettleMs);
    taken << errors.Take();
    return taken;
}

void AdoptOrphans() {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

std::vector<pid_t> RunningDescendants() {
    const std::vector<ProcessStatus> processes = AllProcesses();
    std::vector<pid_t> running;
    for (const pid_t pid : Descendants()) {
        const auto status = std::find_if(processes.begin(), processes.end(),
                                         [pid](const ProcessStatus& p) { return p.pid == pid; });
        if (status != processes.end() && status->state != 'Z' && status->state != 'X') {
            running.push_back(pid);
        }
    }
    return running;
}

void StartLibraryThreads() {
    const std::atomic<bool> never = false;
    EspeakEngine espeak;
    espeak.Synthesize(espeak.Voices().front(), QStringLiteral("あ"), never,
                      [](int, std::span<const std::int16_t>) {});
}
