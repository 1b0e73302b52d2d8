#include "game/paint/CardPainter.h"

#include "game/model/CardSet.h"
#include "game/paint/CardGeometry.h"
#include "game/model/GameState.h"
#include "game/model/TableObject.h"
#include "game/paint/CardPictures.h"
#include "game/paint/PaintClip.h"
#include "game/paint/PictureIds.h"
#include "platform/Painting.h"
#include "rules/CardRule.h"

#include <QPainter>

#include <algorithm>
#include <climits>


namespace {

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

// One card of a hand as it is drawn: its picture at (x, y) through the mask of its size.
struct HandCard {
    const QImage* picture = nullptr;
    const QImage* mask = nullptr;
    int x = 0, y = 0;
    int slot = 0;
};

// The part of a hand's card (in its picture's coordinates) that still shows
// once the next card is drawn over it. The hand's cards overlap in steps, so
// most of each is covered by the next: only what a next card through the same
// mask leaves uncovered is blitted (the corners stay exact). A card without a
// mask of its size or a next card, or before a next card that draws nothing, shows whole.
CCardPictures::Parts ShowingPart(const HandCard& card, const HandCard* next, const CCardPictures& pictures) {
    if (!next || !next->picture || !card.mask || next->mask != card.mask) return {{card.picture->rect(), QRect()}, 1};
    return pictures.UncoveredPart(card.mask, next->x - card.x, next->y - card.y);
}

// A hand's cards in their order, each drawn only where the next leaves it showing;
// after(card) runs once each card is down (my bottom marks).
template <typename After>
void DrawHandCards(QImage& dc, const CCardPictures& pictures, const HandCard* cards, int n, After after) {
    for (int i = 0; i < n; ++i) {
        const HandCard& c = cards[i];
        // Most paints are of other parts of the table: a card outside the clip costs no more.
        const bool shows =
            c.picture && CPaintClip::Touches(QRect(c.x, c.y, c.picture->width(), c.picture->height()));
        if (shows && c.mask) {
            const CCardPictures::Parts parts = ShowingPart(c, i + 1 < n ? &cards[i + 1] : nullptr, pictures);
            for (int k = 0; k < parts.count; ++k) {
                const QRect& part = parts.rect[k];
                if (!part.isEmpty())
                    ClippedMaskedBitmap(dc, c.x + part.x(), c.y + part.y(), part.width(), part.height(), *c.picture,
                                        *c.mask, part.x(), part.y());
            }
        } else if (shows) {
            DrawPicture(dc, pictures, c.picture, c.x, c.y);
        }
        after(c);
    }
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

// The union of size-sized rectangles at the present slots, moved by origin;
// null when no slot is present. Corners gathered first: a paint asks this of
// every hand, so no rectangle is united slot by slot.
template <typename SlotAt> QRect UnionOfPresent(int count, SlotAt slotAt, QPoint origin, QSize size) {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int i = 0; i < count; ++i) {
        const CardSlot& s = slotAt(i);
        if (!s.present) continue;
        left = std::min(left, s.x);
        top = std::min(top, s.y);
        right = std::max(right, s.x);
        bottom = std::max(bottom, s.y);
    }
    if (left > right) return QRect();
    return QRect(origin.x() + left, origin.y() + top, right - left + size.width(), bottom - top + size.height());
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
    return Area(W / 2 - 98, t, W / 2 + 99, t + kCardHeight);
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
        kHandSlots, [&](int i) -> const CardSlot& { return slots48[i]; }, GetPlayedOrigin(seat, view).topLeft(),
        QSize(kCardWidth, kCardHeight));
}

bool GetHandCardsRect(const CCardSet& cards, int seat, QSize view, QRect& rect) {
    rect = QRect();
    if (!SeatOk(seat)) return false;
    rect = UnionOfPresent(
        kHandSlots, [&](int i) -> const CardSlot& { return cards.HandSlot(seat, i); },
        GetHandRect(cards, seat, view).topLeft(), QSize(kCardWidth, kCardHeight));
    return !rect.isNull();
}

void DrawHand(QImage& dc, const CCardSet& cards, const CCardPictures& pictures, int seat, QSize view) {
    if (!SeatOk(seat)) return;
    const QPoint o = GetHandRect(cards, seat, view).topLeft();
    // Most paints are of other parts of the table: a hand they do not reach
    // is left before any of its pictures is looked up.
    QSize extent = seat == kMySeat ? pictures.FaceExtent().expandedTo(QSize(2 + kMarkSize, 84 + kMarkSize)) : QSize();
    if (const QImage* back = seat == kMySeat ? pictures.Picture(kBackLarge) : SeatBack(pictures, seat))
        extent = extent.expandedTo(back->size());
    const QRect reach = UnionOfPresent(
        kHandSlots, [&](int i) -> const CardSlot& { return cards.HandSlot(seat, i); }, o, extent);
    if (reach.isNull() || !CPaintClip::Touches(reach))
        return;
    HandCard drawn[kHandSlots];
    int n = 0;
    // A card without a picture draws nothing but keeps its place (and its mark).
    auto add = [&](const QImage* picture, const CardSlot& s, int slot) {
        drawn[n++] = {picture, picture ? pictures.MaskFor(*picture) : nullptr, o.x() + s.x, o.y() + s.y, slot};
    };
    if (seat != kMySeat) {
        // The other seats' cards show only as backs; a face-up slot there is never drawn.
        const QImage* back = SeatBack(pictures, seat);
        for (int i = 0; i < kHandSlots; ++i) {
            const CardSlot& s = cards.HandSlot(seat, i);
            if (s.present && !s.faceUp) add(back, s, i);
        }
        DrawHandCards(dc, pictures, drawn, n, [](const HandCard&) {});
        return;
    }
    const CGameState& state = cards.State();
    const bool markBottom = state.IsBuryingPhase() || RevealRoomAuction(cards);
    const QImage* mark = pictures.Picture(kBmpBottomMark);
    const QImage* back = pictures.Picture(kBackLarge);
    for (int i = 0; i < kHandSlots; ++i) {
        const CardSlot& s = cards.HandSlot(seat, i);
        if (!s.present) continue;
        // A face-up slot without a card (a watched hand shorter than its slots) shows a back.
        add(!s.faceUp || !IsCardId(s.card) ? back : pictures.FacePicture(s.card), s, i);
    }
    DrawHandCards(dc, pictures, drawn, n, [&](const HandCard& c) {
        const CardSlot& s = cards.HandSlot(seat, c.slot);
        if (!markBottom || !mark || !s.faceUp || !IsCardId(s.card) || !IsBottomCard(state, s.card)) return;
        ClippedTransparentBitmap(dc, c.x + 2, c.y + 84, kMarkSize, kMarkSize, *mark, 0, 0, 0x000000);
    });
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
    DrawBottomSlots(dc, cards, &cards.BottomSlot(0), pictures, view);
}

void DrawBottomSlots(QImage& dc, const CCardSet& cards, const CardSlot* bottom, const CCardPictures& pictures,
                     QSize view) {
    const QPoint o = GetBottomRect(cards, view).topLeft();
    // Only the first bottom-size slots hold the bottom; the rest may keep a
    // longer bottom's leftovers.
    const int n = cards.State().BottomCountClamped();
    for (int i = 0; i < n; ++i) {
        const CardSlot& s = bottom[i];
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
