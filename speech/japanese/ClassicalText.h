#pragma once

#include <QList>
#include <QString>

#include "speech/japanese/Morphemes.h"

// Classical Japanese, told by its grammar and read as it is pronounced. A phrase is a run of
// text without white space, with its words as the dictionary analyses them.

// Whether the phrases of a text are in the classical language: a word conjugated the classical
// way (けり, なり, ごとし), こそ closed by a concessive form, the perfective ぬ, the auxiliary む,
// historical kana inside a word, or a haiku's cutting word.
bool ShowsClassicalLanguage(const QList<QList<Morpheme>>& phrases);

// A classical phrase as it is pronounced, kanji kept where the voice reads them as the classical
// text does: historical kana in modern kana, the particle は as わ, the auxiliary む as ん, and
// the classical readings of common words (春の夜 はるのよ, 紅葉 もみじ, 行きかふ ゆきかう).
QString PronouncedClassical(const QList<Morpheme>& words);

// The reading of a kanji that the voice leaves silent before historical okurigana (逢ひ,
// 忘らるる) and that the dictionary has no reading for on its own; empty for any other word.
QString DroppedKanjiReading(const Morpheme& word);
