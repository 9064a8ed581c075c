#include "ReadingCommands.h"

#include <ctime>

#include "CardListFile.h"
#include "HTTSLib_OCX.h"
#include "ItemList.h"

ReadingCommands::ReadingCommands(ItemList& unread, ItemList& read, TTextToSpeech& speech,
                                 QString& lastCard, Clock clock)
    : unread_(unread),
      read_(read),
      speech_(speech),
      lastCard_(lastCard),
      clock_(std::move(clock)) {}

std::uint32_t ReadingCommands::SecondsSinceEpoch() {
    return static_cast<std::uint32_t>(std::time(nullptr));
}

void ReadingCommands::Prepare() {
    speech_.StopSpeaking();
    generator_.Seed(clock_());
    speech_.Select(0);
    unread_.Clear();
    read_.Clear();
    LoadCardList(kCardFileName, unread_);
    speech_.Speak(kReadyAnnouncement);
}

void ReadingCommands::Read() {
    if (unread_.Count() == 0) return;
    speech_.StopSpeaking();
    const int position = generator_.Next() % unread_.Count();
    lastCard_ = unread_.Get(position);
    speech_.Speak(lastCard_ + lastCard_);
    unread_.Delete(position);
    read_.Add(lastCard_);
}

void ReadingCommands::OnceMore() {
    speech_.StopSpeaking();
    speech_.Speak(lastCard_);
}

void ReadingCommands::Stop() {
    speech_.StopSpeaking();
}

void ReadingCommands::SpeakListed(const ItemList& list, int itemIndex) {
    speech_.StopSpeaking();
    speech_.Speak(list.Get(itemIndex));
}
