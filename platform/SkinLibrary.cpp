/*
 * Keeps one current skin for the process and serves its pictures by name, reading each at its
 * first request. SkinLoad records the ini path and its folder; skinppGetBitmapRes then looks a
 * name up in that ini, resolves the file inside the folder and caches the outcome until SkinRemove
 * empties it. The frame handle is held beside the skin but outlives a change of skin. Settings of
 * single windows are kept as dynamic properties on the widgets, not in the shared state.
 */
#include "platform/SkinLibrary.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QEvent>
#include <QImageReader>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <map>
#include <memory>

namespace {

// File sizes are in bytes (16 MiB here, 1 MiB for the ini), the side in pixels; a value equal to
// its limit still passes.
constexpr qint64 kMaxImageFile = 16 << 20;
constexpr int kMaxImageSide = 4096;
constexpr qint64 kMaxSkinIni = 1 << 20;

const char* const kNoSkinning = "vuskSkinOff";
const char* const kBackground = "vuskSkinBackground";
const char* const kEraseBkgnd = "vuskSkinEraseBkgnd";

struct SkinState {
    std::string path;   // current skin.ini, empty when none
    std::string folder; // its folder ending in '/'
    // bitmaps read so far by lower-case name; null when the skin has none
    std::map<std::string, std::unique_ptr<QImage>> bitmaps;
    HWND frame = 0;
};

SkinState& State() {
    static SkinState state;
    return state;
}

// Only A to Z change (65 + 32 = 97, 'a'), so the bytes of UTF-8 names stay intact whatever the
// locale.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return s;
}

// Cuts spaces only, not tabs: " a.bmp " has b = 1 and its last non-space at 5, so 5 characters are
// kept.
std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

} // namespace

namespace {

// reader: one not yet read from. False when the picture is too large.
bool ReadWithin(QImageReader& reader, QImage& image) {
    // Asked before decoding, so an oversized picture costs no pixel memory. A format that cannot
    // tell its size gives an invalid one and passes; SkinReadImage checks the decoded image again.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxImageSide || size.height() > kMaxImageSide)) return false;
    image = reader.read();
    return true;
}

} // namespace

QImage SkinReadImage(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    if (path.empty() || !info.isFile() || info.size() > kMaxImageFile) return {};
    // First as its name says: a reader left to guess loads every image
    // plugin (and the libraries behind them) to ask each whether it can read
    // the file. One whose content is not what its name says is read as
    // before, by a reader that guesses.
    QImage image;
    {
        QImageReader named(info.filePath(), info.suffix().toLower().toLatin1());
        named.setAutoDetectImageFormat(false);
        // Too large ends the search here; a failed read only leaves the image null and goes on to
        // the guessing reader.
        if (!ReadWithin(named, image)) return {};
    }
    if (image.isNull()) {
        QImageReader guessing(info.filePath());
        if (!ReadWithin(guessing, image)) return {};
    }
    if (image.isNull() || image.width() > kMaxImageSide || image.height() > kMaxImageSide) return {};
    // Both formats hold one QRgb word per pixel, which the blits in Painting copy by rows.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

int SkinLoad(const std::string& iniPath, int /*flags*/) {
    // Comes before the checks, so a failed load leaves no skin rather than the previous one.
    SkinRemove();
    const QFileInfo info(QString::fromStdString(iniPath));
    if (iniPath.empty() || !info.isFile() || !info.isReadable() || info.size() > kMaxSkinIni) return 0;
    SkinState& s = State();
    s.path = iniPath;
    const size_t slash = iniPath.find_last_of('/');
    // The slash is kept: "skins/a/skin.ini" gives "skins/a/", and a bare "skin.ini" gives "./".
    s.folder = slash == std::string::npos ? std::string("./") : iniPath.substr(0, slash + 1);
    return 1;
}

void SkinRemove() {
    SkinState& s = State();
    s.path.clear();
    s.folder.clear();
    // Frees the images, so pointers obtained from skinppGetBitmapRes must not be used after this.
    s.bitmaps.clear();
}

int SkinChange(const std::string& iniPath, int flags) {
    return SkinLoad(iniPath, flags);
}

std::string SkinCurrentPath() {
    return State().path;
}

void SkinInitFrame(HWND frame, int /*flags*/) {
    State().frame = frame;
}

bool SkinClickSkinButton(const QRect& button) {
    const HWND frame = State().frame;
    if (frame == 0 || !IsLocalWindow(frame)) return false;
    // Right and bottom lie one past the last pixel: left 100 and width 40 give 140, where
    // QRect::right() would give 139.
    int rect[4] = {button.left(), button.top(), button.left() + button.width(),
                   button.top() + button.height()};
    // The message carries the address of a local array, which has meaning only in this process,
    // hence the IsLocalWindow test. The receiver must not keep it.
    SendMessage(frame, 0x724, 0, reinterpret_cast<LPARAM>(rect));
    return true;
}

namespace {

// Follows the frame's size and keeps the button above the panes.
class FrameButtonKeeper : public QObject {
  public:
    // The button is the parent, so the keeper is deleted along with it.
    FrameButtonKeeper(QWidget* frame, QPushButton* button) : QObject(button), m_frame(frame), m_button(button) {
        frame->installEventFilter(this);
        Place();
    }
    void Place() {
        const QSize hint(40, 18);
        // Four pixels from the right edge: a frame 800 wide puts the button at x = 756.
        m_button->setGeometry(m_frame->width() - hint.width() - 4, 3, hint.width(), hint.height());
        m_button->raise();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A new child is stacked above its siblings, so ChildAdded has to raise the button again.
        if (watched == m_frame && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded ||
                                   event->type() == QEvent::LayoutRequest))
            Place();
        // The events are only observed; false lets the frame handle them as usual.
        return false;
    }

  private:
    QWidget* m_frame;
    QPushButton* m_button;
};

} // namespace

QWidget* SkinCreateFrameButton(QWidget* frame) {
    if (!frame) return nullptr;
    auto* button = new QPushButton(QString::fromUtf8("皮肤"), frame);
    button->setObjectName(QStringLiteral("vuskSkinButton"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPixelSize(11);
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #406080;border-radius:3px;"
                                         "background:#e8f0f8;color:#203040;padding:0}"
                                         "QPushButton:hover{background:#ffffff}"));
    new FrameButtonKeeper(frame, button);
    QObject::connect(button, &QPushButton::clicked, button, [frame, button] {
        // In the frame's outer coordinates, as a caption button's would be.
        const QPoint inFrame = button->mapTo(frame, QPoint(0, 0)) + (frame->geometry().topLeft() -
                                                                     frame->frameGeometry().topLeft());
        // With a client area 30 pixels below the frame's outer top, a button at y = 3 is reported
        // at 33.
        SkinClickSkinButton(QRect(inFrame, button->size()));
    });
    // A child added to a frame already on screen stays hidden until shown.
    button->show();
    return button;
}

// Stored as the negative, so a window that was never set counts as skinned.
void SkinSetWindowSkinning(QWidget* window, int on) {
    if (window) window->setProperty(kNoSkinning, on == 0);
}

bool SkinIsWindowSkinned(const QWidget* window) {
    return window && !window->property(kNoSkinning).toBool();
}

void SkinHideWindow(QWidget* /*window*/) {
    // Nothing of ours is drawn outside the window, so nothing needs taking down.
}

// The cache owns the image; adding other names does not move it.
const QImage* skinppGetBitmapRes(const std::string& name) {
    SkinState& s = State();
    if (s.path.empty() || name.empty()) return nullptr;
    const std::string key = Lower(name);
    auto it = s.bitmaps.find(key);
    if (it == s.bitmaps.end()) {
        // The file name comes from the skin: only inside the skin's folder.
        const std::string file = Trim(GetPrivateProfileString("BitmapResource", name, "", s.path, 259));
        // Backslashes are converted first because the path check splits at '/' only: "..\x.bmp"
        // becomes "../x.bmp" and is refused. The empty path then reads as a null image, and that
        // null is cached too, so the file is not tried again.
        const std::string full = file.empty() ? std::string() : JoinInside(s.folder, ToLocalPath(file));
        QImage image = SkinReadImage(full);
        std::unique_ptr<QImage> held = image.isNull() ? nullptr : std::make_unique<QImage>(std::move(image));
        it = s.bitmaps.emplace(key, std::move(held)).first;
    }
    return it->second.get();
}

QSize skinppGetBitmapSize(const QImage* bitmap) {
    return bitmap ? bitmap->size() : QSize(0, 0);
}

// Builds the region from one-pixel-high runs of pixels that differ from the key: a row of key, a,
// a, key, a adds x = 1 width 2 and x = 4 width 1. A picture wholly in the key colour gives an
// empty region.
QRegion skinppCreateRgnFromFile(const QImage* bitmap, uint32_t keyColor) {
    QRegion region;
    if (!bitmap || bitmap->isNull()) return region;
    const QRgb key = qRgb(keyColor & 0xFF, (keyColor >> 8) & 0xFF, (keyColor >> 16) & 0xFF);
    const QImage image = bitmap->convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < image.width()) {
            while (x < image.width() && (row[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                ++x;
            const int start = x;
            while (x < image.width() && (row[x] & 0xFFFFFF) != (key & 0xFFFFFF))
                ++x;
            // False when the row ends in key pixels, where start is already the width.
            if (x > start) region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

void skinppSetBackgroundDC(QWidget* window, const QImage& picture) {
    // Keeps the address, not a copy: the picture must stay alive and in place as long as
    // SkinGetBackground may be called for this window.
    if (window) window->setProperty(kBackground, QVariant::fromValue(reinterpret_cast<quintptr>(&picture)));
}

QImage SkinGetBackground(const QWidget* window) {
    const quintptr address = window ? window->property(kBackground).value<quintptr>() : 0;
    return address ? *reinterpret_cast<const QImage*>(address) : QImage();
}

void skinppSetDialogEraseBkgnd(QWidget* window, int flag) {
    if (window) window->setProperty(kEraseBkgnd, flag != 0);
}

bool SkinGetDialogEraseBkgnd(const QWidget* window) {
    // Unlike skinning, this is off for a window that was never set.
    return window && window->property(kEraseBkgnd).toBool();
}
