#pragma once

// What the fault tests share: the reader window driven as a player drives it, and what is
// checked after each fault.

#include <QString>
#include <QStringList>
#include <ostream>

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

// Waits until count errors in all have been shown from the moment of the call, and gives every
// error shown meanwhile. Errors are shown in the order they happen, so one shown twice comes
// before what the next utterance shows: a test checks that an error is shown once by having
// something else happen next and finding nothing before it.
QStringList ErrorsWhenShown(CapturedErrors& errors, qsizetype count);

// eSpeak NG starts a thread of its own, once, that lives as long as the process. Called before
// the threads are counted for a baseline, so that the baseline includes it.
void StartLibraryThreads();
