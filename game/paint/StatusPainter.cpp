/*
 * Writes up to three rows at the left edge of dc: trump, banker, bid. Text goes through one
 * QPainter, which is closed while the card pictures are blitted straight into the image and then
 * opened again.
 */
#include "game/paint/StatusPainter.h"

#include "game/model/GameState.h"
#include "game/paint/CardPictures.h"
#include "game/paint/PaintClip.h"
#include "game/paint/TextDrawing.h"

#include <QPainter>

#include <algorithm>

void DrawStatus(QImage& dc, const CGameState& state, const CCardPictures* pictures, const QFont& font,
                const std::string& bankerName) {
    if (dc.isNull()) return;
    const GAME_TABLE_INFO& t = state.Info();
    QPainter p(&dc);
    ClipPainter(p);
    p.setFont(font);
    p.setPen(QColor(255, 255, 0));
    p.setBackgroundMode(Qt::TransparentMode);
    if (t.trumpCallCount > 0) {
        TextAt(p, 2, 6, QStringLiteral("主"));
        // The count and the card come from the server: only the pictures that
        // fit the box are drawn, and only for a real card.
        const int n = std::min(t.trumpCallCount, CGameState::kMaxStatusPictures);
        const QImage* face = pictures ? pictures->FacePicture(t.trumpCallCard) : nullptr;
        const QImage* mask = pictures ? pictures->MaskPicture() : nullptr;
        if (face && mask) {
            p.end();
            // The pictures overlap: each is 16 px wide but starts 14 px after the one before, so
            // the third (i = 2) starts at x = 50.
            for (int i = 0; i < n; ++i)
                ClippedMaskedBitmap(dc, 22 + 14 * i, 2, 16, 30, *face, *mask, 0, 0);
            // begin() resets the painter's state, so clip, font and pen are set again for the rows
            // below.
            p.begin(&dc);
            ClipPainter(p);
            p.setFont(font);
            p.setPen(QColor(255, 255, 0));
        }
    }
    if (t.winningBid > 0) {
        TextAt(p, 2, 58, QString::fromUtf8("叫:%1分").arg(t.winningBid));
        TextAt(p, 2, 32, QString::fromUtf8("庄:") + QString::fromStdString(bankerName));
    }
}
