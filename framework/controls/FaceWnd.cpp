/*
 * Fills a popup with a grid of picture buttons and reports the one clicked. LoadFaces empties
 * three parallel vectors, sorts the folder's usable bitmaps and hands each readable one to
 * AddFace, which appends one button, one id and one picture, so an index means the same face in
 * all three. The folder must be set before loading. A click hides the popup and then messages the
 * notify window; losing the focus with the cursor outside only hides it.
 */
#include "framework/controls/FaceWnd.h"
#include "platform/Painting.h"

#include "framework/GameMessages.h"
#include "framework/controls/SkinButton.h"
#include "platform/IniFile.h"
#include "platform/SkinLibrary.h"

#include <QCursor>
#include <QFocusEvent>
#include <QPainter>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace {

// The number a face file's name begins with, 0 when it does not begin with a
// positive decimal number.
int LeadingNumber(const std::string& name) {
    // Text behind the digits is ignored: "007.bmp" and "7b.bmp" both give 7. The check inside the
    // loop returns 0 as soon as the number no longer fits an int.
    long long n = 0;
    size_t i = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        n = n * 10 + (name[i] - '0');
        if (n > 0x7FFFFFFF) return 0;
    }
    return i == 0 ? 0 : static_cast<int>(n);
}

bool EndsWithBmp(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".bmp";
}

} // namespace

CFaceWnd::CFaceWnd(QWidget* parent) : CMsgWindow<QWidget>(parent, Qt::Popup) {
    setFocusPolicy(Qt::StrongFocus);
}

CFaceWnd::~CFaceWnd() = default;

void CFaceWnd::SetFaceFolder(const std::string& path) {
    m_folder = path;
    // File names and "face.ini" are appended to the folder directly, so the separator must be
    // there. An empty path stays empty, which LoadFaces takes as no folder.
    if (!m_folder.empty() && m_folder.back() != '/') m_folder += '/';
}

void CFaceWnd::Clear() {
    for (CSkinButton* b : m_buttons)
        delete b;
    m_buttons.clear();
    m_ids.clear();
    m_images.clear();
}

int CFaceWnd::LoadFaces() {
    Clear();
    if (m_folder.empty()) return 0;
    struct File {
        int id;
        std::string name;
    };
    std::vector<File> files;
    std::error_code ec;
    // With the error code passed in, a folder that can't be opened gives no entries instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!EndsWithBmp(name) || !entry.is_regular_file(ec)) continue;
        const int id = LeadingNumber(name);
        if (id <= 0) continue;
        struct stat st {};
        // A read-only file is how a face is withdrawn without deleting it.
        if (stat(entry.path().c_str(), &st) != 0 || (st.st_mode & S_IWUSR) == 0) continue;
        files.push_back({id, name});
    }
    // Directory order on Linux is no order at all: the numbers give the grid's.
    std::sort(files.begin(), files.end(),
              [](const File& a, const File& b) { return a.id != b.id ? a.id < b.id : a.name < b.name; });
    int index = 0;
    for (const File& f : files) {
        if (index >= kMaxFaces) break;
        const QImage bitmap = SkinReadImage(m_folder + f.name);
        // The index moves on only for a loaded picture, so the grid has no gaps and AddFace gets
        // the next free index it insists on.
        if (bitmap.isNull()) continue;
        AddFace(index++, f.id, bitmap);
    }
    return index;
}

void CFaceWnd::AddFace(int index, int id, const QImage& bitmap) {
    if (index < 0 || index >= kMaxFaces || index != GetFaceCount()) return;
    const std::string tip =
        GetPrivateProfileString("Remark", std::to_string(id), "", m_folder + "face.ini", 253);
    // The default scaling blends no neighbouring pixels, so pure white is still exactly the key
    // colour afterwards.
    QImage picture = KeyColourOut(bitmap.scaled(kFaceSize, kFaceSize), 0xFFFFFF); // white is the faces' key
    auto* button = new CSkinButton(this);
    // Index 23 lands in column 3 of row 2, at x 72 and y 48.
    button->setGeometry(index % kColumns * kCell, index / kColumns * kCell, kCell, kCell);
    button->SetStateIcons(picture);
    button->SetTipText(tip, true);
    button->SetStateColor(CSkinButton::BTNST_COLOR_BK_IN, 0xFFFFFF, false);
    button->SetStateColor(CSkinButton::BTNST_COLOR_BK_OUT, 0xFFFFFF, false);
    button->ShadeColor(CSkinButton::BTNST_COLOR_BK_IN, -255, false);
    // A button that took the focus on a click would take it from the picker and set off
    // focusOutEvent.
    button->setFocusPolicy(Qt::NoFocus);
    // Only ids 1 to 256 are commands: a bigger one shows but does nothing.
    if (id >= 1 && id <= kMaxFaces)
        connect(button, &QPushButton::clicked, this, [this, id] { OnFaceClicked(id); });
    button->show();
    m_buttons.push_back(button);
    m_ids.push_back(id);
    m_images.push_back(std::move(picture));
}

void CFaceWnd::GetGridSize(int& width, int& height) const {
    width = kColumns * kCell;
    // Rounds up to whole rows: 23 faces give (23 + 9) / 10 = 3 rows, 72 pixels.
    height = (GetFaceCount() + kColumns - 1) / kColumns * kCell;
}

int CFaceWnd::GetFaceId(int index) const {
    return index >= 0 && index < GetFaceCount() ? m_ids[index] : 0;
}

const QImage& CFaceWnd::GetFaceImage(int index) const {
    // Static, because the function returns a reference that must outlive the call.
    static const QImage none;
    return index >= 0 && index < GetFaceCount() ? m_images[index] : none;
}

CSkinButton* CFaceWnd::GetFaceButton(int index) const {
    return index >= 0 && index < GetFaceCount() ? m_buttons[index] : nullptr;
}

void CFaceWnd::ShowAbove(const QPoint& anchor) {
    int w = 0, h = 0;
    GetGridSize(w, h);
    setGeometry(anchor.x() - w, anchor.y() - h, w, h);
    show();
    // The picker needs the focus so that losing it can close it through focusOutEvent.
    setFocus();
}

void CFaceWnd::OnFaceClicked(int id) {
    hide();
    if (m_notify) SendMessage(m_notify, WM_CHAT_FACE, static_cast<WPARAM>(id), 0);
}

void CFaceWnd::OnPaint(QImage& surface, const QRect& area) {
    QPainter(&surface).fillRect(area, Qt::white);
}

void CFaceWnd::focusOutEvent(QFocusEvent* e) {
    CMsgWindow<QWidget>::focusOutEvent(e);
    if (!geometry().contains(QCursor::pos())) hide();
}
