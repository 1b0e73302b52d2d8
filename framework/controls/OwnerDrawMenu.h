#pragma once
// Popup menu whose items the program paints itself: an icon column with item
// images and check or radio marks, the text in the menu font, a bold default
// item, accelerator texts after a tab aligned at the right and embossed
// disabled images, in a classic (3D) or a flat look. Built from a menu
// template, edited, tracked once and destroyed. UI thread only.

#include "framework/GameHelpers.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QWidget;

constexpr uint32_t MF_BYCOMMAND = 0x0000;
constexpr uint32_t MF_STRING = 0x0000;
constexpr uint32_t MF_GRAYED = 0x0001;
constexpr uint32_t MF_DISABLED = 0x0002;
constexpr uint32_t MF_CHECKED = 0x0008;
constexpr uint32_t MF_POPUP = 0x0010;
constexpr uint32_t MF_END = 0x0080;
constexpr uint32_t MF_OWNERDRAW = 0x0100;
constexpr uint32_t MF_RADIOCHECK = 0x0200; // the item shows a dot instead of a tick when checked
constexpr uint32_t MF_BYPOSITION = 0x0400;
constexpr uint32_t MF_SEPARATOR = 0x0800;

constexpr uint32_t ODS_SELECTED = 0x0001;
constexpr uint32_t ODS_GRAYED = 0x0002;
constexpr uint32_t ODS_CHECKED = 0x0008;

// A row of equally sized images with a mask colour already applied (alpha 0
// where the mask colour was).
struct MenuImageList {
    QSize size;
    std::vector<QImage> images;
    int Count() const { return static_cast<int>(images.size()); }
    // Cuts the bitmap into images of the list's size, leaving out the mask colour.
    bool AddMasked(const QImage& bitmap, COLORREF mask);
};

struct MENU_ITEM_DATA {
    QString text;
    int imageIndex = -1;
    int imageSource = -1; // resource id, 0 from another list, -1 none
    uint32_t flags = MF_OWNERDRAW;
    uintptr_t id = 0; // a popup's submenu, as its handle
    std::unique_ptr<MenuImageList> images;
    std::string GetText() const { return text.toStdString(); }
};

struct MEASUREITEMSTRUCT {
    uintptr_t itemID = 0;
    int itemWidth = 0;
    int itemHeight = 0;
    const MENU_ITEM_DATA* itemData = nullptr;
};

struct DRAWITEMSTRUCT {
    QImage* dc = nullptr;
    QRect rcItem; // painted pixels; right and bottom as QRect gives them
    uint32_t itemState = 0;
    uintptr_t itemID = 0;
    const MENU_ITEM_DATA* itemData = nullptr;
};

// Menu templates and bitmaps by resource id (the game registers its own).
void RegisterMenuResource(int id, std::vector<uint8_t> menuTemplate);
void RegisterBitmapResource(int id, const QImage& bitmap);
void ClearMenuResourcesForTest();

// One template item: a popup when flags hold MF_POPUP (then id is not written).
struct MenuTemplateItem {
    uint16_t flags = 0;
    uint16_t id = 0;
    std::u16string text;
};
// Writes a menu template: a 4-byte header, then the items.
std::vector<uint8_t> MakeMenuTemplate(const std::vector<MenuTemplateItem>& items);

class COwnerDrawMenu {
  public:
    static constexpr int kIconWidth = 16;
    static constexpr int kIconHeight = 15;
    static constexpr COLORREF kDisabledText = 0x808080;

    COwnerDrawMenu();
    virtual ~COwnerDrawMenu();
    COwnerDrawMenu(const COwnerDrawMenu&) = delete;
    COwnerDrawMenu& operator=(const COwnerDrawMenu&) = delete;

    virtual void DrawItem(DRAWITEMSTRUCT& dis);
    virtual void MeasureItem(MEASUREITEMSTRUCT& mis);
    virtual bool LoadMenuById(int id) { return LoadMenu(id); }
    virtual bool LoadMenu(int id);
    virtual void DestroyMenu();

    // Texts are UTF-8. image: a bitmap resource id, or -1. An id of 0 makes a
    // separator; with MF_POPUP the id is MenuHandle() of a heap submenu, which
    // this menu then owns.
    bool AppendItem(const std::string& text, uint32_t flags, uintptr_t id, int image = -1);
    bool InsertItem(int positionOrId, uint32_t flags, uintptr_t id, const std::string& text, int image = -1);
    bool SetItemImage(const std::string* text, uintptr_t id, const MenuImageList* list, int index);
    bool SetItemText(uintptr_t idOrPosition, const std::string& text, uint32_t flags);
    bool RemoveItem(uintptr_t idOrPosition, uint32_t flags);
    void SetDefaultItem(uintptr_t id) { m_defaultItem = id; }
    uintptr_t GetDefaultItem() const { return m_defaultItem; }
    COwnerDrawMenu* FindMenuOfCommand(uintptr_t id, int* position);

    // The ordinary menu operations.
    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    COwnerDrawMenu* GetSubMenu(int position) const;
    uintptr_t GetMenuItemID(int position) const; // 0 for separators and popups
    uint32_t
    GetMenuState(int position) const; // MF_ flags of the item (popup, separator, checked, grayed, ...)
    bool IsOwnerDrawn(int position) const;
    std::string GetMenuString(int position) const;
    const MENU_ITEM_DATA* GetItemData(int position) const;
    bool CheckMenuItem(uintptr_t id, bool checked, bool radio = false);
    bool EnableMenuItem(uintptr_t id, bool enabled);

    // Builds a popup of the items (each painted by DrawItem), parented to owner.
    QMenu* BuildQMenu(QWidget* owner);
    // Shows the popup at a global point and returns the chosen command, 0 for none.
    uintptr_t TrackPopupMenu(const QPoint& at, QWidget* owner);

    // The two looks and the choice between them.
    void DrawItemClassic(DRAWITEMSTRUCT& dis);
    void DrawItemFlat(DRAWITEMSTRUCT& dis);
    // true when the flat look is chosen for the current system colours.
    static bool UseFlatLook();
    // The face colour: the button face in the new look, the menu colour otherwise.
    static COLORREF FaceColor();
    // The colour of the popup's panel and edge around the rows.
    static COLORREF PopupBackColor();

    // The menu font (the system's GUI font); bold for the default item.
    static void SetMenuFont(const QFont& font);
    static QFont MenuFont();

    void SetMaskColorSwitch(bool on) { m_useMaskColor = on; }

  private:
    struct Item {
        uint32_t flags = 0; // MF_ flags the item has now (owner draw, popup, separator, state)
        uintptr_t id = 0;   // command, or the submenu's handle for a popup
        COwnerDrawMenu* sub = nullptr;
        MENU_ITEM_DATA* data = nullptr; // its record (owned by m_records)
    };

    bool InsertAt(int position, const QString& text, uint32_t flags, uintptr_t id, int image);
    bool ParseTemplate(const std::vector<uint8_t>& bytes);
    void AlignAccelerators();
    void DeleteRecord(MENU_ITEM_DATA* record);
    bool AddBitmapToImageList(MenuImageList& list, int resource) const;
    // The item shows a dot rather than a tick when checked.
    bool RadioOf(const DRAWITEMSTRUCT& dis);

    std::vector<Item> m_items;
    std::vector<std::unique_ptr<MENU_ITEM_DATA>> m_records;
    std::vector<COwnerDrawMenu*> m_submenus; // owned
    uintptr_t m_defaultItem = 0;
    bool m_useMaskColor = false;
    bool m_ditheredDisabled = false;
    bool m_newLook = true; // every system this runs on counts as the new look
};

inline uintptr_t MenuHandle(COwnerDrawMenu* menu) {
    return reinterpret_cast<uintptr_t>(menu);
}
