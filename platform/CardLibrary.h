#pragma once
// The card-picture library: the pictures of a card table taken by resource id.
// The 54 faces and the back are rendered through Qt SVG from one of Debian's
// card decks (kdegames-card-data-kf5), the side backs are the same back turned
// and scaled, and the masks are made from the rendered pictures (white =
// transparent, as DrawMaskedBitmap wants them). A deck that is missing or
// cannot be read gives no pictures: every lookup is then a null image.
// Needs the application's Gui (QGuiApplication) for its renders, on any
// thread: the client draws the deck on a thread of its own at the start.
// Shared() may be called from several threads at once; a library, once made,
// is only read.

#include <QImage>

#include <map>
#include <string>
#include <vector>

// Face i (0..53) is kCardFaceBase + i: per suit (diamonds, clubs, hearts,
// spades) the ranks '3', '4', ..., 'K', 'A', '2'; 52 the small (black) joker,
// 53 the big (red) joker.
constexpr int kCardFaceBase = 28600;
constexpr int kCardFaceCount = 54;
constexpr int kCardBackLarge = 28788; // 71 x 96
constexpr int kCardBackLeft = 28789;  // 68 x 50, the card's top to the right
constexpr int kCardBackTop = 28790;   // 50 x 68, upside down
constexpr int kCardBackRight = 28791; // 68 x 50, the card's top to the left
constexpr int kCardBackSmall = 28792; // 50 x 68
constexpr int kCardMask71x96 = 28597;
constexpr int kCardMask68x50 = 28598;
constexpr int kCardMask50x68 = 28599;

// The deck rendered by default: $VUSK_CARD_DECK when set, else the nicu-white
// deck of kdegames-card-data-kf5.
std::string CardLibraryDeckPath();

class CCardLibrary {
  public:
    // Renders every picture of the deck file (svg or svgz), or takes them from
    // the cache of an earlier render of the same deck file.
    explicit CCardLibrary(const std::string& deckPath);

    // The library of CardLibraryDeckPath(), rendered at its first use and kept
    // for the process (the pictures are shared, so taking them is cheap).
    static const CCardLibrary& Shared();

    // Every resource id the library has, faces first.
    static const std::vector<int>& ResourceIds();

    // A null image for an id the library does not have or could not render.
    QImage LoadBitmap(int resourceId) const;
    // true when the deck was read and rendered.
    bool IsLoaded() const { return !m_bitmaps.empty(); }

  private:
    void Render(const std::string& deckPath, const QString& file);

    std::map<int, QImage> m_bitmaps;
};
