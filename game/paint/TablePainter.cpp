/*
 * Paints the table in layers on one surface: first the texts and the bottom cards, then the four
 * hands, then the four played blocks, so later layers cover earlier ones. PaintTable reads
 * everything from the scene and changes nothing in it. DrawHand and DrawPlayed each open a painter
 * of their own, so no other may be active on the surface when they are called. Cards are plain
 * rectangles labelled by CardName.
 */
#include "game/paint/TablePainter.h"

#include "game/model/CardSet.h"
#include "game/model/GameState.h"
#include "game/paint/CardGeometry.h"
#include "rules/CardRule.h"
#include "support/Fmt.h"

#include <QPainter>

// Ranks count from 1 at the "2", so suit 3 with rank 13 gives "♠A" and suit 0 with rank 1 gives
// "♦2". Suit 4 holds the jokers and is tested first, because its rank tells big from small and has
// no entry in kRanks.
std::string CardName(int id) {
    static const char* const kSuits[] = {"♦", "♣", "♥", "♠"};
    static const char* const kRanks[] = {"2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A"};
    const int suit = CardSuit(id), rank = CardRank(id);
    if (suit == 4) return rank == 2 ? "大王" : "小王";
    if (suit < 0 || rank < 1 || rank > 13) return "?";
    return std::string(kSuits[suit]) + kRanks[rank - 1];
}

// The slot's x and y are offsets from myHand's corner. The rectangle is computed for an absent
// slot too, so the caller checks present itself.
QRect HandCardRect(const CCardSet& cards, const QRect& myHand, int slot) {
    const CardSlot& s = cards.HandSlot(3, slot);
    return QRect(myHand.x() + s.x, myHand.y() + s.y, kCardWidth, kCardHeight);
}

namespace {

// Seat 3 is drawn card by card; the other seats get one line of text with their card count, so
// their cards are never shown.
void DrawHand(QImage& dc, const TableScene& scene, int seat) {
    const CCardSet& cards = scene.cards;
    QPainter p(&dc);
    QFont f = p.font();
    f.setPixelSize(12);
    p.setFont(f);
    if (seat == 3) {
        for (int slot = 0; slot < 48; ++slot) {
            const CardSlot& s = cards.HandSlot(3, slot);
            if (!s.present) continue;
            const QRect r = HandCardRect(cards, scene.myHand, slot);
            p.fillRect(r, s.faceUp ? QColor(250, 250, 240) : QColor(40, 60, 160));
            p.setPen(Qt::black);
            // A one-pixel outline drawn by drawRect reaches one pixel beyond the rectangle's width
            // and height; the shrunken rectangle keeps the frame inside the card.
            p.drawRect(r.adjusted(0, 0, -1, -1));
            if (s.faceUp) {
                const int suit = CardSuit(s.card);
                // Diamonds, hearts and the big joker are red, all else black.
                p.setPen(suit == 0 || suit == 2 || (suit == 4 && CardRank(s.card) == 2) ? Qt::red
                                                                                        : Qt::black);
                p.drawText(r.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                           QString::fromStdString(CardName(s.card)));
            }
        }
        return;
    }
    // Only the heights of seats 1 and 2 count here, as their x is replaced from the view's width:
    // a width of 1000 gives 440 and 770.
    static const QPoint kPlaces[3] = {{10, 200}, {0, 40}, {0, 200}};
    QPoint at = kPlaces[seat];
    if (seat == 1) at.setX(scene.viewWidth / 2 - 60);
    if (seat == 2) at.setX(scene.viewWidth - 230);
    const SeatState& st = scene.seats[static_cast<size_t>(seat)];
    p.setPen(Qt::white);
    std::string line = (st.name.empty() ? std::string("(空座)") : st.name) +
                       Fmt("  %d张  %d分", cards.CountHand(seat), st.points);
    if (st.ready) line += "  已准备";
    if (st.offline) line += "  掉线";
    p.drawText(at, QString::fromStdString(line));
}

void DrawPlayed(QImage& dc, const TableScene& scene, int seat, const QPoint& at) {
    QPainter p(&dc);
    QFont f = p.font();
    f.setPixelSize(12);
    p.setFont(f);
    int x = at.x();
    for (int slot = 0; slot < 48; ++slot) {
        const CardSlot& s =
            scene.showLastTrick ? scene.cards.LastTrickSlot(seat, slot) : scene.cards.PlayedSlot(seat, slot);
        // A skipped slot does not advance x, so the drawn cards close up to the left whatever
        // slots they occupy.
        if (!s.present || !IsCardId(s.card)) continue;
        const QRect r(x, at.y(), kPlayedWidth, kPlayedHeight);
        p.fillRect(r, QColor(250, 250, 240));
        p.setPen(Qt::black);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.drawText(r.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                   QString::fromStdString(CardName(s.card)));
        x += kPlayedStep;
    }
}

} // namespace

void PaintTable(QImage& surface, const TableScene& scene) {
    const int w = surface.width(), h = surface.height();
    {
        // The painter's scope ends before the hands are drawn, since an image can be painted by
        // only one QPainter at a time.
        QPainter p(&surface);
        QFont f = p.font();
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(QColor(255, 255, 0));
        const CGameState& s = scene.state;
        const TurnClock& clock = scene.clock;
        std::string status = Fmt("局 %d  级 %d", s.GetRoundNumber(), s.GetLevelRank());
        if (s.GetBid() > 0) status += Fmt("  叫 %d分  庄 %s", s.GetBid(), scene.bankerName.c_str());
        if (s.GetCallCount() > 0 && IsCardId(s.GetCallCard())) status += "  主 " + CardName(s.GetCallCard());
        p.drawText(QPoint(140, 20), QString::fromStdString(status));
        // A negative seat means no turn line; the mask keeps other values inside the four names.
        if (clock.running && clock.seat >= 0) {
            static const char* const kWhere[] = {"左", "上", "右", "我"};
            p.drawText(QPoint(140, 40),
                       QString::fromStdString(Fmt("轮到%s  %d秒", kWhere[clock.seat & 3], clock.seconds)));
        }
        if (scene.trusteeMark) p.drawText(QPoint(140, 60), QString::fromUtf8("托管中"));
        // The dots cycle from none to three: frame 6 shows two. The frame must not be negative, as
        // the remainder becomes a string length.
        if (scene.waitAnimation)
            p.drawText(QPoint(w / 2 - 40, h / 2),
                       QString::fromStdString("等待中" +
                                              std::string(static_cast<size_t>(scene.waitFrame % 4), '.')));
        const SeatState& me = scene.seats[3];
        p.setPen(Qt::white);
        p.drawText(QPoint(w / 2 - 100, h - 160),
                   QString::fromStdString((me.name.empty() ? std::string("我") : me.name) +
                                          Fmt("  %d分", me.points) + (me.ready ? "  已准备" : "")));
        // The bottom cards overlap, 20 px wide at steps of 14, so ten of them span 146 px from w -
        // 240.
        int bx = w - 240;
        for (int i = 0; i < 10; ++i) {
            const CardSlot& b = scene.cards.BottomSlot(i);
            if (!b.present) continue;
            const QRect r(bx, 10, 20, 28);
            // showBottom turns up cards still lying face down, but a slot without a real card id
            // keeps its back.
            const bool face = (b.faceUp || scene.showBottom) && IsCardId(b.card);
            p.fillRect(r, face ? QColor(250, 250, 240) : QColor(40, 60, 160));
            if (face) {
                p.setPen(Qt::black);
                QFont small = p.font();
                small.setPixelSize(9);
                p.setFont(small);
                p.drawText(r, Qt::AlignCenter, QString::fromStdString(CardName(b.card)));
                p.setFont(f);
            }
            bx += 14;
        }
    }
    for (int seat = 0; seat < 4; ++seat)
        DrawHand(surface, scene, seat);
    DrawPlayed(surface, scene, 0, QPoint(120, h / 2 - 40));
    DrawPlayed(surface, scene, 1, QPoint(w / 2 - 80, 120));
    DrawPlayed(surface, scene, 2, QPoint(w - 400, h / 2 - 40));
    DrawPlayed(surface, scene, 3, QPoint(w / 2 - 80, h - 240));
}
