// The table in motion: the deal from the pile, the point cards flying to the
// score board, the short views of the bottom, the last trick and the captured
// points. The card set changes first; these show the change, one rectangle at
// a time, straight onto the window, pacing the steps with the table's pauses.
#include "game/table/TableView.h"

#include "game/anim/FlyPath.h"
#include "game/anim/Timing.h"
#include "game/paint/CardPainter.h"
#include "game/paint/PaintClip.h"
#include "game/paint/PictureIds.h"
#include "game/paint/SeatPainter.h"
#include "platform/Painting.h"
#include "platform/SoundPlayer.h"


// ------------------------------------------------------------------ the deal

void CTableView::StartDeal() {
    m_cards.StartDeal();
    if (!TableCutShort()) Repaint(); // else the cut deal paints its end once
    DealAll();
}

void CTableView::DealAll() {
    CCardSet::DealtCard d;
    // Once pushes wait, the rest of the deal is dealt unseen and shown whole.
    bool cut = TableCutShort();
    while (m_cards.DealOneCard(d)) {
        if (!cut) {
            RepaintPileCard(d.dealt);
            if (d.seat == 3) PlaySound(2000, 5);
            DrawDealtCard(d.seat, d.row);
        }
        if (d.last) break;
        if (!cut) cut = !TablePause(kDealStepMs);
    }
    if (cut) Repaint();
    EndDeal();
}

void CTableView::EndDeal() {
    m_cards.EndDeal();
    RedrawSeat(3);
    if (m_context.RoomType() & 0x20) RevealBottom();
    ShowCallScoreDlg();
    RepaintPanel(3);
    if (!IsLookOn()) StopTrustee(); // which shows the trusteeship button and takes the picture off
}

void CTableView::RepaintPileCard(int n) {
    if (n < 1 || n > kPileSlots) return;
    const QSize view = size();
    const QRect pile = GetPileRect(view);
    // The stack's end: only the taken card's place; else the column from the
    // pile's top down to the new top card, which is drawn again.
    const bool stackEnd = n == 81 || n == kPileSlots;
    const CardSlot& ref = m_cards.PileSlot(stackEnd ? n - 1 : n);
    const QRect r = stackEnd ? QRect(pile.x() + ref.x, pile.y() + ref.y, 52, 68)
                             : QRect(pile.x() + ref.x, pile.y(), 52, ref.y + 68);
    PaintThrough(r, [&](QImage& dc) {
        if (!stackEnd && ref.present && !ref.faceUp)
            if (const QImage* back = m_pictures.Picture(kBackSmall))
                if (const QImage* mask = m_pictures.MaskFor(*back))
                    ClippedMaskedBitmap(dc, pile.x() + ref.x, pile.y() + ref.y, back->width(), back->height(), *back,
                                     *mask, 0, 0);
        for (int seat = 0; seat < 4; ++seat)
            if (ShownPlayedRect(seat).intersects(pile)) DrawShownPlayed(dc, seat);
    });
}

// ------------------------------------------------------------ flying points

void CTableView::CapturePointCards(int winnerSeat) {
    bool flew = false;
    for (const CCardSet::PointCard& c : m_cards.PointCardsOfTrick(winnerSeat))
        flew = FlyCard(c.seat, c.slot, c.card) || flew;
    // The stop of a play of no sound: a synchronous play's sound is heard out.
    if (flew) PlaySoundId(0, Snd::kAsync);
}

bool CTableView::FlyCard(int seat, int slot, int card) {
    QPoint landing;
    if (!m_board || m_board->FindPointCard(card) >= 0 || m_board->FindFreeSlot(card, &landing) < 0) return false;
    const QSize view = size();
    // The board lies to the right of the table: the card leaves the view there.
    const QPoint end(view.width() + landing.x(), landing.y());
    const CardSlot& s = m_cards.PlayedSlot(seat, slot);
    const QPoint start = GetPlayedOrigin(seat, view).topLeft() + QPoint(s.x, s.y);
    const std::vector<QRect> path = BuildFlyPath(start, end, FlyStepsOfSeat(seat));
    if (TableCutShort()) {
        // Pushes wait: the card is on the board at once, unseen on its way.
        m_board->AddFlownCard(card);
        return true;
    }
    PlaySound(2007, 5);
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        if (!TablePause(kFlyStepMs)) {
            // Cut short: the last step takes the card off the table.
            FlyStep(path[i], path.back(), card);
            break;
        }
        FlyStep(path[i], path[i + 1], card);
    }
    m_board->AddFlownCard(card);
    return true;
}

void CTableView::FlyStep(const QRect& from, const QRect& to, int card) {
    const QSize view = size();
    const QRect r = from | to;
    PaintThrough(r, [&](QImage& dc) {
        if (GetBottomRect(m_cards, view).intersects(r)) DrawShownBottom(dc);
        const int panelLength = CTableObject::GetPanelWidth(m_context);
        if (GetPanelRect(2, view, panelLength).intersects(r))
            DrawPanel(dc, m_panel, 2, m_pictures, m_seatFonts, view, PanelLook());
        for (int seat = 0; seat < 4; ++seat) {
            if (GetHandRect(m_cards, seat, view).intersects(r)) DrawHand(dc, m_cards, m_pictures, seat, view);
            if (ShownPlayedRect(seat).intersects(r)) DrawShownPlayed(dc, seat);
        }
        if (const QImage* face = m_pictures.FacePicture(card))
            if (const QImage* mask = m_pictures.MaskFor(*face))
                DrawMaskedBitmap(dc, to.x(), to.y(), to.width(), to.height(), *face, *mask, 0, 0);
    });
}

// ------------------------------------------------------------------- views

void CTableView::ShowBottomCards() {
    if (IsLookOn() || m_state.GetBankerChair() != MyChair()) return;
    PlaySound(29010, 5);
    m_showBottom = true;
    RepaintBottom();
    SetTimer(TIMER_BOTTOM_VIEW, kBottomViewMs);
}

void CTableView::ShowTrickView(TrickView view) {
    if (IsLookOn()) return;
    PlaySound(29010, 5);
    for (int seat = 0; seat < 4; ++seat)
        ClearPlayedArea(seat);
    m_trickView = view;
    for (int seat = 0; seat < 4; ++seat)
        RepaintPlayed(seat);
    SetTimer(view == TrickView::LastTrick ? TIMER_LAST_TRICK_VIEW : TIMER_POINTS_VIEW, kTrickViewMs);
}
