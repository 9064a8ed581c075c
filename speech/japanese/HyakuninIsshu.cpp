#include "speech/japanese/HyakuninIsshu.h"

#include <QSet>
#include <algorithm>
#include <climits>
#include <vector>

#include "speech/japanese/Kana.h"

namespace {

// A poem, or its first three or last two phrases, as the matcher compares them.
struct PoemPart {
    int poem;
    QString key;
    QString reading;
};

// The parts of every poem, and the pairs of key characters of each whole poem, for picking the
// few poems worth aligning with a text.
struct Poems {
    std::vector<PoemPart> parts;
    std::vector<QSet<quint32>> pairs;
};

quint32 Pair(QChar first, QChar second) {
    return (quint32(first.unicode()) << 16) | second.unicode();
}

QSet<quint32> PairsOf(QStringView key) {
    QSet<quint32> pairs;
    for (qsizetype i = 0; i + 1 < key.size(); ++i) pairs.insert(Pair(key[i], key[i + 1]));
    return pairs;
}

const Poems& ThePoems() {
    static const Poems poems = [] {
        Poems built;
        const QStringList& readings = HyakuninIsshuReadings();
        for (int poem = 0; poem < readings.size(); ++poem) {
            const QStringList phrases = readings[poem].split(u' ');
            const QString firstThree = phrases.mid(0, 3).join(u' ');
            const QString lastTwo = phrases.mid(3).join(u' ');
            for (const QString& reading : {readings[poem], firstThree, lastTwo}) {
                built.parts.push_back({poem, MatchingKey(reading), reading});
            }
            built.pairs.push_back(PairsOf(MatchingKey(readings[poem])));
        }
        return built;
    }();
    return poems;
}

// The limits of the matcher, each with the figures that chose it. "The hundred" are the poems
// as tests/fixtures/japanese/hyakunin-isshu.txt spells them (whole, by halves, twice, without
// spaces); "the near-poems" are tests/fixtures/japanese/near-poems.txt.
namespace Limits {
// Poems aligned with a text: those sharing the most pairs of characters with it.
constexpr std::size_t kCandidates = 6;
// A clear match scores at least this much above any other poem: four wrong kana.
constexpr int kLead = 8;
// Edits in halves per character of the part: at most three wrong kana in ten, or six wrong
// kanji guesses (the hundred need up to 0.47, 天の原 being てんのげん).
constexpr int kCostPerTen = 6;
// Characters of the part that the text lacks: at most one in eight, so that two phrases are not
// taken for three.
constexpr int kPartPerMissing = 8;
// Written kana the part does not explain: at most one in seven. The hundred need up to 2 in 17
// (0.12); the near-poems that only share words with a poem have more: 長々し夜をひとりで過ごす
// 3 in 14 (0.21), the older 田子の浦ゆうち出でて… 6 in 33 (0.18).
constexpr int kPartPerUnexplained = 7;
}  // namespace Limits

// Edits are counted in halves: a wrong kanji guess costs 1, anything else 2.
struct Alignment {
    int cost = INT_MAX;    // of the edits between the part and the stretch of text
    int missing = 0;       // characters of the part that the text lacks
    int unexplained = 0;   // edits of written kana, and characters missing: those costing 2
    qsizetype length = 0;  // of the stretch of text

    bool operator<(const Alignment& other) const {
        return cost != other.cost ? cost < other.cost : missing < other.missing;
    }
    // Characters matched, less a penalty for each edit: a whole poem with a few misread kanji
    // scores above its first three phrases read exactly.
    int Score(qsizetype partLength) const { return 2 * int(partLength) - 2 * cost; }
    // A misread kanji is forgiven more readily than kana that are not the poem's.
    bool IsClose(qsizetype partLength) const {
        return cost * 10 <= partLength * Limits::kCostPerTen &&
               missing * Limits::kPartPerMissing <= partLength &&
               unexplained * Limits::kPartPerUnexplained <= partLength;
    }
};

// The cheapest alignment of the part with a stretch of the text starting at from.
Alignment AlignAt(const ReadingToMatch& text, qsizetype from, QStringView part) {
    const qsizetype n = std::min(text.key.size() - from, part.size() * 2 + 8);
    const auto textCost = [&](qsizetype j) { return text.guessed[from + j - 1] ? 1 : 2; };
    const auto step = [](Alignment a, int cost, int missing) {
        a.cost += cost;
        a.missing += missing;
        a.unexplained += cost == 2 ? 1 : 0;
        return a;
    };
    std::vector<Alignment> row(n + 1), next(n + 1);
    row[0] = {0, 0, 0, 0};
    for (qsizetype j = 1; j <= n; ++j) row[j] = step(row[j - 1], textCost(j), 0);
    for (qsizetype i = 1; i <= part.size(); ++i) {
        next[0] = step(row[0], 2, 1);
        for (qsizetype j = 1; j <= n; ++j) {
            const bool same = part[i - 1] == text.key[from + j - 1];
            next[j] = std::min({step(row[j], 2, 1), step(next[j - 1], textCost(j), 0),
                                step(row[j - 1], same ? 0 : textCost(j), 0)});
        }
        std::swap(row, next);
    }
    // Of equally cheap stretches the longest, so that a misread end is not left over.
    Alignment best;
    for (qsizetype j = 0; j <= n; ++j) {
        if (!(best < row[j])) {
            best = row[j];
            best.length = j;
        }
    }
    return best;
}

// The poems sharing the most pairs of characters with the text ahead.
std::vector<int> Candidates(QStringView ahead) {
    const QSet<quint32> pairs = PairsOf(ahead);
    const Poems& poems = ThePoems();
    std::vector<std::pair<int, int>> shared;  // pairs shared, poem
    for (int poem = 0; poem < int(poems.pairs.size()); ++poem) {
        int count = 0;
        for (quint32 pair : pairs) count += poems.pairs[poem].contains(pair) ? 1 : 0;
        shared.emplace_back(count, poem);
    }
    const std::size_t kept = std::min(Limits::kCandidates, shared.size());
    std::partial_sort(shared.begin(), shared.begin() + kept, shared.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<int> candidates;
    for (std::size_t i = 0; i < kept; ++i) candidates.push_back(shared[i].second);
    return candidates;
}

}  // namespace

const QStringList& HyakuninIsshuReadings() {
    static const QStringList readings = {
        QStringLiteral("あきのたの かりおのいおの とまをあらみ わがころもでわ つゆにぬれつつ"),
        QStringLiteral("はるすぎて なつきにけらし しろたえの ころもほすちょう あまのかぐやま"),
        QStringLiteral("あしびきの やまどりのおの しだりおの ながながしよを ひとりかもねん"),
        QStringLiteral("たごのうらに うちいでてみれば しろたえの ふじのたかねに ゆきわふりつつ"),
        QStringLiteral("おくやまに もみじふみわけ なくしかの こえきくときぞ あきわかなしき"),
        QStringLiteral("かささぎの わたせるはしに おくしもの しろきをみれば よぞふけにける"),
        QStringLiteral("あまのはら ふりさけみれば かすがなる みかさのやまに いでしつきかも"),
        QStringLiteral("わがいおわ みやこのたつみ しかぞすむ よをうじやまと ひとわいうなり"),
        QStringLiteral("はなのいろわ うつりにけりな いたずらに わがみよにふる ながめせしまに"),
        QStringLiteral("これやこの ゆくもかえるも わかれてわ しるもしらぬも おうさかのせき"),
        QStringLiteral("わたのはら やそしまかけて こぎいでぬと ひとにわつげよ あまのつりぶね"),
        QStringLiteral("あまつかぜ くものかよいじ ふきとじよ おとめのすがた しばしとどめん"),
        QStringLiteral("つくばねの みねよりおつる みなのがわ こいぞつもりて ふちとなりぬる"),
        QStringLiteral("みちのくの しのぶもじずり たれゆえに みだれそめにし われならなくに"),
        QStringLiteral("きみがため はるののにいでて わかなつむ わがころもでに ゆきわふりつつ"),
        QStringLiteral("たちわかれ いなばのやまの みねにおうる まつとしきかば いまかえりこん"),
        QStringLiteral("ちはやぶる かみよもきかず タツタがわ からくれないに みずくくるとわ"),
        QStringLiteral("すみのえの きしによるなみ よるさえや ゆめのかよいじ ひとめよくらん"),
        QStringLiteral("なにわがた みじかきあしの ふしのまも あわでこのよを すぐしてよとや"),
        QStringLiteral("わびぬれば いまハたおなじ なにわなる みおつくしても あわんとぞおもう"),
        QStringLiteral("いまこんと いいしばかりに ながつきの ありあけのつきを まちいでつるかな"),
        QStringLiteral("ふくからに あきのくさきの しおるれば むべやまかぜを あらしというらん"),
        QStringLiteral("つきみれば ちぢにものこそ かなしけれ わがみひとつの あきにわあらねど"),
        QStringLiteral("このたびわ ぬさもとりあえず たむけやま もみじのにしき かみのまにまに"),
        QStringLiteral("なにしおわば おうさかやまの さねかずら ひとにしられで くるよしもがな"),
        QStringLiteral("おぐらやま みねのもみじば こころあらば いまひとたびの みゆきまたなん"),
        QStringLiteral("みかのはら わきてながるる いずみがわ いつみきとてか こいしかるらん"),
        QStringLiteral("やまざとわ ふゆぞさびしさ まさりける ひとめもくさも かれぬとおもえば"),
        QStringLiteral("こころあてに おらばやおらん はつしもの おきまどわせる しらぎくのはな"),
        QStringLiteral("ありあけの つれなくみえし わかれより あかつきばかり うきものわなし"),
        QStringLiteral("あさぼらけ ありあけのつきと みるまでに よしののさとに ふれるしらゆき"),
        QStringLiteral("やまがわに かぜのかけたる しがらみわ ながれもあえぬ もみじなりけり"),
        QStringLiteral("ひさかたの ひかりのどけき はるのひに しずごころなく はなのちるらん"),
        QStringLiteral("たれをかも しるひとにせん たかさごの まつもむかしの ともならなくに"),
        QStringLiteral("ひとわいさ こころもしらず ふるさとわ ハなぞむかしの かににおいける"),
        QStringLiteral("なつのよわ まだよいながら あけぬるを くものいずこに つきやどるらん"),
        QStringLiteral("しらつゆに かぜのふきしく あきののわ つらぬきとめぬ たまぞちりける"),
        QStringLiteral("わすらるる みをばおもわず ちかいてし ひとのいのちの おしくもあるかな"),
        QStringLiteral("あさじうの おののしのはら しのぶれど あまりてなどか ひとのこいしき"),
        QStringLiteral("しのぶれど いろにいでにけり わがこいわ ものやおもうと ひとのとうまで"),
        QStringLiteral("こいすちょう わがなわまだき たちにけり ひとしれずこそ おもいそめしか"),
        QStringLiteral("ちぎりきな かたみにそでを しぼりつつ すえのまつやま なみこさじとわ"),
        QStringLiteral("あいみての のちのこころに くらぶれば むかしわものを おもわざりけり"),
        QStringLiteral("おうことの たえてしなくわ なかなかに ひとをもみをも うらみざらまし"),
        QStringLiteral("あわれとも いうべきひとわ おもおえで みのいたずらに なりぬべきかな"),
        QStringLiteral("ゆらのとを わたるふなびと かじをたえ ゆくえもしらぬ こいのみちかな"),
        QStringLiteral("やえむぐら しげれるやどの さびしきに ひとこそみえね あきわきにけり"),
        QStringLiteral("かぜをいたみ いわうつなみの おのれのみ くだけてものを おもうころかな"),
        QStringLiteral("みかきもり えじのたくひの よるわもえ ひるわきえつつ ものをこそおもえ"),
        QStringLiteral("きみがため おしからざりし いのちさえ ながくもがなと おもいけるかな"),
        QStringLiteral("かくとだに えやわいぶきの さしもぐさ さしもしらじな もゆるおもいを"),
        QStringLiteral("あけぬれば くるるものとわ しりながら なおうらめしき あさぼらけかな"),
        QStringLiteral("なげきつつ ひとりぬるよの あくるまわ いかにひさしき ものとかわしる"),
        QStringLiteral("わすれじの ゆくすえまでわ かたければ きょうをかぎりの いのちともがな"),
        QStringLiteral("たきのおとわ たえてひさしく なりぬれど なこそながれて なおきこえけれ"),
        QStringLiteral("あらざらん このよのほかの おもいでに いまひとたびの おうこともがな"),
        QStringLiteral("めぐりあいて みしやそれとも わかぬまに くもがくれにし よわのつきかな"),
        QStringLiteral("ありまやま いなのささはら かぜふけば いでそよひとを わすれやわする"),
        QStringLiteral("やすらわで ねなましものを さよふけて かたぶくまでの つきをみしかな"),
        QStringLiteral("おおえやま いくののみちの とおければ まだふみもみず あまのはしだて"),
        QStringLiteral("いにしえの ならのみやこの やえざくら きょうここのえに においぬるかな"),
        QStringLiteral("よをこめて とりのそらねわ はかるとも よにおうさかの せきわゆるさじ"),
        QStringLiteral("いまわただ おもいたえなん とばかりを ひとづてならで いうよしもがな"),
        QStringLiteral("あさぼらけ うじのかわぎり たえだえに あらわれわたる せぜのあじろぎ"),
        QStringLiteral("うらみわび ほさぬそでだに あるものを こいにくちなん なこそおしけれ"),
        QStringLiteral("もろともに あわれとおもえ やまざくら はなよりほかに しるひともなし"),
        QStringLiteral("はるのよの ゆめばかりなる たまくらに かいなくたたん なこそおしけれ"),
        QStringLiteral("こころにも あらでうきよに ながらえば こいしかるべき よわのつきかな"),
        QStringLiteral("あらしふく みむろのやまの もみじばわ タツタのかわの にしきなりけり"),
        QStringLiteral("さびしさに やどをたちいでて ながむれば いずこもおなじ あきのゆうぐれ"),
        QStringLiteral("ゆうされば かどたのいなば おとずれて あしのまろやに あきかぜぞふく"),
        QStringLiteral("おとにきく たかしのはまの あだなみわ かけじやそでの ぬれもこそすれ"),
        QStringLiteral("たかさごの おのえのさくら さきにけり とやまのかすみ たたずもあらなん"),
        QStringLiteral("うかりける ひとをはつせの やまおろしよ はげしかれとわ いのらぬものを"),
        QStringLiteral("ちぎりおきし させもがつゆを いのちにて あわれことしの あきもいぬめり"),
        QStringLiteral("わたのはら こぎいでてみれば ひさかたの くもいにまがう おきつしらなみ"),
        QStringLiteral("せをはやみ いわにせかるる たきがわの われてもすえに あわんとぞおもう"),
        QStringLiteral("あわじしま かようちどりの なくこえに いくよねざめぬ すまのせきもり"),
        QStringLiteral("あきかぜに たなびくくもの たえまより もれいずるつきの かげのさやけさ"),
        QStringLiteral("ながからん こころもしらず くろかみの みだれてけさわ ものをこそおもえ"),
        QStringLiteral("ほととぎす なきつるかたを ながむれば ただありあけの つきぞのこれる"),
        QStringLiteral("おもいわび さてもいのちわ あるものを うきにたえぬわ なみだなりけり"),
        QStringLiteral("よのなかよ みちこそなけれ おもいいる やまのおくにも しかぞなくなる"),
        QStringLiteral("ながらえば またこのごろや しのばれん うしとみしよぞ いまわこいしき"),
        QStringLiteral("よもすがら ものおもうころわ あけやらで ねやのひまさえ つれなかりけり"),
        QStringLiteral("なげけとて つきやわものを おもわする かこちがおなる わがなみだかな"),
        QStringLiteral("むらさめの つゆもまだひぬ まきのはに きりたちのぼる あきのゆうぐれ"),
        QStringLiteral("なにわえの あしのかりねの ひとよゆえ みおつくしてや こいわたるべき"),
        QStringLiteral("たまのおよ たえなばたえね ながらえば しのぶることの よわりもぞする"),
        QStringLiteral("みせばやな おじまのあまの そでだにも ぬれにぞぬれし いろわかわらず"),
        QStringLiteral("きりぎりす なくやしもよの さむしろに ころもかたしき ひとりかもねん"),
        QStringLiteral("わがそでわ しおひにみえぬ おきのいしの ひとこそしらね かわくまもなし"),
        QStringLiteral("よのなかわ つねにもがもな なぎさこぐ あまのおぶねの つなでかなしも"),
        QStringLiteral("みよしのの やまのあきかぜ さよふけて ふるさとさむく ころもうつなり"),
        QStringLiteral("おおけなく うきよのたみに おおうかな わがたつそまに すみぞめのそで"),
        QStringLiteral("はなさそう あらしのにわの ゆきならで ふりゆくものわ わがみなりけり"),
        QStringLiteral("こぬひとを まつおのうらの ゆうなぎに やくやもしおの みもこがれつつ"),
        QStringLiteral("かぜそよぐ ならのおがわの ゆうぐれわ みそぎぞなつの しるしなりける"),
        QStringLiteral("ひともおし ひともうらめし あじきなく よをおもうゆえに ものおもうみわ"),
        QStringLiteral("ももしきや ふるきのきばの しのぶにも なおあまりある むかしなりけり"),
    };
    return readings;
}

void ReadingToMatch::Append(const QString& reading, bool isGuess) {
    const QString added = MatchingKey(reading);
    key += added;
    guessed.append(QList<bool>(added.size(), isGuess));
}

namespace {

// The readings of the poems the text is made of from position on, in order, trying the parts of
// the closest poem from the best scoring down: a whole poem may score best where the text holds
// only its first three phrases twice. A position found to lead nowhere is noted in deadEnds, so
// that no position is searched twice and the cost stays linear in the text, not exponential in
// its poems.
std::optional<QStringList> ReadingsFrom(const ReadingToMatch& text, qsizetype position,
                                        std::vector<bool>& deadEnds) {
    if (position == text.key.size()) return QStringList();
    if (deadEnds[position]) return std::nullopt;
    deadEnds[position] = true;

    struct Option {
        const PoemPart* part;
        Alignment alignment;
        int score;
    };
    std::vector<Option> options;
    const QStringView ahead = QStringView(text.key).mid(position, 40);
    for (int poem : Candidates(ahead)) {
        for (int part = 0; part < 3; ++part) {
            const PoemPart& candidate = ThePoems().parts[poem * 3 + part];
            const Alignment alignment = AlignAt(text, position, candidate.key);
            options.push_back({&candidate, alignment, alignment.Score(candidate.key.size())});
        }
    }
    std::stable_sort(options.begin(), options.end(),
                     [](const Option& a, const Option& b) { return a.score > b.score; });
    if (options.empty()) return std::nullopt;
    const int poem = options.front().part->poem;
    const auto otherPoem = std::find_if(options.begin(), options.end(),
                                        [&](const Option& o) { return o.part->poem != poem; });
    const int lead =
        otherPoem == options.end() ? Limits::kLead : options.front().score - otherPoem->score;
    if (lead < Limits::kLead) return std::nullopt;

    for (const Option& option : options) {
        if (option.part->poem != poem || option.alignment.length == 0 ||
            !option.alignment.IsClose(option.part->key.size())) {
            continue;
        }
        if (std::optional<QStringList> rest =
                ReadingsFrom(text, position + option.alignment.length, deadEnds)) {
            rest->prepend(option.part->reading);
            deadEnds[position] = false;
            return rest;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<QStringList> ReadingsOfPoems(const ReadingToMatch& text) {
    if (text.key.isEmpty()) return std::nullopt;
    std::vector<bool> deadEnds(text.key.size(), false);
    return ReadingsFrom(text, 0, deadEnds);
}
