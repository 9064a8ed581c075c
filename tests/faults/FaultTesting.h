#pragma once

// What the fault tests share: the reader window driven as a player drives it, and what is
// checked after each fault.

#include <sys/types.h>

#include <QString>
#include <QStringList>
#include <ostream>
#include <vector>

class QAbstractButton;
class TForm1;
class CapturedErrors;

// The cards of a small deck, in kana, which every Japanese voice reads.
inline const QStringList kCards = {QStringLiteral("あきのたの"), QStringLiteral("はるすぎて"),
                                   QStringLiteral("ちはやぶる")};

// The deck as the window holds it.
struct Deck {
    QStringList unread;
    QStringList read;
    QString lastCard;

    bool operator==(const Deck&) const = default;
};
Deck DeckOf(TForm1& form);
// The deck after Prepare and one Read that drew lastCard from cards.
Deck AfterOneRead(const QStringList& cards, const QString& lastCard);
void PrintTo(const Deck& deck, std::ostream* os);

// A left click on the button, as the user gives it.
void Click(QAbstractButton* button);

// Picks the voice list's first Japanese voice of the engine with the mouse: opens the list and
// clicks the item. Gives its position, or -1 when there is no such voice.
int ChooseJapaneseVoice(TForm1& form, const QString& engine);

// Waits for count errors in all from the moment of the call, then waits a little more for any
// that should not come, and gives them.
QStringList ErrorsAfterWaitingFor(CapturedErrors& errors, qsizetype count);

// eSpeak NG starts a thread of its own, once, that lives as long as the process. Called before
// the threads are counted for a baseline, so that the baseline includes it.
void StartLibraryThreads();

// Makes this process adopt the orphans of its descendants, so that a program's child that
// outlives the program still counts as left behind.
void AdoptOrphans();
// The descendants of this process that are still running; dead orphans it adopted do not count.
std::vector<pid_t> RunningDescendants();
