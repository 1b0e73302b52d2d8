#pragma once
// The table's picture: what is drawn where and in which order. It draws the
// model (the game state, the card set, the seat panels) and the view's own
// state below (the short views, the result, the waiting animation) with the
// card pictures, the fonts and the skin's pictures it holds, onto the surface
// the widget gives it. It keeps a digest of what each part shows, so that a
// repaint paints again only the parts that changed; the partial repaints draw
// one rectangle straight onto the surface. It never changes the model.
// UI thread only.

#include "game/model/CardSet.h"
#include "game/paint/CardPictures.h"
#include "game/paint/SeatPainter.h"
#include "game/scene/SceneSurface.h"
#include "platform/Painting.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CGameState;
class CSeatPanel;
class ITableContext;

// The short views of a seat's played area: the trick, the last trick, the captured points.
enum class TrickView { None, LastTrick, Points };

// What the picture shows beyond the model: the view's state. The table's
// flow sets it and then asks for a repaint.
struct TableSceneState {
    TrickView trickView = TrickView::None;
    // The bottom face up for the banker while its view lasts.
    bool showBottom = false;
    // While the round's result box is up the bottom lies over the hands.
    bool resultShown = false;
    bool waitAnimation = false;
    int waitFrame = 0;
};

// How often the table was painted: whole (the view's full rectangle) and in part.
struct TablePaintCounts {
    long full = 0;
    long partial = 0;
};

// What the scene reads and is handed.
struct TableSceneParts {
    const CGameState& state;
    const CCardSet& cards;
    const CSeatPanel& panel;
    const ITableContext& context;
    ISceneSurface& surface;
    // A chair's user name (the banker's in the status box).
    std::function<std::string(int chair)> chairName;
    // The banker's fill on the table (a setting).
    std::function<COLORREF()> bankerColor;
    // Whether the trump-count hint shows (with the suit buttons).
    std::function<bool()> hintShown;
};

class CTableScene {
  public:
    explicit CTableScene(const TableSceneParts& parts);

    CCardPictures& Pictures() { return m_pictures; }
    const CCardPictures& Pictures() const { return m_pictures; }
    TableSceneState& View() { return m_view; }
    const TableSceneState& View() const { return m_view; }
    const TablePaintCounts& PaintCounts() const { return m_paints; }
    COLORREF TableColor() const { return m_tableColor; }
    const SeatFonts& Fonts() const { return m_seatFonts; }
    QSize Size() const { return m_surface.SurfaceSize(); }

    // The skin's table colour and wait pictures; the waiting animation's frames (from the program folder).
    void LoadSkin(COLORREF tableColor);
    void LoadWaitFrames(const std::string& programFolder);

    // ---- the whole picture
    // Every part in its order over area of the surface.
    void Paint(QImage& surface, const QRect& area);
    // The background over rect (kept to the clip), with the waiting animation on it.
    void DrawBackground(QImage& dc, const QRect& rect) const;
    // What changed since the last call is painted again, each part in its own
    // rectangle; the first call (and one after a full paint was asked) paints all.
    void Repaint();
    // The whole table painted again (entry, a skin or size change).
    void RepaintAll();
    // Only the waiting animation's frame moved: its own place.
    void RepaintWaitAnimation();
    // Something was drawn straight to the surface over these parts.
    void ForgetPainted(const QRect& drawn);

    // ---- geometry
    // The 224 x 30 wait picture's and the 295 x 28 waiting animation's rectangles.
    QRect WaitPictureRect() const;
    QRect WaitAnimationRect() const;
    QRect ShownPlayedRect(int seat) const;
    SeatLook PanelLook() const;

    // ---- partial repaints, straight onto the surface
    void RepaintStatus();
    void RepaintPlayed(int seat);
    void ClearPlayedArea(int seat);
    void RedrawSeat(int seat);
    void RepaintBottom();
    void DrawDealtCard(int seat, int slot);
    void RepaintClock();
    // The clock's place at seat cleared (the panel stops it first).
    void ClearClock(int seat);
    void RepaintPanel(int seat);
    // After the nth card left the pile: its place, or its column down to the new top card.
    void RepaintPileCard(int n);
    // Draws content over rect of the surface, background first, kept to rect, and shows it at once.
    void PaintThrough(const QRect& rect, const std::function<void(QImage& dc)>& content);

    // ---- the parts, for the motions' own steps
    void DrawShownPlayed(QImage& dc, int seat) const;
    void DrawShownBottom(QImage& dc) const;
    void DrawWaitPicture(QImage& dc) const;
    void DrawHintText(QImage& dc) const;
    void DrawWaitAnimation(QImage& dc) const;
    // A seat's panel when its rectangle meets r.
    void DrawPanelIfTouched(QImage& dc, int seat, const QRect& r) const;

  private:
    // What a seat's played area shows now: the trick, or the block of a view that lasts.
    const CardSlot* ShownPlayedSlots(int seat) const;
    QRect HandRect() const;
    int PanelLength() const;
    int ChairToSeat(int chair) const;
    std::string ChairName(int chair) const;
    // Each part of the picture: where it lies and a digest of what it shows.
    struct PaintedPart {
        QRect rect;
        uint64_t key = 0;
        // Parts of one group (a hand's or the pile's slots) that changed are
        // repainted as one box round them; 0: on its own.
        int group = 0;
    };
    static constexpr int kPartGroups = 6; // four hands, the pile, and none
    std::vector<PaintedPart> PaintedParts() const;
    // The digest of the waiting animation's part, the first of them.
    uint64_t WaitAnimationKey() const;

    const CGameState& m_state;
    const CCardSet& m_cards;
    const CSeatPanel& m_panel;
    const ITableContext& m_context;
    ISceneSurface& m_surface;
    std::function<std::string(int)> m_chairName;
    std::function<COLORREF()> m_bankerColor;
    std::function<bool()> m_hintShown;

    CCardPictures m_pictures;
    QFont m_hintNumberFont;
    QFont m_hintTextFont;
    SeatFonts m_seatFonts;
    std::array<QImage, 4> m_waitFrames;
    QImage m_waitBottom;
    QImage m_waitCall;
    COLORREF m_tableColor = 0x004000;
    TableSceneState m_view;
    TablePaintCounts m_paints;
    // The parts as they were when last asked to be painted; empty: paint all.
    std::vector<PaintedPart> m_painted;
    QRegion m_drawnPastRecord; // drawn straight to the surface since the last Repaint
};
