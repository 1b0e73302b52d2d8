#pragma once
// The skin manager: finds the skins (folders under skins/ beside the program
// with a skin.ini), loads the chosen one through the skin layer, remembers the
// choice as [SKIN] Path of the game's ini, builds the skin menu and reads the
// program's own entries of the current skin.ini. UI thread only.

#include "framework/GameHelpers.h"

#include <QImage>
#include <QPoint>

#include <map>
#include <string>

class COwnerDrawMenu;
class QWidget;

constexpr int kSkinMenuResource = 131;
constexpr uint32_t ID_SKIN_MORE = 20000;
constexpr uint32_t ID_SKIN_FIRST = 20001;
constexpr int kMaxSkinChoices = 64; // the frame acts on 20001 to 20064

class CGameSkinIni {
  public:
    // gameIni: the game's ini; programFolder ending in '/' (empty: the
    // program's folder).
    explicit CGameSkinIni(std::string gameIni = {}, std::string programFolder = {});
    virtual ~CGameSkinIni() = default;

    virtual int LoadSkin();
    virtual void UnloadSkin();
    virtual void ScanSkins();
    virtual void SetSkinPath(const std::string& path);
    virtual bool HasSkin() const { return !m_skinPath.empty(); }
    virtual bool IsCurrentSkin(const std::string& path) const;
    virtual int FindCurrentIndex() const;
    virtual uint32_t ShowSkinMenu(int x, int y, QWidget* owner);
    virtual std::string GetSkinPath() const { return m_skinPath; }
    virtual std::string GetSkinFolder() const;
    virtual std::string GetJpgPath(const std::string& key) const;
    virtual std::string GetBitmapPath(const std::string& key) const;
    virtual std::string GetSkinName(const std::string& iniPath) const;
    virtual QImage LoadSkinIcon(const std::string& iniPath) const;
    virtual COLORREF ReadColor(const std::string& section, const std::string& key, COLORREF def) const;
    virtual int GetDlgBarBKLeftWidth() const;
    virtual int GetAdvertLeft() const;
    virtual int GetAdvertTop() const;
    virtual int GetButtonWidth() const;
    virtual int GetButtonHeight() const;
    virtual int GetVerWidth() const;
    virtual int GetHorHeight() const;
    virtual void GetFrameColors(COLORREF colors[4]) const;

    // An integer entry of the current skin (def without a skin).
    int ReadInt(const std::string& section, const std::string& key, int def) const;

    // Fills the popup of the skin menu: the skins in index order (the current
    // one checked), a separator when there is one, then "more skins". Returns
    // the popup inside root, null when the menu cannot be made.
    COwnerDrawMenu* BuildSkinMenu(COwnerDrawMenu& root) const;

    void SetGameIniPath(const std::string& path) { m_gameIni = path; }
    void SetProgramFolder(const std::string& folder);
    const std::map<int, std::string>& GetSkinList() const { return m_skins; }
    // The skin the user picked, applied later by the frame.
    void SetPendingSkin(const std::string& path) { m_pendingPath = path; }
    const std::string& GetPendingSkin() const { return m_pendingPath; }
    // The skins folder ("skins/" in the program folder).
    std::string GetSkinsFolder() const { return m_programFolder + "skins/"; }
    // true when path names "<skins folder><one folder>/skin.ini": the only
    // places a skin may be loaded from.
    bool IsSkinIniPath(const std::string& path) const;

  protected:
    std::string m_gameIni;
    std::string m_programFolder;
    std::string m_skinPath;
    std::string m_pendingPath;
    std::map<int, std::string> m_skins;
};
