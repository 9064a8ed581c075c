// koefuda-reading, run as a user runs it: in a deck's folder, or on a named file.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "tests/support/testing/TestSupport.h"

namespace {

struct ToolRun {
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

ToolRun RunTool(const QStringList& arguments,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(KOEFUDA_READING_TOOL), arguments);
    EXPECT_TRUE(tool.waitForFinished(60000));
    ToolRun run;
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.lines = QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n');
    if (run.lines.last().isEmpty()) run.lines.removeLast();
    run.errors = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

QByteArray SampleDeckBytes() {
    QFile file(QStringLiteral(KOEFUDA_SAMPLE_DECK));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

TEST(KoefudaReadingToolTest, ReadsKarutaTxtInTheCurrentFolderLikePrepare) {
    DeckFolder folder;
    folder.WriteCardFile(SampleDeckBytes());
    const ToolRun run = RunTool({});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_EQ(run.lines.size(), 100);
    // The sample deck is written as it is read.
    EXPECT_EQ(run.lines.first(),
              "あきのたの かりおのいおの とまをあらみ わがころもでわ つゆにぬれつつ");
    EXPECT_EQ(run.lines[19],
              "わびぬれば いまハたおなじ なにわなる みおつくしても あわんとぞおもう");
    EXPECT_TRUE(run.errors.isEmpty());
}

TEST(KoefudaReadingToolTest, PrintsWhatTheVoiceIsGivenForEachCardOfANamedFile) {
    DeckFolder folder;
    folder.WriteCardFile(
        "\xEF\xBB\xBF"
        "天の原ふりさけ見れば春日なる三笠の山に出でし月かも\r\n"
        "\r\n"
        "犬も歩けば棒に当たる\r\n"
        "人の問ふまで\r\n",
        QStringLiteral("kanji deck.txt"));
    const ToolRun run = RunTool({QStringLiteral("kanji deck.txt")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.lines, (QStringList{
                             "あまのはら ふりさけみれば かすがなる みかさのやまに いでしつきかも",
                             "",
                             "犬も歩けば棒に当たる",
                             "人の問うまで",
                         }));
}

TEST(KoefudaReadingToolTest, AFileThatCannotBeReadOrAStrayArgumentFails) {
    DeckFolder folder;
    const ToolRun missing = RunTool({QStringLiteral("missing.txt")});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(missing.lines.isEmpty());
    EXPECT_TRUE(missing.errors.contains(QStringLiteral("ファイル missing.txt は開けません")))
        << missing.errors.toStdString();

    const ToolRun noDeck = RunTool({});
    EXPECT_NE(noDeck.exitCode, 0);
    EXPECT_TRUE(noDeck.errors.contains(QStringLiteral("ファイル karuta.txt は開けません")));

    folder.WriteCardFile(SampleDeckBytes());
    const ToolRun twoFiles = RunTool({QStringLiteral("karuta.txt"), QStringLiteral("karuta.txt")});
    EXPECT_NE(twoFiles.exitCode, 0);
    EXPECT_TRUE(twoFiles.lines.isEmpty());
    EXPECT_TRUE(twoFiles.errors.contains(QStringLiteral("koefuda-reading [FILE]")));
}

// MeCab finds its dictionary through its configuration, which MECABRC names: a missing one
// leaves the front-end without its dictionary, as a broken installation would.
TEST(KoefudaReadingToolTest, WithoutTheFrontEndsDictionaryItSaysSoAndFails) {
    DeckFolder folder;
    folder.WriteCardFile(SampleDeckBytes());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MECABRC"),
                       folder.Path() + QStringLiteral("/missing-mecabrc"));
    const ToolRun run = RunTool({}, environment);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.lines.isEmpty()) << qPrintable(run.lines.join(u'\n'));
    EXPECT_TRUE(run.errors.startsWith(QStringLiteral("koefuda-reading: 読み方の辞書 ")))
        << run.errors.toStdString();
}

}  // namespace
