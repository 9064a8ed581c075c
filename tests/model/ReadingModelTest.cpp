// A long random game on the real reader window, checked after every command against a small
// model of the deck: the two lists, LastCard, the speech control's calls and the failures.
// The seed is printed; KOEFUDA_MODEL_SEED repeats a game, KOEFUDA_MODEL_COMMANDS lengthens it.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <random>

#include "platform/Exceptions.h"
#include "tests/support/testing/TestSupport.h"
#include "tests/support/window/WindowWithRecordingControl.h"

namespace {

constexpr std::uint32_t kDefaultSeed = 20261215;
constexpr int kDefaultCommands = 10'000;
const QString kCardFile = QStringLiteral("karuta.txt");

std::uint32_t FromEnvironment(const char* name, std::uint32_t fallback) {
    bool ok = false;
    const std::uint32_t value = qEnvironmentVariable(name).toUInt(&ok);
    return ok ? value : fallback;
}

// The deck as the commands must leave it, with its own draw generator.
struct DeckModel {
    QStringList unread;
    QStringList read;
    QString lastCard;
    QStringList prepared;  // the cards of the last Prepare
    std::uint32_t state = 0;

    void Seed(std::uint32_t value) {
        state = value;
        Step();
    }
    int Step() {
        state = state * 22695477u + 1u;
        return int(state >> 16 & 0x7FFF);
    }
};

struct Card {
    QString text;
    QByteArray shiftJis;
};

// Equal and empty texts on purpose. Every Shift-JIS form begins with a byte that cannot begin
// UTF-8, so a deck holding one is read as Shift-JIS.
const Card kCards[] = {
    {"A", "A"},
    {"", ""},
    {"あ", "\x82\xA0"},
    {"札",
     "\x8E"
     "D"},
    {"ｶﾙﾀ", "\xB6\xD9\xC0"},
    {" 空白 ", " \x8B\xF3\x94\x92 "},
    {"\t", "\t"},
    {"ちはやふる", "\x82\xBF\x82\xCD\x82\xE2\x82\xD3\x82\xE9"},
    {"あきのたの かりおのいおの",
     "\x82\xA0\x82\xAB\x82\xCC\x82\xBD\x82\xCC \x82\xA9\x82\xE8\x82\xA8\x82\xCC\x82\xA2\x82\xA8"
     "\x82\xCC"},
};

struct DeckFile {
    QByteArray bytes;
    QStringList cards;
};

enum class Command {
    kPrepare,
    kRead,
    kOnceMore,
    kStop,
    kSpeakUnread,
    kSpeakRead,
    kChangeVoice,
    kEditFile,
    kRemoveFile,
};

const char* Name(Command command) {
    switch (command) {
        case Command::kPrepare:
            return "Prepare";
        case Command::kRead:
            return "Read";
        case Command::kOnceMore:
            return "Once more";
        case Command::kStop:
            return "Stop";
        case Command::kSpeakUnread:
            return "double-click on the unread list";
        case Command::kSpeakRead:
            return "double-click on the read list";
        case Command::kChangeVoice:
            return "voice change";
        case Command::kEditFile:
            return "card file edited";
        case Command::kRemoveFile:
            return "card file removed";
    }
    return "?";
}

class ReadingModelTest : public ::testing::Test, protected WindowWithRecordingControl<> {
protected:
    ReadingModelTest() : WindowWithRecordingControl([this] { return clock; }) {
        control->engineCount = 2;
    }

    int Uniform(int low, int high) { return std::uniform_int_distribution(low, high)(random); }
    bool Chance(int percent) { return Uniform(1, 100) <= percent; }

    Command PickCommand() {
        // Weights: Read most, so that decks run out; file changes now and then.
        static constexpr std::array<std::pair<Command, int>, 9> kWeights{{
            {Command::kPrepare, 10},
            {Command::kRead, 30},
            {Command::kOnceMore, 8},
            {Command::kStop, 5},
            {Command::kSpeakUnread, 14},
            {Command::kSpeakRead, 14},
            {Command::kChangeVoice, 6},
            {Command::kEditFile, 10},
            {Command::kRemoveFile, 3},
        }};
        int pick = Uniform(1, 100);
        for (const auto& [command, weight] : kWeights) {
            if (pick <= weight) return command;
            pick -= weight;
        }
        return Command::kStop;
    }

    // Small decks mostly, now and then a longer one; Shift-JIS, or UTF-8 behind its mark; CR LF,
    // LF and CR mixed; the last line with or without its line end.
    DeckFile RandomDeck() {
        const int count = Chance(10) ? Uniform(20, 60) : Uniform(0, 8);
        const bool utf8 = Chance(20);
        DeckFile deck;
        if (utf8) deck.bytes = "\xEF\xBB\xBF";
        QByteArray previousEnd;
        for (int i = 0; i < count; ++i) {
            const Card& card = kCards[Uniform(0, std::size(kCards) - 1)];
            deck.cards << card.text;
            deck.bytes += utf8 ? card.text.toUtf8() : card.shiftJis;
            const bool last = i == count - 1;
            // An empty last line exists only by its line end.
            if (last && !card.text.isEmpty() && Chance(50)) break;
            // After a CR alone, an empty line ended by LF would make a CR LF.
            const bool lfWouldJoin = previousEnd == "\r" && card.text.isEmpty();
            static const QByteArray kEnds[] = {"\r\n", "\n", "\r"};
            previousEnd = kEnds[lfWouldJoin ? 2 * Uniform(0, 1) : Uniform(0, 2)];
            deck.bytes += previousEnd;
        }
        return deck;
    }

    struct Expected {
        QStringList calls;
        QString failure;
    };

    // Sets up the window for the command where it needs it, moves the model on, and returns what
    // the command must do.
    Expected Prescribe(Command command) {
        static const QString kReady = QStringLiteral("Speak:準備が出来ました。");
        switch (command) {
            case Command::kPrepare: {
                if (Chance(70)) clock = std::uint32_t(random());
                model.Seed(clock);
                model.read.clear();
                if (!deckFile) {
                    model.unread.clear();
                    model.prepared.clear();
                    return {{"StopSpeaking", "Select:0"},
                            "EFOpenError: ファイル karuta.txt は開けません"};
                }
                model.unread = model.prepared = deckFile->cards;
                return {{"StopSpeaking", "Select:0", kReady}, {}};
            }
            case Command::kRead: {
                if (model.unread.isEmpty()) return {};
                const int position = model.Step() % model.unread.size();
                model.lastCard = model.unread.takeAt(position);
                model.read << model.lastCard;
                return {{"StopSpeaking", "Speak:" + model.lastCard + model.lastCard}, {}};
            }
            case Command::kOnceMore:
                return {{"StopSpeaking", "Speak:" + model.lastCard}, {}};
            case Command::kStop:
                return {{"StopSpeaking"}, {}};
            case Command::kSpeakUnread:
            case Command::kSpeakRead: {
                const bool unreadList = command == Command::kSpeakUnread;
                TListBox* box = unreadList ? form.ListBox1 : form.ListBox2;
                const QStringList& cards = unreadList ? model.unread : model.read;
                // Mostly a row chosen now, sometimes none, sometimes whatever the list kept.
                if (!Chance(15)) {
                    const int row =
                        cards.isEmpty() || Chance(20) ? -1 : Uniform(0, cards.size() - 1);
                    box->SetItemIndex(row);
                    EXPECT_EQ(box->ItemIndex(), row);
                }
                const int row = box->ItemIndex();
                if (row < 0 || row >= cards.size()) {
                    return {{"StopSpeaking"},
                            QStringLiteral(
                                "EStringListError: リストのインデックスが範囲を超えています (%1)")
                                .arg(row)};
                }
                return {{"StopSpeaking", "Speak:" + cards[row]}, {}};
            }
            case Command::kChangeVoice: {
                const int index = Uniform(-1, control->engineCount);
                form.ComboBox1->SetItemIndex(index);
                EXPECT_EQ(form.ComboBox1->ItemIndex(), index);
                return {{"StopSpeaking", QStringLiteral("Select:%1").arg(index)}, {}};
            }
            case Command::kEditFile:
                deckFile = RandomDeck();
                folder.WriteCardFile(deckFile->bytes);
                return {};
            case Command::kRemoveFile:
                deckFile.reset();
                QFile::remove(kCardFile);
                return {};
        }
        return {};
    }

    void Run(Command command) {
        switch (command) {
            case Command::kPrepare:
                form.Button1Click(form.Button1);
                break;
            case Command::kRead:
                form.Button2Click(form.Button2);
                break;
            case Command::kOnceMore:
                form.Button3Click(form.Button3);
                break;
            case Command::kStop:
                form.Button4Click(form.Button4);
                break;
            case Command::kSpeakUnread:
                form.ListBox1DblClick(form.ListBox1);
                break;
            case Command::kSpeakRead:
                form.ListBox2DblClick(form.ListBox2);
                break;
            case Command::kChangeVoice:
                form.ComboBox1Change(form.ComboBox1);
                break;
            case Command::kEditFile:
            case Command::kRemoveFile:
                break;
        }
    }

    // The failure that left the command, as "class: message".
    QString RunCatching(Command command) {
        try {
            Run(command);
        } catch (const Exception& error) {
            return QStringLiteral("%1: %2").arg(QLatin1String(error.ClassName()), error.Message());
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }

    std::mt19937 random;
    std::uint32_t clock = 0;
    std::optional<DeckFile> deckFile;
    DeckModel model;
};

QStringList Sorted(QStringList texts) {
    texts.sort();
    return texts;
}

TEST_F(ReadingModelTest, RandomGameFollowsTheModel) {
    const std::uint32_t seed = FromEnvironment("KOEFUDA_MODEL_SEED", kDefaultSeed);
    const int commands = int(FromEnvironment("KOEFUDA_MODEL_COMMANDS", kDefaultCommands));
    std::cout << "Random game: seed " << seed << ", " << commands
              << " commands (repeat with KOEFUDA_MODEL_SEED=" << seed << ")" << std::endl;
    RecordProperty("seed", int(seed));
    random.seed(seed);
    control->calls.clear();

    std::map<QString, int> outcomes;  // what the game went through
    for (int step = 0; step < commands; ++step) {
        const Command command = PickCommand();
        const Expected expected = Prescribe(command);
        const QString failure = RunCatching(command);
        const std::string where = "command " + std::to_string(step) + " (" + Name(command) +
                                  "), seed " + std::to_string(seed);

        ASSERT_EQ(std::exchange(control->calls, {}), expected.calls) << where;
        ASSERT_EQ(failure, expected.failure) << where;
        ASSERT_EQ(Texts(*form.ListBox1->Items()), model.unread) << where;
        ASSERT_EQ(Texts(*form.ListBox2->Items()), model.read) << where;
        ASSERT_EQ(form.LastCard, model.lastCard) << where;
        // Each card of the last Prepare is in exactly one of the lists.
        ASSERT_EQ(Sorted(Texts(*form.ListBox1->Items()) + Texts(*form.ListBox2->Items())),
                  Sorted(model.prepared))
            << where;
        if (command == Command::kPrepare) {
            ASSERT_EQ(form.ListBox1->ItemIndex(), -1) << where;
            ASSERT_EQ(form.ListBox2->ItemIndex(), -1) << where;
        }

        QString outcome = Name(command);
        if (!failure.isEmpty()) outcome += " failing";
        if (command == Command::kRead && expected.calls.isEmpty()) outcome += " with nothing left";
        ++outcomes[outcome];
    }
    EXPECT_TRUE(errors.Take().isEmpty());
    for (const auto& [outcome, count] : outcomes) {
        std::cout << "  " << count << " × " << outcome.toStdString() << '\n';
    }

    // The game went down every path, the failing ones too: a game that no longer does checks
    // less than it seems to. Each is taken hundreds of times in the default game; a few times
    // is enough in a game of a tenth of its length.
    if (commands < kDefaultCommands / 10) return;
    const int least = commands / 2000;
    QStringList paths;
    for (const Command command :
         {Command::kPrepare, Command::kRead, Command::kOnceMore, Command::kStop,
          Command::kSpeakUnread, Command::kSpeakRead, Command::kChangeVoice, Command::kEditFile,
          Command::kRemoveFile}) {
        paths << QString::fromUtf8(Name(command));
    }
    paths << QStringLiteral("Prepare failing") << QStringLiteral("Read with nothing left")
          << QStringLiteral("double-click on the unread list failing")
          << QStringLiteral("double-click on the read list failing");
    for (const QString& path : paths) {
        EXPECT_GE(outcomes[path], least) << qPrintable(path) << ", seed " << seed;
    }
}

}  // namespace
