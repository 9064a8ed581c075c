#pragma once

#include <QString>
#include <atomic>
#include <functional>

#include "speech/japanese/ReadingPlan.h"

// A card may be a line of megabytes. The front-end plans it piece by piece, so that its time and
// memory grow with the text no faster than a piece's do, and so that it can stop between pieces.

// Where the text is cut: after the last white space, or else the last end of a sentence or
// clause, that leaves a piece of at most longest characters and at least half as many; failing
// both, at longest. The end of every piece but the last, in order.
QList<qsizetype> PieceEnds(QStringView text, qsizetype longest);

// The plan of the text made of the plans of its pieces, each made by planPiece: prose running on
// from one piece into the next stays one phrase. Once stop is set, no further piece is planned,
// and the plan covers only the pieces before.
ReadingPlan PlanPieceByPiece(const QString& text, const std::atomic<bool>& stop,
                             const std::function<ReadingPlan(const QString&)>& planPiece);
