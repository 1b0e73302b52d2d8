// The table's picture alone: a scene over a fake surface, with the model
// objects of a seated table and plain pictures.
#include "ModelFixture.h"

#include "game/model/SeatPanel.h"
#include "game/model/TableObject.h"
#include "game/paint/CardGeometry.h"
#include "game/paint/CardPainter.h"
#include "game/paint/PaintClip.h"
#include "game/paint/SeatPainter.h"
#include "game/scene/TableScene.h"
#include "support/Fmt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// A surface that keeps its picture and records what it was asked.
class FakeSurface : public ISceneSurface {
  public:
    // Starting from the marker colour, which differs from the cloth, lets a test tell the pixels
    // the scene drew from those it left alone.
    explicit FakeSurface(QSize size) : picture(size, QImage::Format_RGB32) { picture.fill(kMarker); }
    QSize SurfaceSize() const override { return picture.size(); }
    void UpdateRect(const QRect& r) override { updated.push_back(r); }
    void UpdateRegion(const QRegion& r) override {
        // A region is recorded as its separate rectangles, so the entries count rectangles, not
        // calls. Tests that care only about the area join them into a QRegion again.
        for (const QRect& rect : r)
            updated.push_back(rect);
    }
    void UpdateAll() override { ++updatedAll; }
    void DrawNow(const QRect& r, const std::function<void(QImage&)>& draw) override {
        // The rectangle is only recorded, not enforced: the scene gets the whole picture, so
        // anything it draws outside stays there for ChangedOutside to count.
        drawn.push_back(r);
        draw(picture);
    }
    void FillBackground(QImage& dc, const QRect& r) const override {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                dc.setPixel(x, y, kCloth);
    }
    // Both carry a full alpha byte, because an RGB32 image reads its pixels back as opaque and the
    // comparisons are on the whole value.
    static constexpr QRgb kMarker = 0xFFFF00FF, kCloth = 0xFF004000;
    QImage picture;
    std::vector<QRect> updated;
    std::vector<QRect> drawn;
    int updatedAll = 0;
};

class TableSceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app.Seat(2);
        // Each face gets its own plain blue, from 100 for the first to 153 for the last, so a
        // wrong face shows as a wrong pixel. The images share one buffer until fill() detaches
        // each.
        std::vector<QImage> faces(54, QImage(71, 96, QImage::Format_RGB32));
        for (size_t i = 0; i < faces.size(); ++i)
            faces[i].fill(QColor(0, 0, static_cast<int>(100 + i)));
        QImage mask(71, 96, QImage::Format_RGB32);
        mask.fill(Qt::black);
        scene.Pictures().SetPictures(std::move(faces), std::move(mask));
        cards.LayoutHandSlots();
        cards.LayoutPlayedSlots();
        cards.ClearBottomCards();
        cards.LayoutPile(0);
    }
    // Every pixel outside r still shows the marker.
    static int ChangedOutside(const QImage& picture, const QRect& r) {
        // Zero means nothing was drawn outside r; otherwise the count tells how much was.
        int changed = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (!r.contains(x, y) && picture.pixel(x, y) != FakeSurface::kMarker) ++changed;
        return changed;
    }
    // The order matters: the scene is built from the members above it, so it must come after them,
    // and it is destroyed first.
    model::ModelTestApp app;
    CCardSet cards{app.state, app.context};
    CSeatPanel panel{app.context};
    FakeSurface surface{QSize(1000, 700)};
    CTableScene scene{TableSceneParts{app.state, cards, panel, app.context, surface,
                                      [](int chair) { return Fmt("p%d", chair); }, {}, {}}};
};

TEST_F(TableSceneTest, APartialRepaintDrawsOnlyItsRectangle) {
    const int played[3] = {4, 8, 12};
    const CCardList list = CCardList::Of(played, 3);
    cards.SetPlayed(1, 3, list.data());
    panel.LoadPlayers([](int chair) { return Fmt("p%d", chair); });
    panel.StartClock(3, 20);
    const QRect view(QPoint(0, 0), surface.SurfaceSize());
    // The expected rectangles are worked out here, before the first repaint, while the lambdas run
    // later in the loop. A repaint that moved the layout would therefore fail a later comparison.
    const struct {
        const char* name;
        std::function<void()> repaint;
        QRect expected;
    } cases[] = {
        {"played", [&] { scene.RepaintPlayed(1); }, scene.ShownPlayedRect(1)},
        {"bottom", [&] { scene.RepaintBottom(); }, GetBottomRect(cards, view.size())},
        {"panel", [&] { scene.RepaintPanel(0); }, GetPanelRect(0, view.size(), CTableObject::GetPanelWidth(app.context))},
        {"status", [&] { scene.RepaintStatus(); }, StatusRect()},
        {"seat", [&] { scene.RedrawSeat(1); }, GetHandRect(cards, 1, view.size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Picture and list are reset so that each case is judged alone; the partial count keeps
        // running, so it is compared with its value just before the repaint.
        surface.picture.fill(FakeSurface::kMarker);
        surface.drawn.clear();
        const long partial = scene.PaintCounts().partial;
        c.repaint();
        ASSERT_EQ(surface.drawn.size(), 1u);
        // A part's rectangle may reach past the surface, so the expected one is cut to it.
        EXPECT_EQ(surface.drawn[0], c.expected & view);
        EXPECT_EQ(ChangedOutside(surface.picture, surface.drawn[0]), 0);
        EXPECT_EQ(scene.PaintCounts().partial, partial + 1);
        // Nothing is queued for the next paint until the record is asked again.
        EXPECT_TRUE(surface.updated.empty());
        EXPECT_EQ(surface.updatedAll, 0);
    }
    // What was drawn past the record is painted again from the state at the next Repaint.
    scene.RepaintAll();
    scene.Repaint();
    // The full repaint has brought the record up to date, and its requests are dropped here. What
    // the next Repaint queues can then only come from RepaintPlayed, as the state itself has not
    // changed.
    surface.updated.clear();
    scene.RepaintPlayed(1);
    scene.Repaint();
    // Joined into a region, so it does not matter how the area was split into rectangles.
    QRegion queued;
    for (const QRect& r : surface.updated)
        queued += r;
    EXPECT_EQ(queued, QRegion(scene.ShownPlayedRect(1)));
}

TEST_F(TableSceneTest, RepaintQueuesOnlyWhatChanged) {
    int mine[48];
    // Ids 0, 4, 8 up to 76 fill the first 20 places; the other 28 hold -1 for no card.
    for (int i = 0; i < 48; ++i)
        mine[i] = i < 20 ? i * 4 : -1;
    cards.SetHand(3, 20, mine);
    scene.Repaint(); // the first paints all
    EXPECT_EQ(surface.updatedAll, 1);
    surface.updated.clear();
    // Nothing changed since the last call, so nothing may be queued.
    scene.Repaint();
    EXPECT_TRUE(surface.updated.empty());
    scene.View().trickView = TrickView::LastTrick;
    scene.Repaint();
    // The four played blocks' parts, each where it was and where it is.
    EXPECT_EQ(surface.updated.size(), 8u);
    // Still 1 from the first paint: the change of view went out as rectangles only.
    EXPECT_EQ(surface.updatedAll, 1);
}

TEST_F(TableSceneTest, TheTrusteeshipPictureIsRepaintedWhereItIsDrawnOnAShortView) {
    // On a short view the picture stops below the bottom instead of 280 px
    // above my panel: its part must follow it there.
    FakeSurface shortSurface{QSize(1000, 560)};
    CTableScene shortScene{TableSceneParts{app.state, cards, panel, app.context, shortSurface,
                                           [](int chair) { return Fmt("p%d", chair); }, {}, {}}};
    const QSize view = shortSurface.SurfaceSize();
    const int L = CTableObject::GetPanelWidth(app.context);
    const QRect drawn(GetTrusteePos(view, L), QSize(108, 30));
    // Guards the premise: if the picture sat at its usual 280 px here, the test would pass without
    // trying the short view.
    ASSERT_NE(drawn.y(), GetPanelRect(3, view, L).y() - 280);
    // A scene's first Repaint asks for everything, so it is made and cleared before the flag
    // changes.
    shortScene.Repaint();
    shortSurface.updated.clear();
    panel.SetTrustee(true);
    shortScene.Repaint();
    QRegion queued;
    for (const QRect& r : shortSurface.updated)
        queued += r;
    // More than the picture may be queued, but its 108 by 30 rectangle must be covered completely.
    EXPECT_EQ(queued.intersected(drawn), QRegion(drawn));
}

TEST_F(TableSceneTest, TheShownBottomIsDrawnFaceUpAndTheCardSetKeepsItsLayout) {
    GAME_TABLE_INFO& t = app.state.Info();
    t.bottomSize = 8;
    for (int i = 0; i < 8; ++i)
        t.bottom[i] = i * 5;
    cards.SetBottomCards(t.bottom);
    cards.ShowBottomSlots(1);
    // A copy of the slots from before the drawing; comparing them as bytes afterwards catches a
    // change to any field, not just the position.
    std::array<CardSlot, kBottomSlots> before;
    for (int i = 0; i < kBottomSlots; ++i)
        before[static_cast<size_t>(i)] = cards.BottomSlot(i);
    scene.View().showBottom = true;
    const QRect r = GetBottomRect(cards, surface.SurfaceSize());
    QImage shown(surface.SurfaceSize(), QImage::Format_RGB32);
    // Both images start white, so pixels that neither drawing touches compare equal.
    shown.fill(Qt::white);
    {
        // The same clip is set for both drawings and ends with its block, so a difference can only
        // come from the drawing itself.
        const CPaintClip clip(r);
        scene.DrawShownBottom(shown);
    }
    for (int i = 0; i < kBottomSlots; ++i)
        EXPECT_EQ(std::memcmp(&before[static_cast<size_t>(i)], &cards.BottomSlot(i), sizeof(CardSlot)), 0) << i;
    // The same pixels as the set laid out face up and drawn plainly.
    CCardSet faceUp{app.state, app.context};
    faceUp.SetBottomCards(t.bottom);
    faceUp.ShowBottomSlots(1);
    // The one step the test does not make on the fixture's own set, whose slots must stay as they
    // were.
    faceUp.LayoutBottom(1);
    QImage plain(surface.SurfaceSize(), QImage::Format_RGB32);
    plain.fill(Qt::white);
    {
        const CPaintClip clip(r);
        DrawBottom(plain, faceUp, scene.Pictures(), surface.SurfaceSize());
    }
    EXPECT_EQ(shown, plain);
    // Two untouched images would also be equal, so the corner must have lost its white.
    EXPECT_NE(shown.pixel(r.topLeft()), QColor(Qt::white).rgb());
}

} // namespace
