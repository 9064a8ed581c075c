#pragma once

#include <QString>

#include "speech/japanese/ReadingPlan.h"

// How a Japanese text is pronounced, as a Japanese voice should be given it. A text made of known
// poems of the Hyakunin Isshu gets their traditional readings, whatever their spelling. A
// classical text has its historical kana written as pronounced. Any other text is left alone.

// For a voice that reads kanji (Open JTalk).
ReadingPlan PlanReading(const QString& text);
// The plan's text.
QString SpokenJapanese(const QString& text);

// For a voice that reads kana only (eSpeak NG's Japanese voice): the whole text in kana, with
// the dictionary's readings for the kanji.
ReadingPlan PlanReadingInKana(const QString& text);
QString SpokenJapaneseInKana(const QString& text);
