#pragma once
// The table in motion: the deal from the pile, the point cards flying to the
// score board, the short views of the bottom, the last trick and the captured
// points. The card set changes first; these show the change on the scene, one
// rectangle at a time, pacing the steps with the table's pauses. What the
// round's flow does after a step it is asked through ITableMotionFlow.
// UI thread only.

#include <QPoint>
#include <QRect>

#include <cstdint>

class CCardSet;
class CTableScene;
enum class TrickView;

// What the flow does for the motions: the sound, the score board the points
// fly to, and the steps after the deal.
class ITableMotionFlow {
  public:
    virtual ~ITableMotionFlow() = default;
    virtual void PlaySound(int id, uint32_t flags) = 0;
    // Where card lands on the score board, in the board's coordinates; false
    // when there is no board, it shows the card already or has no room for it.
    virtual bool PointCardLanding(int card, QPoint& landing) = 0;
    virtual void PointCardLanded(int card) = 0;
    // The dealt hands are in place: what the round does next.
    virtual void DealEnded() = 0;
};

class CTableMotion {
  public:
    CTableMotion(CTableScene& scene, CCardSet& cards, ITableMotionFlow& flow);

    // The deal from the pile, card by card, and what follows it.
    void StartDeal();
    void DealAll();
    void EndDeal();
    // The trick's point cards fly to the score board unless the banker won it.
    void CapturePointCards(int winnerSeat);
    // false when the board has no room for the card or shows it already.
    bool FlyCard(int seat, int slot, int card);
    void FlyStep(const QRect& from, const QRect& to, int card);
    // The bottom face up (until the flow ends its view), and a short view of the played areas.
    void ShowBottom();
    void ShowTrickView(TrickView view);

  private:
    CTableScene& m_scene;
    CCardSet& m_cards;
    ITableMotionFlow& m_flow;
};
