#include "game/paint/CardPainter.h"

#include "game/model/CardSet.h"
#include "game/model/GameState.h"
#include "game/model/TableObject.h"
#include "game/paint/CardPictures.h"
#include "game/paint/PaintClip.h"
#include "game/paint/PictureIds.h"
#include "platform/Painting.h"
#include "rules/CardRule.h"

#include <QPainter>


namespace {

constexpr int kFaceW = 71, kFaceH = 96;
constexpr int kMarkSize = 10;

bool SeatOk(int seat) {
    return seat >= 0 && seat < kSeats;
}

// (l, t) - (r, b) with r and b exclusive.
QRect Area(int l, int t, int r, int b) {
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

// Rooms of type bit 0x20 show the bottom during the auction: it sits higher
// and my copies of its cards carry the mark.
bool RevealRoomAuction(const CCardSet& cards) {
    const CGameState& s = cards.State();
    return (cards.Context().RoomType() & 0x20) != 0 && (s.IsBiddingPhase() || s.IsCallingPhase());
}

// A picture drawn through the library's mask of its size. Without a mask (the
// library gave none) the picture is copied whole rather than lost.
void DrawPicture(QImage& dc, const CCardPictures& pictures, const QImage* picture, int x, int y) {
    if (!picture) return;
    if (const QImage* mask = pictures.MaskFor(*picture)) {
        ClippedMaskedBitmap(dc, x, y, picture->width(), picture->height(), *picture, *mask, 0, 0);
        return;
    }
    QPainter p(&dc);
    ClipPainter(p);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(x, y, *picture);
}

const QImage* SeatBack(const CCardPictures& pictures, int seat) {
    switch (seat) {
    case 0:
        return pictures.Picture(kBackLeft);
    case 1:
        return pictures.Picture(kBackTop);
    case 2:
        return pictures.Picture(kBackRight);
    default:
        return pictures.Picture(kBackLarge);
    }
}

bool IsBottomCard(const CGameState& state, int id) {
    const int n = state.BottomCountClamped();
    for (int i = 0; i < n; ++i)
        if (state.Info().bottom[i] == id) return true;
    return false;
}

// The union of 71 x 96 rectangles of the present slots, moved by origin.
template <typename SlotAt> QRect UnionOfPresent(int count, SlotAt slotAt, QPoint origin) {
    QRect r;
    for (int i = 0; i < count; ++i) {
        const CardSlot& s = slotAt(i);
        if (!s.present) continue;
        r = r.united(QRect(origin.x() + s.x, origin.y() + s.y, kFaceW, kFaceH));
    }
    return r;
}

} // namespace

QRect GetHandRect(const CCardSet& cards, int seat, QSize view) {
    const int W = view.width(), H = view.height(), E = CTableObject::GetEdgeOffset();
    switch (seat) {
    case 0:
        return Area(E, H / 2 - 108, E + 68, H / 2 + 36);
    case 1:
        return Area(W / 2 - 72, E, W / 2 + 72, E + 68);
    case 2:
        return Area(W - E - 68, H / 2 - 108, W - E, H / 2 + 36);
    case 3: {
        const int hw = cards.GetMyHandWidth();
        const int left = W / 2 - hw / 2;
        return Area(left, H - E - 110, left + hw, H - E);
    }
    default:
        return QRect();
    }
}

QRect GetPlayedOrigin(int seat, QSize view) {
    const int W = view.width(), H = view.height(), E = CTableObject::GetEdgeOffset();
    switch (seat) {
    case 0:
        return Area(E + 78, H / 2 - 84, E + 807, H / 2 + 12);
    case 1:
        return Area(W / 2 - 364, E + 78, W / 2 + 365, E + 174);
    case 2:
        return Area(W - E - 807, H / 2 - 84, W - E - 78, H / 2 + 12);
    case 3:
        return Area(W / 2 - 364, H - E - 218, W / 2 + 365, H - E - 122);
    default:
        return QRect();
    }
}

QRect GetBottomRect(const CCardSet& cards, QSize view) {
    const int W = view.width(), H = view.height();
    const int t = RevealRoomAuction(cards) ? H / 2 - 214 : H / 2 - 84;
    return Area(W / 2 - 98, t, W / 2 + 99, t + 96);
}

QRect GetPileRect(QSize view) {
    const int W = view.width(), H = view.height();
    return Area(W / 2 - 54, H / 2 - 110, W / 2 + 54, H / 2 + 38);
}

QRect GetPlayedRect(const CCardSet& cards, int seat, QSize view) {
    if (!SeatOk(seat)) return QRect();
    return GetPlayedSlotsRect(&cards.PlayedSlot(seat, 0), seat, view);
}

QRect GetPlayedSlotsRect(const CardSlot* slots48, int seat, QSize view) {
    if (!SeatOk(seat) || !slots48) return QRect();
    return UnionOfPresent(
        kHandSlots, [&](int i) -> const CardSlot& { return slots48[i]; }, GetPlayedOrigin(seat, view).topLeft());
}

bool GetHandCardsRect(const CCardSet& cards, int seat, QSize view, QRect& rect) {
    rect = QRect();
    if (!SeatOk(seat)) return false;
    rect = UnionOfPresent(
        kHandSlots, [&](int i) -> const CardSlot& { return cards.HandSlot(seat, i); },
        GetHandRect(cards, seat, view).topLeft());
    return !rect.isNull();
}

void DrawHand(QImage& dc, const CCardSet& cards, const CCardPictures& pictures, int seat, QSize view) {
    if (!SeatOk(seat)) return;
    const QPoint o = GetHandRect(cards, seat, view).topLeft();
    if (seat != kMySeat) {
        // The other seats' cards show only as backs; a face-up slot there is never drawn.
        const QImage* back = SeatBack(pictures, seat);
        for (int i = 0; i < kHandSlots; ++i) {
            const CardSlot& s = cards.HandSlot(seat, i);
            if (s.present && !s.faceUp) DrawPicture(dc, pictures, back, o.x() + s.x, o.y() + s.y);
        }
        return;
    }
    const CGameState& state = cards.State();
    const bool markBottom = state.IsBuryingPhase() || RevealRoomAuction(cards);
    const QImage* mark = pictures.Picture(kBmpBottomMark);
    const QImage* back = pictures.Picture(kBackLarge);
    for (int i = 0; i < kHandSlots; ++i) {
        const CardSlot& s = cards.HandSlot(seat, i);
        if (!s.present) continue;
        const int x = o.x() + s.x, y = o.y() + s.y;
        // A face-up slot without a card (a watched hand shorter than its slots) shows a back.
        if (!s.faceUp || !IsCardId(s.card)) {
            DrawPicture(dc, pictures, back, x, y);
            continue;
        }
        DrawPicture(dc, pictures, pictures.FacePicture(s.card), x, y);
        if (markBottom && mark && IsBottomCard(state, s.card))
            ClippedTransparentBitmap(dc, x + 2, y + 84, kMarkSize, kMarkSize, *mark, 0, 0, 0x000000);
    }
}

void DrawPlayedSlots(QImage& dc, const CardSlot* slots48, const CCardPictures& pictures, int seat,
                     QSize view) {
    if (!slots48 || !SeatOk(seat)) return;
    const QPoint o = GetPlayedOrigin(seat, view).topLeft();
    // The right seat's row grows leftwards (slot 0 rightmost): drawing it from
    // the end keeps the rightmost card on top, as for the other seats.
    const bool fromEnd = seat == 2;
    for (int k = 0; k < kHandSlots; ++k) {
        const CardSlot& s = slots48[fromEnd ? kHandSlots - 1 - k : k];
        if (s.present) DrawPicture(dc, pictures, pictures.FacePicture(s.card), o.x() + s.x, o.y() + s.y);
    }
}

void DrawPlayed(QImage& dc, const CCardSet& cards, const CCardPictures& pictures, int seat, QSize view) {
    if (!SeatOk(seat)) return;
    DrawPlayedSlots(dc, &cards.PlayedSlot(seat, 0), pictures, seat, view);
}

void DrawBottom(QImage& dc, const CCardSet& cards, const CCardPictures& pictures, QSize view) {
    const QPoint o = GetBottomRect(cards, view).topLeft();
    // Only the first bottom-size slots hold the bottom; the rest may keep a
    // longer bottom's leftovers.
    const int n = cards.State().BottomCountClamped();
    for (int i = 0; i < n; ++i) {
        const CardSlot& s = cards.BottomSlot(i);
        if (!s.present) continue;
        const QImage* picture = nullptr;
        if (s.faceUp)
            picture = s.large ? pictures.FacePicture(s.card) : nullptr;
        else
            picture = pictures.Picture(s.large ? kBackLarge : kBackSmall);
        DrawPicture(dc, pictures, picture, o.x() + s.x, o.y() + s.y);
    }
}

void DrawPile(QImage& dc, const CCardSet& cards, const CCardPictures& pictures, QSize view) {
    const QPoint o = GetPileRect(view).topLeft();
    const QImage* back = pictures.Picture(kBackSmall);
    for (int i = kPileSlots - 1; i >= 0; --i) {
        const CardSlot& s = cards.PileSlot(i);
        if (s.present && !s.faceUp) DrawPicture(dc, pictures, back, o.x() + s.x, o.y() + s.y);
    }
}
