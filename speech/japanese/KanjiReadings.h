#pragma once

#include <QString>
#include <QStringView>

// Whether a word as written, in kanji and kana, can be read as a sound (a MatchingKey): as the
// dictionary reads the whole word (紅葉 もみじ), or each kanji with one of the readings the IPA
// dictionary's words give it (閉 と, し, へい, ...), a reading's last kana doubled as a small っ
// before another (一 いっ), and each kana as itself. A kanji the dictionary has no word for may be
// read as any one to four kana.
bool CanBeReadAs(const QString& spelling, QStringView sound);
