#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "reading/DrawGenerator.h"
#include "speech/HTTSLib_TLB.h"

class ItemList;
class TTextToSpeech;

// The deck and the commands that run a game: the unread and read lists are the items of the
// window's two list boxes, and LastCard is the window's own member. Every command but Read
// on an empty unread list first stops the speech. No command catches a failure: it ends the
// command where it happens, and the steps before it stay done.
//
// After Prepare and after each Read the commands tell the speech control what will probably be
// spoken next: the next Read's text, LastCard for Once more, and the announcement, so that the
// control can synthesise them while the current card is heard; and, once a click selects a listed
// card, that card first, for the double-click that may follow.
class ReadingCommands {
public:
    using Clock = std::function<std::uint32_t()>;

    ReadingCommands(ItemList& unread, ItemList& read, TTextToSpeech& speech, QString& lastCard,
                    Clock clock = SecondsSinceEpoch);

    void Prepare();
    void Read();
    void OnceMore();
    void Stop();
    // Speaks the item at itemIndex of list once; -1 (no selection) raises the list error.
    void SpeakListed(const ItemList& list, int itemIndex);
    // A click selected the item at itemIndex of list: a double-click may follow at once, so its
    // card is made ready to be spoken, beside what is expected anyway. Speaks nothing.
    void SelectListed(const ItemList& list, int itemIndex);

    static std::uint32_t SecondsSinceEpoch();

    // Read speaks the card twice in a row: two readings of it.
    static constexpr int kReadCopies = 2;
    static inline const QString kCardFileName = QStringLiteral("karuta.txt");
    static inline const QString kReadyAnnouncement = QStringLiteral("準備が出来ました。");
    // Prepare selects engine mode 0 before it speaks the announcement.
    static inline const ExpectedSpeech kAnnouncement{kReadyAnnouncement, 0};

private:
    void PrepareLikelySpeech();

    ItemList& unread_;
    ItemList& read_;
    TTextToSpeech& speech_;
    QString& lastCard_;
    QString selectedCard_;  // clicked in a list since the last Prepare or Read
    Clock clock_;
    DrawGenerator generator_;
};
