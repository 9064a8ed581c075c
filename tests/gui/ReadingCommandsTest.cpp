/*
 * Drives the reader window's button and double-click handlers against a recording speech control
 * and checks the calls that reach it, the two card lists, LastCard and the failures. Prepare loads
 * the card file and reseeds the draw, Read moves a drawn card from ListBox1 to ListBox2 and speaks
 * it twice over, and Once more repeats LastCard. The fixture fixes the seed, so expected cards can
 * be worked out as draw modulo unread count. Calls pile up in the control until TakeCalls empties
 * them, so tests take them before the step they measure. The last test uses the real clock
 * instead.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Exceptions.h"
#include "reading/DrawGenerator.h"
#include "tests/support/testing/TestSupport.h"
#include "tests/support/window/WindowWithRecordingControl.h"

namespace {

// After seeding with 1 the generator draws 130, 10982, 1090, 11656, 7117.
constexpr std::uint32_t kSeed = 1;

// Hands the window a constant clock, so each Prepare restarts the same series of draws and the
// expected cards hold for later decks too.
class ReadingCommandsTest : public ::testing::Test, protected WindowWithRecordingControl<> {
protected:
    ReadingCommandsTest() : WindowWithRecordingControl([] { return kSeed; }) {
        control->engineCount = 1;
    }
};

// One command and what must hold after it: calls lists just what that command sent, while unread,
// read and lastCard give the whole state at that point.
struct Step {
    const char* what;
    std::function<void(TForm1&)> command;
    QStringList calls;
    QStringList unread;
    QStringList read;
    QString lastCard;
};

// The steps share one window, so each starts from the lists and LastCard its predecessor left.
// Inserting or moving a Read shifts the draws and the expectations after it.
TEST_F(ReadingCommandsTest, AGameRunsEachCommandsStepsInOrder) {
    folder.WriteCardFile("A\r\nB\r\nC\r\n");
    const QString ready = QStringLiteral("Speak:準備が出来ました。");
    const Step steps[] = {
        {"Read before any Prepare does nothing",
         [](TForm1& f) { f.Button2Click(f.Button2); },
         {},
         {},
         {},
         ""},
        {"Once more before any Read speaks an empty text",
         [](TForm1& f) { f.Button3Click(f.Button3); },
         {"StopSpeaking", "Speak:"},
         {},
         {},
         ""},
        {"Prepare",
         [](TForm1& f) { f.Button1Click(f.Button1); },
         {"StopSpeaking", "Select:0", ready},
         {"A", "B", "C"},
         {},
         ""},
        {"Read draws 130 mod 3 and speaks it twice",
         [](TForm1& f) { f.Button2Click(f.Button2); },
         {"StopSpeaking", "Speak:BB"},
         {"A", "C"},
         {"B"},
         "B"},
        {"Read draws 10982 mod 2",
         [](TForm1& f) { f.Button2Click(f.Button2); },
         {"StopSpeaking", "Speak:AA"},
         {"C"},
         {"B", "A"},
         "A"},
        {"Once more",
         [](TForm1& f) { f.Button3Click(f.Button3); },
         {"StopSpeaking", "Speak:A"},
         {"C"},
         {"B", "A"},
         "A"},
        {"Stop",
         [](TForm1& f) { f.Button4Click(f.Button4); },
         {"StopSpeaking"},
         {"C"},
         {"B", "A"},
         "A"},
        {"a read card speaks once and leaves LastCard",
         [](TForm1& f) {
             // The handler speaks the selected row, so the row is chosen first. Row 0 of the read
             // list is B, the first card read.
             f.ListBox2->SetItemIndex(0);
             f.ListBox2DblClick(f.ListBox2);
         },
         {"StopSpeaking", "Speak:B"},
         {"C"},
         {"B", "A"},
         "A"},
        {"an unread card speaks once and stays",
         [](TForm1& f) {
             // C is the sole unread card by now. Speaking it this way moves nothing, so it is
             // still there for the next Read.
             f.ListBox1->SetItemIndex(0);
             f.ListBox1DblClick(f.ListBox1);
         },
         {"StopSpeaking", "Speak:C"},
         {"C"},
         {"B", "A"},
         "A"},
        {"the last card",
         [](TForm1& f) { f.Button2Click(f.Button2); },
         {"StopSpeaking", "Speak:CC"},
         {},
         {"B", "A", "C"},
         "C"},
        {"Read with every card read does nothing, not even stop",
         [](TForm1& f) { f.Button2Click(f.Button2); },
         {},
         {},
         {"B", "A", "C"},
         "C"},
        {"Prepare starts a new deck and keeps LastCard",
         [](TForm1& f) { f.Button1Click(f.Button1); },
         {"StopSpeaking", "Select:0", ready},
         {"A", "B", "C"},
         {},
         "C"},
        {"Once more right after Prepare repeats the old deck's card",
         [](TForm1& f) { f.Button3Click(f.Button3); },
         {"StopSpeaking", "Speak:C"},
         {"A", "B", "C"},
         {},
         "C"},
    };
    // Drops the calls made while the window was created, which would otherwise be counted in the
    // first step.
    TakeCalls();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.command(form);
        EXPECT_EQ(TakeCalls(), step.calls);
        EXPECT_EQ(Texts(*form.ListBox1->Items()), step.unread);
        EXPECT_EQ(Texts(*form.ListBox2->Items()), step.read);
        EXPECT_EQ(form.LastCard, step.lastCard);
    }
    EXPECT_TRUE(errors.Take().isEmpty());
}

// In the first deck 130 mod 3 = 1 takes the second X, 10982 mod 2 = 0 the first, and the empty
// card comes last and is spoken as an empty text. Equal cards stay separate entries.
TEST_F(ReadingCommandsTest, DuplicatesEmptyCardsAndAOneCardDeckAreDrawnLikeAnyOther) {
    struct Deck {
        QByteArray file;
        QStringList spoken;  // each Read's text, in order
        QStringList read;
    };
    const Deck decks[] = {
        {"X\nX\n\n", {"XX", "XX", ""}, {"X", "X", ""}},
        {"only", {"onlyonly"}, {"only"}},
        {"", {}, {}},
    };
    for (const Deck& deck : decks) {
        folder.WriteCardFile(deck.file);
        form.Button1Click(form.Button1);
        // Drops the announcement of Prepare, so that SpokenTexts holds the texts of the Reads
        // alone.
        TakeCalls();
        // Runs one Read more than there are cards: two for the deck "only", one for the empty
        // deck. The extra Read must add no spoken text.
        for (int i = 0; i <= deck.spoken.size(); ++i) form.Button2Click(form.Button2);
        EXPECT_EQ(control->SpokenTexts(), deck.spoken);
        EXPECT_EQ(Texts(*form.ListBox2->Items()), deck.read);
        EXPECT_EQ(form.ListBox1->Items()->Count(), 0);
    }
}

TEST_F(ReadingCommandsTest, ACardOf200CharactersIsSpokenInFullAtEverySpeakingPoint) {
    QString card;
    // Runs through 80 consecutive characters from あ, so the text varies along its length.
    for (int i = 0; i < 200; ++i) card += QChar(u'あ' + i % 80);
    folder.WriteCardFile(card.toUtf8());
    form.Button1Click(form.Button1);
    TakeCalls();

    // A deck of one leaves the draw no choice, so the three commands speak the same card: Read 400
    // characters, the other two 200 each.
    form.Button2Click(form.Button2);
    form.Button3Click(form.Button3);
    form.ListBox2->SetItemIndex(0);
    form.ListBox2DblClick(form.ListBox2);
    EXPECT_EQ(control->SpokenTexts(), (QStringList{card + card, card, card}));
}

TEST_F(ReadingCommandsTest, CardsBeyondPosition32767AreDrawnOnlyOnceEnoughAboveThemHaveLeft) {
    // The draw is a number from 0 to 32767 modulo the number of unread cards.
    constexpr int kEarly = 32768;
    // The last card, 32967, comes within reach only when 200 cards above it have left: 32967 - 200
    // = 32767.
    constexpr int kCards = kEarly + 200;
    QByteArray file;
    // Each card's text is its starting position, so LastCard tells where a drawn card began.
    for (int i = 0; i < kCards; ++i) file += QByteArray::number(i) + '\n';
    folder.WriteCardFile(file);
    form.Button1Click(form.Button1);

    int earlyDrawn = 0;
    std::vector<int> lateDrawn;  // the cards beyond position 32767 drawn so far
    while (form.ListBox1->Items()->Count() > 0) {
        form.Button2Click(form.Button2);
        const int card = form.LastCard.toInt();
        // A card's position can only fall as others leave, so an early card is within reach from
        // the start and needs no check. It is still counted, because it stood above each late
        // card.
        if (card < kEarly) {
            ++earlyDrawn;
            continue;
        }
        // Late cards stand among each other in number order, so just the smaller ones already
        // drawn have moved this card up.
        const auto above = std::count_if(lateDrawn.begin(), lateDrawn.end(),
                                         [card](int drawn) { return drawn < card; });
        // The position just before the draw is the starting position less the cards above that
        // have left. Card 32800 after 30 early cards and 3 smaller late ones stood at 32800 - 30 -
        // 3 = 32767, the highest a draw can reach.
        const int position = card - earlyDrawn - int(above);
        ASSERT_LE(position, 32767)
            << "card " << card << " drawn after " << earlyDrawn << " cards above it";
        lateDrawn.push_back(card);
    }
    EXPECT_EQ(form.ListBox2->Items()->Count(), kCards);
    EXPECT_EQ(lateDrawn.size(), 200u) << "every card is drawn in the end";
}

// From six cards 130 mod 6 = 4 takes "5", 10982 mod 5 = 2 takes "3", 1090 mod 4 = 2 takes "4",
// 11656 mod 3 = 1 takes "2" and 7117 mod 2 = 1 takes "6", which leaves "1".
TEST_F(ReadingCommandsTest, TwoPreparesInOneSecondDrawTheSameOrder) {
    folder.WriteCardFile("1\n2\n3\n4\n5\n6\n");
    QStringList orders[2];
    for (QStringList& order : orders) {
        // The second Prepare gets the same seed and must restart the series. If the generator ran
        // on from the first game, the orders would differ.
        form.Button1Click(form.Button1);
        while (form.ListBox1->Items()->Count() > 0) form.Button2Click(form.Button2);
        order = Texts(*form.ListBox2->Items());
    }
    EXPECT_EQ(orders[0], orders[1]);
    EXPECT_EQ(orders[0], (QStringList{"5", "3", "4", "2", "6", "1"}));
}

TEST_F(ReadingCommandsTest, FailuresEndTheCommandWithTheStepsBeforeDone) {
    // Prepare without a card file: stopped, voice 0 selected, both lists empty, no announcement.
    folder.WriteCardFile("A\nB\n");
    form.Button1Click(form.Button1);
    // Leaves A read and B unread, so the count of 0 checked below shows that the failing Prepare
    // emptied both lists.
    form.Button2Click(form.Button2);
    QFile::remove(QStringLiteral("karuta.txt"));
    TakeCalls();
    try {
        form.Button1Click(form.Button1);
        ADD_FAILURE() << "a missing card file must fail";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ファイル karuta.txt は開けません"));
    }
    EXPECT_EQ(TakeCalls(), (QStringList{"StopSpeaking", "Select:0"}));
    EXPECT_EQ(form.ListBox1->Items()->Count() + form.ListBox2->Items()->Count(), 0);

    // A double-click without a selection stops the speech, then fails on position -1.
    try {
        // The failed Prepare left both lists empty, so there is no row that could be selected.
        form.ListBox2DblClick(form.ListBox2);
        ADD_FAILURE() << "no selection must fail";
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("リストのインデックスが範囲を超えています (-1)"));
    }
    EXPECT_EQ(TakeCalls(), (QStringList{"StopSpeaking"}));

    // The read list refusing the card: spoken, gone from the unread list, kept in LastCard.
    folder.WriteCardFile("A\nB\n");
    // Prepare seeds again, so the draw is 130 mod 2 = 0 once more and takes A.
    form.Button1Click(form.Button1);
    // Set after Prepare, while the read list is empty, so that the refusal comes when Read adds
    // its card.
    form.ListBox2->Items()->SetCapacity(0);
    TakeCalls();
    EXPECT_THROW(form.Button2Click(form.Button2), EOutOfResources);
    EXPECT_EQ(TakeCalls(), (QStringList{"StopSpeaking", "Speak:AA"}));
    EXPECT_EQ(Texts(*form.ListBox1->Items()), (QStringList{"B"}));
    EXPECT_EQ(form.LastCard, QStringLiteral("A"));
}

// Real mouse events go through the window's event handling, where a failure ends up in errors. The
// tests above call the handlers directly and catch the exception themselves.
TEST_F(ReadingCommandsTest, ButtonsAndDoubleClicksReachTheHandlersAndReportFailures) {
    folder.WriteCardFile("A\nB\n");
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_EQ(form.ListBox1->Items()->Count(), 2);
    // 130 mod 2 = 0 draws A and leaves B as row 0 of the unread list, the row double-clicked
    // below.
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_EQ(form.ListBox2->Items()->Count(), 1);
    TakeCalls();

    // A double-click on a row selects it and speaks it; on an empty list it fails on -1.
    form.show();
    QWidget* viewport = form.ListBox1->viewport();
    QTest::mouseDClick(viewport, Qt::LeftButton, {},
                       form.ListBox1->visualRect(form.ListBox1->model()->index(0, 0)).center());
    EXPECT_EQ(TakeCalls(), (QStringList{"StopSpeaking", "Speak:B"}));

    QFile::remove(QStringLiteral("karuta.txt"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_EQ(errors.Take(), (QStringList{"EFOpenError: ファイル karuta.txt は開けません"}));
    // The failed Prepare has emptied this list, so the point lies on no row and nothing gets
    // selected.
    QTest::mouseDClick(form.ListBox2->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(errors.Take(),
              (QStringList{"EStringListError: リストのインデックスが範囲を超えています (-1)"}));
}

// A window without a clock of its own seeds the draw at Prepare with the seconds since 1970, as
// the clock showed them then: five cards drawn from a thousand tell which seed it was.
TEST(RealClockTest, PrepareSeedsTheDrawWithTheWholeSecondsSince1970) {
    WindowWithRecordingControl<> window;
    QStringList cards;
    QByteArray deck;
    for (int i = 0; i < 1000; ++i) {
        cards << QString::number(i);
        deck += QByteArray::number(i) + "\r\n";
    }
    window.folder.WriteCardFile(deck);
    const auto secondsSince1970 = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };

    // The two readings bracket the moment Prepare takes its seed. If the second changes in
    // between, either value is accepted.
    const std::int64_t before = secondsSince1970();
    window.form.Button1Click(window.form.Button1);
    const std::int64_t after = secondsSince1970();
    QStringList drawn;
    for (int i = 0; i < 5; ++i) {
        window.form.Button2Click(window.form.Button2);
        drawn << window.form.LastCard;
    }

    // Replays the draw for each second Prepare can have seen and passes on the first match.
    // Running out of seconds is the failure.
    for (std::int64_t second = before; second <= after; ++second) {
        DrawGenerator generator;
        generator.Seed(std::uint32_t(second));
        QStringList unread = cards;
        QStringList expected;
        // Follows the rule of Read: the draw modulo the cards left, then that card is taken out,
        // so the divisors run 1000, 999, 998, 997, 996.
        for (int i = 0; i < 5; ++i) expected << unread.takeAt(generator.Next() % unread.size());
        if (drawn == expected) return;
    }
    ADD_FAILURE() << "the cards drawn, " << qPrintable(drawn.join(u',')) << ", follow no seed from "
                  << before << " to " << after;
}

}  // namespace
