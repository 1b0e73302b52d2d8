// The table view's picture: where its buttons sit on a normal and a small
// screen, the wait pictures only on the clients that wait, a skin change
// repainting with the other skin's colours, and the partial repaints
// changing nothing outside their rectangles.
#include "framework/GameSkinIni.h"
#include "GameFixture.h"

#include "framework/controls/SkinButton.h"
#include "game/paint/CardPainter.h"
#include "game/paint/PictureIds.h"
#include "game/paint/SeatPainter.h"
#include "platform/SkinLibrary.h"

namespace {

// Builds a table view of its own on the running client's state and compares its geometry and
// painted pixels. MakeView must come first in each test, since At() and the checks work on that
// view; TearDown removes it before the client goes. Pushes reach the client, whose state the view
// shares, so a round can be played into a picture. Colours are compared with the loaded skin's own
// bitmaps, and partial repaints with a full picture taken just before.
std::string SkinIni(int n) {
    return std::string(VUSK_SOURCE_DIR) + "/res/skins/skin" + std::to_string(n) + "/skin.ini";
}

// Every pixel where the two pictures differ lies inside allowed.
::testing::AssertionResult ChangedOnlyInside(const QImage& before, const QImage& after, const QRect& allowed) {
    // Stops at the first changed pixel outside the rectangle. A repaint that changes nothing fails
    // as well, otherwise one that does no work at all would pass.
    if (before.size() != after.size()) return ::testing::AssertionFailure() << "sizes differ";
    int inside = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            if (before.pixel(x, y) == after.pixel(x, y)) continue;
            if (!allowed.contains(x, y))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") changed outside";
            ++inside;
        }
    if (inside == 0) return ::testing::AssertionFailure() << "nothing changed inside";
    return ::testing::AssertionSuccess();
}

// A table view of its own, at a size of our choice, beside the frame's.
class TableDrawingTest : public GameClientTest {
  public:
    using GameClientTest::Push;
  public:
    void MakeView(int w, int h, bool small) {
        // Set before the view is built and sized, so its first layout already follows the right
        // screen.
        app->SetSmallScreen(small);
        // Parts the tests don't need are left null or empty. The table colour is passed as a
        // function, so it is read from the current skin at each call and follows a skin change. It
        // captures the fixture, which therefore has to outlive the view.
        TableParts parts{app->State(), app->Context(), nullptr, nullptr, nullptr, {}, {}, &app->TableHost(),
                         [this] { return app->GetSkinIni()->ReadColor("CommColors", "TableColor", 0x4000); }, {}};
        own = std::make_unique<CTableView>(parts);
        own->resize(w, h);
        own->show();
    }
    // The view goes first because it works on the app's state and context, then the skin, then the
    // client itself.
    void TearDown() override {
        own.reset();
        SkinRemove();
        GameClientTest::TearDown();
    }
    QRect At(int id) const { return own->Control(id)->geometry(); }
    std::unique_ptr<CTableView> own;
};

} // namespace

TEST_F(TableDrawingTest, TheButtonsSitWhereTheLayoutPutsThemOnBothScreens) {
    struct Case {
        bool small;
        int w, h;
        int s, f, e;
    };
    for (const Case& c : {Case{false, 1400, 900, 28, 140, 900 - 182}, Case{false, 1426, 1078, 28, 140, 1078 - 182},
                          Case{true, 794, 520, 24, 110, 520 - 160}}) {
        SCOPED_TRACE(c.small ? "small" : "normal");
        MakeView(c.w, c.h, c.small);
        // d is the top of the bottom row of buttons, which are 24 px high and end at the view's
        // lower edge.
        const int cx = c.w, cy = c.h, d = cy - 24;
        EXPECT_EQ(At(ID_PLAY), QRect(cx / 2 - 30, cy - 184, 71, 30));
        EXPECT_EQ(At(ID_BURY), QRect(cx / 2 - 35, cy - 184, 71, 30));
        // Bury and start share one place, as do the two buttons in the right corner and the three
        // in the left one, so only one of each group can be of use at a time.
        EXPECT_EQ(At(ID_START), QRect(cx / 2 - 35, cy - 184, 71, 30));
        EXPECT_EQ(At(ID_CHANGE_TABLE), QRect(cx - 95, cy - 45, 78, 30));
        EXPECT_EQ(At(ID_SEAT_REQUEST), QRect(cx - 95, cy - 45, 78, 30));
        EXPECT_EQ(At(ID_SHOW_BOTTOM), QRect(cx - 150, d, 50, 24));
        EXPECT_EQ(At(ID_LOOK_ASK), QRect(0, d, 77, 24));
        EXPECT_EQ(At(ID_LAST_TRICK), QRect(cx - 50, d, 50, 24));
        EXPECT_EQ(At(ID_SHOW_POINTS), QRect(cx - 100, d, 50, 24));
        // The suit buttons stand in a row with 2 px between them, the highest id leftmost. At 1400
        // px they start at 1170, 1200, 1230 and 1260.
        EXPECT_EQ(At(ID_SUIT3), QRect(cx - 3 * (c.s + 2) - c.f, c.e, c.s, c.s));
        EXPECT_EQ(At(ID_SUIT0 + 2), QRect(cx - 2 * (c.s + 2) - c.f, c.e, c.s, c.s));
        EXPECT_EQ(At(ID_SUIT0 + 1), QRect(cx - c.s - c.f - 2, c.e, c.s, c.s));
        EXPECT_EQ(At(ID_SUIT0), QRect(cx - c.f, c.e, c.s, c.s));
        EXPECT_EQ(At(ID_TRUSTEE), QRect(0, d, 77, 24));
        EXPECT_EQ(At(ID_CANCEL_TRUSTEE), QRect(0, d, 77, 24));
        // The QR button's place lies above a short view: it stays at the top;
        // on a tall one it rises clear of the right seat's panel and hand.
        const QRect rightPanel = GetPanelRect(2, own->size(), c.small ? 200 : 220);
        // At 1400x900 the right panel starts at y = 304, so the button goes to min(190, 304 - 117)
        // = 187 and ends 2 px above it. At 520 px high, cy - 710 is negative and the result is
        // held at 0.
        const int qrTop = std::max(0, std::min(cy - 710, std::min(rightPanel.top(), cy / 2 - 108) - 117));
        EXPECT_EQ(At(ID_QR), QRect(cx - 120, qrTop, 110, 115));
        EXPECT_FALSE(At(ID_QR).intersects(rightPanel));
        EXPECT_FALSE(At(ID_QR).intersects(GetHandRect(own->Cards(), 2, own->size())));
        // Nothing of the start and play buttons covers my panel or my hand's cards.
        const QRect panel = GetPanelRect(3, own->size(), c.small ? 200 : 220);
        // The panel must stay free of the start button, and the play button has to end no lower
        // than where my hand begins.
        EXPECT_FALSE(At(ID_START).intersects(panel));
        EXPECT_LE(At(ID_PLAY).bottom(), GetHandRect(own->Cards(), 3, own->size()).top());
    }
}

TEST_F(TableDrawingTest, TheSuitButtonsAreSkinnedButtonsWithTheirIconsAndTheFiveButtonStartsHidden) {
    MakeView(1400, 900, false);
    for (int id : {ID_SUIT0, ID_SUIT0 + 1, ID_SUIT0 + 2, ID_SUIT3, ID_FIVE_CALL}) {
        // Gives null for a button of another class, so the assertion below also guards the later
        // uses of b.
        auto* b = qobject_cast<CSkinButton*>(own->Control(id));
        ASSERT_NE(b, nullptr) << id;
        EXPECT_FALSE(SkinIsWindowSkinned(b));
        // isHidden tells about the button itself; isVisible would also be false just because a
        // parent isn't shown.
        EXPECT_TRUE(b->isHidden());
    }
}

namespace {

// Where the wait picture shows when the banker sits in chair banker (mine is 2).
void CheckWaitPicture(TableDrawingTest& t, int banker, bool shown) {
    t.app->SkinIni().SetSkinPath(SkinIni(1));
    // The skin has to be loaded first, as both the bitmap looked up next and the view's LoadSkin
    // take their pictures from it.
    ASSERT_EQ(SkinLoad(SkinIni(1), 1), 1);
    const QImage* wait = skinppGetBitmapRes("waitbottom");
    ASSERT_NE(wait, nullptr);
    // A pixel of the picture that is not its key colour.
    QPoint inPicture(-1, -1);
    // The break leaves only the inner loop; the outer condition ends the search once a point is
    // found.
    for (int y = 0; y < wait->height() && inPicture.x() < 0; ++y)
        for (int x = 0; x < wait->width(); ++x)
            if ((wait->pixel(x, y) & 0xFFFFFF) != 0xFF00FF) {
                inPicture = QPoint(x, y);
                break;
            }
    ASSERT_GE(inPicture.x(), 0);
    t.MakeView(1400, 900, false);
    t.own->LoadSkin();
    // Three pushes lead to the burying phase: the start, the settled bidding, then the bottom
    // cards. The assertion after them makes sure the phase was reached, because otherwise a
    // missing picture would prove nothing in the banker's case.
    t.Push(EV_GAME_START, BytesOf(MakeStart(banker, 30, 39)));
    t.Push(EV_BIDDING_DONE, BiddingDone(banker, 80, 0));
    t.Push(EV_BOTTOM_CARDS, BottomCards(banker, CTableObject::GetCardId(0, 1), 0, 0));
    ASSERT_TRUE(t.State().IsBuryingPhase());
    const QImage& painted = t.own->PaintSurface();
    // The same point in the picture and on the painted view. A key-coloured point would be left
    // out when drawing and couldn't be compared.
    const QPoint at = t.own->WaitPictureRect().topLeft() + inPicture;
    if (shown)
        EXPECT_EQ(painted.pixel(at), wait->pixel(inPicture));
    else
        EXPECT_NE(painted.pixel(at), wait->pixel(inPicture));
}

} // namespace

TEST_F(TableDrawingTest, TheOthersSeeTheWaitPictureWhileTheBankerBuries) {
    CheckWaitPicture(*this, 0, true);
}

TEST_F(TableDrawingTest, TheBankerSeesNoWaitPictureWhileHeBuries) {
    // Here the banker's chair is my own.
    CheckWaitPicture(*this, 2, false);
}

TEST_F(TableDrawingTest, ASkinChangeRepaintsTheTableWithTheOtherSkinsCloth) {
    MakeView(1400, 900, false);
    const QPoint at(700, 300); // open cloth while no round runs
    QRgb seen[2] = {};
    for (int n : {1, 2}) {
        app->SkinIni().SetSkinPath(SkinIni(n));
        ASSERT_EQ(SkinChange(SkinIni(n), 1), 1);
        // Changing the skin in the library isn't enough for this test's own view; it has to take
        // over the new pictures before it is painted.
        own->LoadSkin();
        const QImage* cloth = skinppGetBitmapRes("TableCloth");
        ASSERT_NE(cloth, nullptr);
        seen[n - 1] = own->PaintSurface().pixel(at);
        // The cloth is tiled from the view's top-left corner, hence the remainders. It is
        // converted first so that both pixels have the same format.
        EXPECT_EQ(seen[n - 1], cloth->convertToFormat(QImage::Format_RGB32)
                                   .pixel(at.x() % cloth->width(), at.y() % cloth->height()));
        EXPECT_EQ(own->GetTableColor(), app->SkinIni().ReadColor("CommColors", "TableColor", 0));
    }
    // If both skins had the same colour at this point, the comparisons above would pass even with
    // the old cloth still in place.
    EXPECT_NE(seen[0], seen[1]);
}

TEST_F(TableDrawingTest, EachPartialRepaintChangesOnlyItsRectangle) {
    MakeView(1400, 900, false);
    own->Panel().LoadPlayers([](int chair) { return "玩家" + std::to_string(chair); });
    app->State().Info().fullHandSize = 48;
    CCardSet& cards = own->Cards();
    const int ids8[] = {1, 5, 9, 14, 20, 33, 40, 41};
    const CCardList hand = CCardList::Of(ids8, 8);
    cards.SetHand(3, hand.Count(), hand.data());
    cards.SetFaceDown(3, 0);
    cards.SortHand(3);
    const QSize view = own->size();
    // The rectangle is taken after the change: a repaint covers what is there now.
    auto check = [&](const char* what, const std::function<QRect()>& allowed, const std::function<void()>& change) {
        SCOPED_TRACE(what);
        // A full paint sets the baseline. The deep copy is needed because the partial repaint then
        // draws into the view's own surface.
        const QImage before = own->PaintSurface().copy();
        change();
        // Reads the surface as the partial repaint left it; another full paint here would hide
        // what that repaint missed or spoiled.
        EXPECT_TRUE(ChangedOnlyInside(before, own->Surface(), allowed()));
    };
    const CCardList three = CCardList::Of(std::array<int, 3>{3, 4, 5}.data(), 3);
    // Three cards lie there before the baseline and four replace them, so the repaint must also
    // wipe the old, narrower row.
    cards.SetPlayed(1, 3, three.data());
    check("played", [&] { return GetPlayedRect(cards, 1, view); }, [&] {
        const CCardList four = CCardList::Of(std::array<int, 4>{7, 8, 9, 10}.data(), 4);
        cards.SetPlayed(1, 4, four.data());
        own->RepaintPlayed(1);
    });
    // Only the picture is cleared here; the four cards stay in the set until the next statement,
    // so their rectangle can still be worked out for the check.
    check("cleared", [&] { return GetPlayedRect(cards, 1, view); }, [&] { own->ClearPlayedArea(1); });
    cards.ClearPlayed(1);
    // Started before the baseline, so the change is just the digits going from 30 to 17 at seat 0.
    own->Panel().StartClock(0, 30);
    check("clock", [&] { return GetClockRect(0, view, 220); }, [&] {
        own->Panel().SetClockSeconds(17);
        own->RepaintClock();
    });
    check("panel", [&] { return GetPanelRect(2, view, 220); }, [&] {
        // The points go by chair and the repaint by seat; without the conversion another panel
        // would change and nothing would differ at seat 2.
        own->Panel().SetPoints(app->Context().SeatToChair(2), 45);
        own->RepaintPanel(2);
    });
    check("hand", [&] { return GetHandRect(cards, 3, view); }, [&] {
        // Raises the first card of my hand. The rectangle is measured afterwards, so it takes the
        // raised card into account.
        cards.SetCardUp(3, cards.FirstCardSlot(3), 1);
        own->RedrawSeat(3);
    });
}
