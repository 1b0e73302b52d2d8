/*
 * Tracks which skin is current and answers questions about it from its skin.ini. LoadSkin settles
 * the path, rescans the folders, loads the skin and then switches the system colours; UnloadSkin
 * undoes this. The scan gives each usable skin an index, and the menu turns that index into a
 * command id, so an id is meaningful only against the scan it was built from. The path and entry
 * getters read the ini file on each call and fall back to an empty result or a default while no
 * skin path is set.
 */
#include "framework/GameSkinIni.h"
#include "framework/controls/SysColors.h"

#include "framework/controls/OwnerDrawMenu.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/SkinLibrary.h"
#include "support/QelLog.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {

bool FileExists(const std::string& path) {
    return !path.empty() && QFileInfo(QString::fromStdString(path)).isFile();
}

// Folds ASCII letters only, so 'S' (83) matches 's' (115), while the bytes of multi-byte UTF-8
// characters must be identical.
bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto low = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (low(static_cast<unsigned char>(a[i])) != low(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Keeps the trailing slash so that a file name can be appended directly: "skins/skin1/skin.ini"
// gives "skins/skin1/". A path without a slash gives an empty string, which LoadSkinIcon takes as
// having no folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The menu template of the skin menu: one popup holding "more skins".
void EnsureSkinMenuResource() {
    // Loading into a throwaway menu tests whether the id is already registered, so the template is
    // registered only when that load fails.
    COwnerDrawMenu probe;
    if (probe.LoadMenu(kSkinMenuResource)) return;
    RegisterMenuResource(kSkinMenuResource,
                         MakeMenuTemplate({{static_cast<uint16_t>(MF_POPUP | MF_END), 0, u"皮肤"},
                                           {static_cast<uint16_t>(MF_END), ID_SKIN_MORE, u"更多皮肤..."}}));
}

} // namespace

CGameSkinIni::CGameSkinIni(std::string gameIni, std::string programFolder) : m_gameIni(std::move(gameIni)) {
    SetProgramFolder(programFolder);
}

void CGameSkinIni::SetProgramFolder(const std::string& folder) {
    m_programFolder = folder.empty() ? GetProgramFolder() : folder;
    // GetSkinsFolder appends "skins/" without a separator of its own, so the slash has to be here.
    if (!m_programFolder.empty() && m_programFolder.back() != '/') m_programFolder += '/';
}

// The prefix comparison is case-sensitive, and the remainder must be one folder name plus the file
// name. "skin1/skin.ini" has its first slash at 5 and the tail "/skin.ini", so it passes;
// "a/b/skin.ini" leaves the tail "/b/skin.ini" and fails, as does "/skin.ini", whose folder name
// is empty.
bool CGameSkinIni::IsSkinIniPath(const std::string& path) const {
    const std::string skins = GetSkinsFolder();
    if (path.size() <= skins.size() || path.compare(0, skins.size(), skins) != 0) return false;
    const std::string rest = path.substr(skins.size());
    const size_t slash = rest.find('/');
    if (slash == std::string::npos || slash == 0 || rest.compare(slash, std::string::npos, "/skin.ini") != 0)
        return false;
    return IsSafeRelativePath(rest);
}

int CGameSkinIni::LoadSkin() {
    // The stored choice is used only when it still names a skin of our skins
    // folder; anything else falls back to the first skin.
    const std::string stored = GetPrivateProfileString("SKIN", "Path", "", m_gameIni, 259);
    if (IsSkinIniPath(stored) && FileExists(stored)) {
        m_skinPath = stored;
    } else {
        if (!stored.empty()) LogPrintf("skin: stored skin '%s' not usable, trying skin1", stored.c_str());
        m_skinPath.clear();
        const std::string first = GetSkinsFolder() + "skin1/skin.ini";
        // Going through SetSkinPath also stores the fallback in the game's ini, so the next start
        // finds a usable choice there.
        if (FileExists(first)) SetSkinPath(first);
    }
    ScanSkins();
    // With no skin to load, the system colours stay as they are; the list is scanned before this
    // return so that the menu can still offer skins.
    if (m_skinPath.empty()) return 0;
    const int loaded = SkinLoad(m_skinPath, 1);
    if (!loaded) LogPrintf("skin: '%s' could not be loaded", m_skinPath.c_str());
    ApplySkinSysColors(loaded ? m_skinPath : std::string()); // every window takes the skin's colours
    return loaded;
}

void CGameSkinIni::UnloadSkin() {
    // Without a current path neither the skin layer nor the system colours are touched, so a
    // second call does nothing.
    if (m_skinPath.empty()) return;
    SkinRemove();
    m_skinPath.clear();
    ApplySkinSysColors(std::string());
}

void CGameSkinIni::ScanSkins() {
    // A new scan replaces the whole list, so a skin removed since the last
    // scan cannot stay behind under an old index.
    m_skins.clear();
    QDir dir(QString::fromStdString(GetSkinsFolder()));
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    int index = 0;
    for (const QString& name : names) {
        const std::string entry = name.toStdString();
        if (!IsSafeRelativePath(entry) || entry.find('/') != std::string::npos) continue;
        const std::string ini = GetSkinsFolder() + entry + "/skin.ini";
        // The index advances only for accepted folders, which keeps the numbering free of gaps:
        // with skin1, a folder lacking skin.ini, and skin2, the skins get 0 and 1. Adding or
        // removing a folder can therefore shift the indexes of later skins at the next scan.
        if (FileExists(ini)) m_skins[index++] = ini;
    }
}

void CGameSkinIni::SetSkinPath(const std::string& path) {
    // The member is set before the write, so the choice holds for this run even when the ini
    // cannot be written.
    m_skinPath = path;
    if (!WritePrivateProfileString("SKIN", "Path", path.c_str(), m_gameIni))
        LogPrintf("skin: could not write the skin choice to '%s'", m_gameIni.c_str());
}

bool CGameSkinIni::IsCurrentSkin(const std::string& path) const {
    return EqualsNoCase(path, m_skinPath);
}

int CGameSkinIni::FindCurrentIndex() const {
    for (const auto& [index, path] : m_skins)
        if (EqualsNoCase(path, m_skinPath)) return index;
    return -1;
}

// The returned popup belongs to root, so root must outlive its use. Command ids are the skin index
// added to ID_SKIN_FIRST: index 0 becomes 20001 and index 63 becomes 20064.
COwnerDrawMenu* CGameSkinIni::BuildSkinMenu(COwnerDrawMenu& root) const {
    EnsureSkinMenuResource();
    if (!root.LoadMenu(kSkinMenuResource)) return nullptr;
    COwnerDrawMenu* popup = root.GetSubMenu(0);
    if (!popup) return nullptr;
    int position = 0;
    for (const auto& [index, path] : m_skins) {
        if (position >= kMaxSkinChoices) break; // commands past 20064 would do nothing
        const uint32_t id = ID_SKIN_FIRST + static_cast<uint32_t>(index);
        popup->InsertItem(position++, MF_BYPOSITION | MF_STRING, id, GetSkinName(path));
        if (IsCurrentSkin(path)) popup->CheckMenuItem(id, true);
    }
    if (position > 0) popup->InsertItem(position++, MF_BYPOSITION | MF_SEPARATOR, 0, "");
    // The inserted entries push the template's own item to the end, where it is removed before a
    // new one is appended. With two skins, position is 3 after the separator and the count is 4,
    // so the item at 3 goes. Without skins, position is 0 and the template item is still replaced.
    while (popup->GetMenuItemCount() > position)
        popup->RemoveItem(static_cast<uintptr_t>(position), MF_BYPOSITION);
    popup->AppendItem("更多皮肤...", MF_STRING, ID_SKIN_MORE);
    return popup;
}

uint32_t CGameSkinIni::ShowSkinMenu(int x, int y, QWidget* owner) {
    COwnerDrawMenu root;
    COwnerDrawMenu* popup = BuildSkinMenu(root);
    if (!popup) return 0;
    // Right-aligned at x: the popup's right edge lies on the point.
    int width = 0;
    // A temporary QMenu is built only to measure the width: a popup 200 wide asked for at x = 800
    // opens at 600. If it cannot be built, the width stays 0 and the popup's left edge lies on the
    // point instead.
    if (QMenu* probe = popup->BuildQMenu(owner)) {
        width = probe->sizeHint().width();
        delete probe;
    }
    const uintptr_t chosen = popup->TrackPopupMenu(QPoint(x - width, y), owner);
    root.DestroyMenu();
    return static_cast<uint32_t>(chosen);
}

std::string CGameSkinIni::GetSkinFolder() const {
    return FolderOf(m_skinPath);
}

// The entry is resolved against the current skin's folder. No skin, a missing entry or one of
// spaces only gives an empty path; whether the file exists is not checked here.
std::string CGameSkinIni::GetJpgPath(const std::string& key) const {
    if (m_skinPath.empty()) return {};
    std::string value = GetPrivateProfileString("JPGResource", key, "", m_skinPath, 257);
    TrimSpaces(value);
    return value.empty() ? std::string() : JoinInside(GetSkinFolder(), ToLocalPath(value));
}

std::string CGameSkinIni::GetBitmapPath(const std::string& key) const {
    if (m_skinPath.empty()) return {};
    std::string value = GetPrivateProfileString("BitmapResource", key, "", m_skinPath, 259);
    TrimSpaces(value);
    return value.empty() ? std::string() : JoinInside(GetSkinFolder(), ToLocalPath(value));
}

// Takes the ini path as an argument because the menu needs the names of skins that are not loaded.
std::string CGameSkinIni::GetSkinName(const std::string& iniPath) const {
    return GetPrivateProfileString("SKIN", "Name", "方案", iniPath, 255);
}

QImage CGameSkinIni::LoadSkinIcon(const std::string& iniPath) const {
    const std::string folder = FolderOf(iniPath);
    if (folder.empty()) return {};
    return SkinReadImage(folder + "skin.ico");
}

COLORREF CGameSkinIni::ReadColor(const std::string& section, const std::string& key, COLORREF def) const {
    if (m_skinPath.empty()) return def;
    std::string text = GetPrivateProfileString(section, key, "", m_skinPath, 255);
    // Spaces around the value are removed before parsing, and def goes along as the parser's
    // fallback.
    TrimSpaces(text);
    return ParseColor(text, def);
}

int CGameSkinIni::ReadInt(const std::string& section, const std::string& key, int def) const {
    return m_skinPath.empty() ? def : GetPrivateProfileInt(section, key, def, m_skinPath);
}

// The number in each of these getters serves both when there is no skin and when the skin omits
// the entry, so the layout code receives a value either way.
int CGameSkinIni::GetDlgBarBKLeftWidth() const {
    return ReadInt("BitmapResource", "DlgBarBKLeftWidth", 0);
}
int CGameSkinIni::GetAdvertLeft() const {
    return ReadInt("DLGBAR", "AdvertLeft", 3);
}
int CGameSkinIni::GetAdvertTop() const {
    return ReadInt("DLGBAR", "AdvertTop", 3);
}
int CGameSkinIni::GetButtonWidth() const {
    return ReadInt("DLGBAR", "BTNWidth", 0);
}
int CGameSkinIni::GetButtonHeight() const {
    return ReadInt("DLGBAR", "BTNHeight", 0);
}
int CGameSkinIni::GetVerWidth() const {
    return ReadInt("SPLITTER", "VerWidth", 8);
}
int CGameSkinIni::GetHorHeight() const {
    return ReadInt("SPLITTER", "HorHeight", 6);
}

// The caller supplies room for four colours, in the order left inner, left outer, right inner,
// right outer. The defaults are COLORREFs with red in the low byte: 0xC8D0D4 is red D4, green D0,
// blue C8.
void CGameSkinIni::GetFrameColors(COLORREF colors[4]) const {
    colors[0] = ReadColor("FRAMECOLOR", "LeftIn", 0);
    colors[1] = ReadColor("FRAMECOLOR", "LeftOut", 0x808080);
    colors[2] = ReadColor("FRAMECOLOR", "RightIn", 0xC8D0D4);
    colors[3] = ReadColor("FRAMECOLOR", "RightOut", 0xFFFFFF);
}
