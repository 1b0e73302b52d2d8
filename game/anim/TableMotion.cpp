#include "game/anim/TableMotion.h"

#include "game/anim/FlyPath.h"
#include "game/anim/Timing.h"
#include "game/model/CardSet.h"
#include "game/model/TableObject.h"
#include "game/paint/CardPainter.h"
#include "game/paint/PictureIds.h"
#include "game/paint/SeatPainter.h"
#include "game/scene/TableScene.h"
#include "platform/Painting.h"
#include "platform/SoundPlayer.h"

#include <vector>

CTableMotion::CTableMotion(CTableScene& scene, CCardSet& cards, ITableMotionFlow& flow)
    : m_scene(scene), m_cards(cards), m_flow(flow) {}

// ------------------------------------------------------------------ the deal

void CTableMotion::StartDeal() {
    m_cards.StartDeal();
    if (!TableCutShort()) m_scene.Repaint(); // else the cut deal paints its end once
    DealAll();
}

void CTableMotion::DealAll() {
    CCardSet::DealtCard d;
    // Once pushes wait, the rest of the deal is dealt unseen and shown whole.
    bool cut = TableCutShort();
    while (m_cards.DealOneCard(d)) {
        if (!cut) {
            m_scene.RepaintPileCard(d.dealt);
            if (d.seat == 3) m_flow.PlaySound(2000, 5);
            m_scene.DrawDealtCard(d.seat, d.row);
        }
        if (d.last) break;
        if (!cut) cut = !TablePause(kDealStepMs);
    }
    if (cut) m_scene.Repaint();
    EndDeal();
}

void CTableMotion::EndDeal() {
    m_cards.EndDeal();
    m_scene.RedrawSeat(3);
    m_flow.DealEnded();
}

// ------------------------------------------------------------ flying points

void CTableMotion::CapturePointCards(int winnerSeat) {
    bool flew = false;
    for (const CCardSet::PointCard& c : m_cards.PointCardsOfTrick(winnerSeat))
        flew = FlyCard(c.seat, c.slot, c.card) || flew;
    // The stop of a play of no sound: a synchronous play's sound is heard out.
    if (flew) PlaySoundId(0, Snd::kAsync);
}

bool CTableMotion::FlyCard(int seat, int slot, int card) {
    QPoint landing;
    if (!m_flow.PointCardLanding(card, landing)) return false;
    const QSize view = m_scene.Size();
    // The board lies to the right of the table: the card leaves the view there.
    const QPoint end(view.width() + landing.x(), landing.y());
    const CardSlot& s = m_cards.PlayedSlot(seat, slot);
    const QPoint start = GetPlayedOrigin(seat, view).topLeft() + QPoint(s.x, s.y);
    const std::vector<QRect> path = BuildFlyPath(start, end, FlyStepsOfSeat(seat));
    if (TableCutShort()) {
        // Pushes wait: the card is on the board at once, unseen on its way.
        m_flow.PointCardLanded(card);
        return true;
    }
    m_flow.PlaySound(2007, 5);
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        if (!TablePause(kFlyStepMs)) {
            // Cut short: the last step takes the card off the table.
            FlyStep(path[i], path.back(), card);
            break;
        }
        FlyStep(path[i], path[i + 1], card);
    }
    m_flow.PointCardLanded(card);
    return true;
}

void CTableMotion::FlyStep(const QRect& from, const QRect& to, int card) {
    const QSize view = m_scene.Size();
    const QRect r = from | to;
    const CTableScene& scene = m_scene;
    m_scene.PaintThrough(r, [&](QImage& dc) {
        if (GetBottomRect(m_cards, view).intersects(r)) scene.DrawShownBottom(dc);
        scene.DrawPanelIfTouched(dc, 2, r);
        for (int seat = 0; seat < 4; ++seat) {
            if (GetHandRect(m_cards, seat, view).intersects(r))
                DrawHand(dc, m_cards, scene.Pictures(), seat, view);
            if (scene.ShownPlayedRect(seat).intersects(r)) scene.DrawShownPlayed(dc, seat);
        }
        const CCardPictures& pictures = scene.Pictures();
        if (const QImage* face = pictures.FacePicture(card))
            if (const QImage* mask = pictures.MaskFor(*face))
                DrawMaskedBitmap(dc, to.x(), to.y(), to.width(), to.height(), *face, *mask, 0, 0);
    });
}

// ------------------------------------------------------------------- views

void CTableMotion::ShowBottom() {
    m_flow.PlaySound(29010, 5);
    m_scene.View().showBottom = true;
    m_scene.RepaintBottom();
}

void CTableMotion::ShowTrickView(TrickView view) {
    m_flow.PlaySound(29010, 5);
    for (int seat = 0; seat < 4; ++seat)
        m_scene.ClearPlayedArea(seat);
    m_scene.View().trickView = view;
    for (int seat = 0; seat < 4; ++seat)
        m_scene.RepaintPlayed(seat);
}
