#pragma once
// The status box in the table's top-left corner: the called trump card's
// pictures, the bid and the banker. A function of the const state.

#include <QFont>
#include <QImage>

#include <string>

class CCardPictures;
class CGameState;

// The status box into dc (view coordinates); pictures may be null (no card pictures drawn).
void DrawStatus(QImage& dc, const CGameState& state, const CCardPictures* pictures, const QFont& font,
                const std::string& bankerName);
