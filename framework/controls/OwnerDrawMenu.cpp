/*
 * Keeps each menu as a tree of items and shows it through Qt popups whose rows the menu paints
 * itself. A menu is filled from a registered binary template or item by item, and both routes end
 * in InsertAt, which pairs an item holding the current state with a heap record holding text and
 * image. For display, BuildQMenu makes one row widget per ordinary item and recurses for submenus;
 * a row asks MeasureItem for its size and DrawItem for its pixels. A click stores the command in a
 * slot shared by all popups, which TrackPopupMenu clears before showing and reads after closing.
 * Resources must be registered before a menu that names them is loaded or given an image.
 */
#include "framework/controls/OwnerDrawMenu.h"

#include "framework/controls/SysColors.h"
#include "platform/MsgWindow.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetAction>

#include <algorithm>
#include <map>

namespace {

// The map lives inside the function, so it is constructed on first use and can be filled during
// static initialisation too.
std::map<int, std::vector<uint8_t>>& MenuResources() {
    static std::map<int, std::vector<uint8_t>> m;
    return m;
}

std::map<int, QImage>& BitmapResources() {
    static std::map<int, QImage> m;
    return m;
}

// The application font is read on the first call rather than at start-up, so QApplication can be
// set up first. SetMenuFont also passes through here, so its font replaces the default and is not
// overwritten later.
QFont& MenuFontSlot() {
    static QFont font;
    static bool set = false;
    if (!set) {
        font = QApplication::font();
        set = true;
    }
    return font;
}

// One owner-drawn item of a tracked popup.
class MenuItemWidget : public CPaintedWindow<QWidget> {
  public:
    // Sizes the row from the menu's own measurement. A separator measures 0 wide and is raised to
    // 1 here; BuildQMenu later stretches every row to the width of the widest.
    MenuItemWidget(COwnerDrawMenu* menu, int position, QMenu* popup, uintptr_t* chosen)
        : m_menu(menu), m_position(position), m_popup(popup), m_chosen(chosen) {
        MEASUREITEMSTRUCT mis;
        mis.itemID = menu->GetMenuItemID(position);
        mis.itemData = menu->GetItemData(position);
        menu->MeasureItem(mis);
        setFixedSize(std::max(mis.itemWidth, 1), std::max(mis.itemHeight, 1));
        setMouseTracking(true);
    }

  protected:
    // The owner draws the whole item, whatever part of it is asked for.
    void OnPaint(QImage& surface, const QRect&) override {
        surface.fill(ColorFromRef(COwnerDrawMenu::PopupBackColor()));
        // Flags are read at each paint, so a check or enable change shows at the next repaint
        // without rebuilding the popup.
        const uint32_t state = m_menu->GetMenuState(m_position);
        DRAWITEMSTRUCT dis;
        dis.dc = &surface;
        dis.rcItem = QRect(QPoint(0, 0), size());
        dis.itemID = m_menu->GetMenuItemID(m_position);
        dis.itemData = m_menu->GetItemData(m_position);
        if (state & (MF_GRAYED | MF_DISABLED)) dis.itemState |= ODS_GRAYED;
        if (state & MF_CHECKED) dis.itemState |= ODS_CHECKED;
        // A grayed item under the mouse gets both the grayed and the selected bit; a separator is
        // never selected.
        if (m_hover && !(state & MF_SEPARATOR)) dis.itemState |= ODS_SELECTED;
        m_menu->DrawItem(dis);
    }
    void enterEvent(QEnterEvent*) override {
        m_hover = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        m_hover = false;
        update();
    }
    // Releases on grayed, disabled or separator rows are swallowed, so the popup stays open and no
    // command is stored.
    void mouseReleaseEvent(QMouseEvent* e) override {
        const uint32_t state = m_menu->GetMenuState(m_position);
        if (e->button() != Qt::LeftButton || (state & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR))) return;
        if (m_chosen) *m_chosen = m_menu->GetMenuItemID(m_position);
        // Closes the whole chain from the innermost popup outwards. BuildQMenu parents each nested
        // popup to the one above it, and the walk stops at the first parent that is not a QMenu,
        // so the owner window stays open. The command is stored before this, because closing is
        // what lets TrackPopupMenu continue.
        for (QWidget* w = m_popup; w; w = qobject_cast<QMenu*>(w->parentWidget()))
            w->close();
    }

  private:
    COwnerDrawMenu* m_menu;
    // Index taken when the popup was built. Items must not be inserted or removed while the popup
    // lives, or the row would show and report another item.
    int m_position;
    QMenu* m_popup;
    uintptr_t* m_chosen;
    bool m_hover = false;
};

// One slot for all popups, nested ones included, so only one menu can be tracked at a time.
uintptr_t g_lastChosen = 0;

} // namespace

// The image count is the bitmap's width divided by the list's, at least 1. With 16-pixel images, a
// 48-pixel bitmap gives 3, a 40-pixel one gives 2 and its last 8 columns are dropped, and a
// 10-pixel one gives 1 whose right 6 columns stay transparent. New images are added behind those
// already in the list.
bool MenuImageList::AddMasked(const QImage& bitmap, COLORREF mask) {
    if (bitmap.isNull() || size.width() <= 0 || size.height() <= 0) return false;
    const QImage src = bitmap.convertToFormat(QImage::Format_ARGB32);
    const int n = std::max(1, src.width() / size.width());
    const QRgb key = ColorFromRef(mask).rgb() & 0xFFFFFF;
    for (int k = 0; k < n; ++k) {
        QImage img(size, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        for (int y = 0; y < size.height() && y < src.height(); ++y)
            for (int x = 0; x < size.width() && k * size.width() + x < src.width(); ++x) {
                const QRgb p = src.pixel(k * size.width() + x, y);
                // Alpha plays no part in the comparison, and every pixel kept is made fully
                // opaque, whatever alpha the source had.
                if ((p & 0xFFFFFF) != key) img.setPixel(x, y, p | 0xFF000000);
            }
        images.push_back(img);
    }
    return true;
}

// Registering an id again replaces its template; menus already loaded keep their items, since
// parsing copies everything out.
void RegisterMenuResource(int id, std::vector<uint8_t> menuTemplate) {
    MenuResources()[id] = std::move(menuTemplate);
}

void RegisterBitmapResource(int id, const QImage& bitmap) {
    BitmapResources()[id] = bitmap;
}

void ClearMenuResourcesForTest() {
    MenuResources().clear();
    BitmapResources().clear();
}

// Words are written low byte first: flags, then the id unless it is a popup, then the text with a
// closing zero. Flags 0x80, id 5 and text "A" give 80 00 05 00 41 00 00 00. The caller sets MF_END
// on the last item of each level, and a popup's children follow it directly.
std::vector<uint8_t> MakeMenuTemplate(const std::vector<MenuTemplateItem>& items) {
    std::vector<uint8_t> out = {0, 0, 0, 0}; // version 0, header size 0
    auto word = [&out](uint16_t w) {
        out.push_back(static_cast<uint8_t>(w & 0xFF));
        out.push_back(static_cast<uint8_t>(w >> 8));
    };
    for (const MenuTemplateItem& it : items) {
        word(it.flags);
        if (!(it.flags & MF_POPUP)) word(it.id);
        for (char16_t c : it.text)
            word(static_cast<uint16_t>(c));
        word(0);
    }
    return out;
}

// Applies to all menus. LoadMenu pads accelerator labels with the font current at that time, so
// set the font before loading.
void COwnerDrawMenu::SetMenuFont(const QFont& font) {
    MenuFontSlot() = font;
}

QFont COwnerDrawMenu::MenuFont() {
    return MenuFontSlot();
}

COwnerDrawMenu::COwnerDrawMenu() = default;

COwnerDrawMenu::~COwnerDrawMenu() {
    DestroyMenu();
}

// Deleting a submenu runs its destructor, which empties it in turn, so the whole tree goes. Items
// point into the records, so both lists are cleared together. The menu can be filled again
// afterwards.
void COwnerDrawMenu::DestroyMenu() {
    for (COwnerDrawMenu* sub : m_submenus)
        delete sub;
    m_submenus.clear();
    m_records.clear();
    m_items.clear();
}

// The old content goes first, so an unknown id returns false and leaves the menu empty.
bool COwnerDrawMenu::LoadMenu(int id) {
    DestroyMenu();
    const auto it = MenuResources().find(id);
    if (it == MenuResources().end()) return false;
    return ParseTemplate(it->second);
}

// The template is outside data: every read is checked, and a cut-off template
// keeps what was read and fails.
bool COwnerDrawMenu::ParseTemplate(const std::vector<uint8_t>& b) {
    size_t pos = 0;
    auto word = [&b, &pos](uint16_t& w) {
        if (pos + 2 > b.size()) return false;
        w = static_cast<uint16_t>(b[pos] | b[pos + 1] << 8);
        pos += 2;
        return true;
    };
    uint16_t version = 0, headerSize = 0;
    if (!word(version) || !word(headerSize)) return false;
    // The header size counts bytes after the first four. If it points past the end, the first read
    // in the loop fails.
    pos = 4 + size_t{headerSize};
    // A menu still being filled. closeAfter means its last item has been seen, so it is finished
    // as soon as any popup opened by that item is finished.
    struct Level {
        COwnerDrawMenu* menu;
        bool closeAfter;
    };
    std::vector<Level> stack = {{this, false}};
    bool ok = true;
    // Ends when the top level closes; bytes after that are ignored. For File (popup), Exit (end),
    // Help (popup, end), About (end): Exit closes only File, Help marks the top level, and About
    // closes Help and then the top level with it.
    while (!stack.empty()) {
        uint16_t flags = 0, cmd = 0;
        if (!word(flags) || (!(flags & MF_POPUP) && !word(cmd))) {
            ok = false;
            break;
        }
        std::u16string text;
        uint16_t c = 0;
        bool terminated = false;
        while (word(c)) {
            if (c == 0) {
                terminated = true;
                break;
            }
            text.push_back(static_cast<char16_t>(c));
        }
        if (!terminated) {
            ok = false;
            break;
        }
        const QString qtext = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
        // MF_END only marks the end of a level in the template and is not part of an item's state.
        const uint32_t itemFlags = flags & ~MF_END;
        Level& top = stack.back();
        if (flags & MF_POPUP) {
            // Must happen before the push below, which may move the stack's storage and leave top
            // dangling.
            if (flags & MF_END) top.closeAfter = true;
            auto* sub = new COwnerDrawMenu;
            top.menu->InsertAt(-1, qtext, itemFlags, MenuHandle(sub), -1);
            stack.push_back({sub, false});
        } else {
            // A command id of 0 turns into a separator inside InsertAt.
            top.menu->InsertAt(-1, qtext, itemFlags, cmd, -1);
            if (flags & MF_END) top.closeAfter = true;
            while (!stack.empty() && stack.back().closeAfter) {
                // Alignment needs every label of the level, so it waits until the level is
                // complete.
                stack.back().menu->AlignAccelerators();
                stack.pop_back();
            }
        }
    }
    // Top-level items are plain text items; only their popups are owner-drawn.
    for (Item& item : m_items)
        item.flags &= ~MF_OWNERDRAW;
    return ok;
}

bool COwnerDrawMenu::AppendItem(const std::string& text, uint32_t flags, uintptr_t id, int image) {
    return InsertAt(-1, QString::fromUtf8(text.c_str()), flags, id, image);
}

// By command, the new item goes in front of the first item with that id, in whichever submenu
// holds it. If there is none, the call returns false and a submenu passed as id still belongs to
// the caller.
bool COwnerDrawMenu::InsertItem(int positionOrId, uint32_t flags, uintptr_t id, const std::string& text,
                                int image) {
    const QString qtext = QString::fromUtf8(text.c_str());
    if (flags & MF_BYPOSITION) return InsertAt(positionOrId, qtext, flags & ~MF_BYPOSITION, id, image);
    int pos = -1;
    COwnerDrawMenu* holder = FindMenuOfCommand(static_cast<uintptr_t>(positionOrId), &pos);
    if (!holder) return false;
    return holder->InsertAt(pos, qtext, flags, id, image);
}

bool COwnerDrawMenu::InsertAt(int position, const QString& text, uint32_t flags, uintptr_t id, int image) {
    // With id 0 the caller's other flags are dropped, so MF_CHECKED or MF_POPUP have no effect on
    // a separator.
    if (id == 0)
        flags = MF_SEPARATOR | MF_OWNERDRAW | (flags & MF_BYPOSITION);
    else
        flags |= MF_OWNERDRAW;
    flags &= ~MF_BYPOSITION;
    COwnerDrawMenu* sub = nullptr;
    if (flags & MF_POPUP) {
        sub = reinterpret_cast<COwnerDrawMenu*>(id);
        if (!sub) return false;
        // From here on this menu owns the submenu and deletes it in DestroyMenu or RemoveItem, so
        // it must come from new and sit in one menu only.
        m_submenus.push_back(sub);
    }
    auto record = std::make_unique<MENU_ITEM_DATA>();
    record->text = text;
    if (image >= 0) {
        // Toolbar resources are not part of this client: the image is the
        // bitmap's first one.
        record->imageIndex = 0;
        record->imageSource = image;
        record->images = std::make_unique<MenuImageList>();
        record->images->size = QSize(kIconWidth, kIconHeight);
        // An unregistered or unusable bitmap does not stop the insertion; the item simply goes in
        // without an image.
        if (!AddBitmapToImageList(*record->images, image)) {
            record->images.reset();
            record->imageIndex = record->imageSource = -1;
        }
    }
    record->flags = flags;
    record->id = id;
    Item item;
    item.flags = flags;
    item.id = id;
    item.sub = sub;
    // Taken before the record is moved into the list. The pointer stays valid when m_records grows
    // or shifts, because only the unique_ptr moves, not the record.
    item.data = record.get();
    const int n = static_cast<int>(m_items.size());
    // A negative position or one past the end appends.
    if (position < 0 || position > n) position = n;
    // Records go in at the same index as their items, which keeps the two lists parallel.
    const int rpos = std::min(position, static_cast<int>(m_records.size()));
    m_records.insert(m_records.begin() + rpos, std::move(record));
    m_items.insert(m_items.begin() + position, item);
    return true;
}

// The mask colour is applied once, on insertion. Without the mask switch it is the button face of
// that moment, so a later change of system colours does not alter images already cut.
bool COwnerDrawMenu::AddBitmapToImageList(MenuImageList& list, int resource) const {
    const auto it = BitmapResources().find(resource);
    if (it == BitmapResources().end()) return false;
    return list.AddMasked(it->second, m_useMaskColor ? 0xC0C0C0 : GetSysColors().btnFace);
}

// Depth first, first match wins. Popups and separators never match themselves. The position counts
// within the returned menu, not within the one searched, so the two must be used together.
COwnerDrawMenu* COwnerDrawMenu::FindMenuOfCommand(uintptr_t id, int* position) {
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        const Item& item = m_items[i];
        if (item.sub) {
            if (COwnerDrawMenu* found = item.sub->FindMenuOfCommand(id, position)) return found;
        } else if (!(item.flags & MF_SEPARATOR) && item.id == id) {
            if (position) *position = i;
            return this;
        }
    }
    if (position) *position = -1;
    return nullptr;
}

// Unlike the other edits by command, this changes every item with the id. A null text keeps the
// old text; a null list removes the image.
bool COwnerDrawMenu::SetItemImage(const std::string* text, uintptr_t id, const MenuImageList* list,
                                  int index) {
    bool any = false;
    // Every occurrence, depth first.
    std::vector<COwnerDrawMenu*> menus = {this};
    // The list grows during the walk as submenus are found, so it is indexed afresh rather than
    // iterated.
    for (size_t m = 0; m < menus.size(); ++m) {
        COwnerDrawMenu* menu = menus[m];
        for (Item& item : menu->m_items) {
            if (item.sub) {
                menus.push_back(item.sub);
                continue;
            }
            if ((item.flags & MF_SEPARATOR) || item.id != id) continue;
            MENU_ITEM_DATA* rec = item.data;
            if (text) rec->text = QString::fromUtf8(text->c_str());
            if (list) {
                // Only the one chosen image is copied, so its index in the record's own list is 0
                // whatever index was passed.
                rec->imageIndex = 0;
                rec->imageSource = 0;
                rec->images = std::make_unique<MenuImageList>();
                rec->images->size = list->size; // a copied image keeps its list's size
                if (index >= 0 && index < list->Count()) rec->images->images.push_back(list->images[index]);
            } else {
                rec->imageIndex = rec->imageSource = -1;
                rec->images.reset();
            }
            rec->id = id;
            rec->flags = (rec->flags | MF_OWNERDRAW) & ~MF_BYPOSITION;
            // ParseTemplate takes this flag off top-level items; giving one an image makes it
            // owner-drawn again.
            item.flags |= MF_OWNERDRAW;
            any = true;
        }
    }
    return any;
}

// A position counts in this menu only, while a command is searched for in the submenus too. The
// text is stored as given, without padding a label before a tab to the others' width.
bool COwnerDrawMenu::SetItemText(uintptr_t idOrPosition, const std::string& text, uint32_t flags) {
    if (flags & MF_BYPOSITION) {
        if (idOrPosition >= m_records.size() || idOrPosition >= m_items.size()) return false;
        m_items[idOrPosition].data->text = QString::fromUtf8(text.c_str());
        return true;
    }
    int pos = -1;
    COwnerDrawMenu* holder = FindMenuOfCommand(idOrPosition, &pos);
    if (!holder) return false;
    holder->m_items[pos].data->text = QString::fromUtf8(text.c_str());
    return true;
}

// Finds the record by address rather than by index; a pointer not in the list changes nothing.
void COwnerDrawMenu::DeleteRecord(MENU_ITEM_DATA* record) {
    const auto it =
        std::find_if(m_records.begin(), m_records.end(),
                     [record](const std::unique_ptr<MENU_ITEM_DATA>& r) { return r.get() == record; });
    if (it != m_records.end()) m_records.erase(it);
}

// A command is first turned into a position in the menu that holds it, and that menu then does the
// removal. The value is unsigned, so the upper bound is the only check a position needs.
bool COwnerDrawMenu::RemoveItem(uintptr_t idOrPosition, uint32_t flags) {
    if (!(flags & MF_BYPOSITION)) {
        int pos = -1;
        COwnerDrawMenu* holder = FindMenuOfCommand(idOrPosition, &pos);
        if (!holder) return false;
        return holder->RemoveItem(static_cast<uintptr_t>(pos), MF_BYPOSITION);
    }
    if (idOrPosition >= m_items.size()) return false;
    const Item item = m_items[idOrPosition];
    if (item.sub) {
        // The submenu leaves the owned list before it is deleted, or DestroyMenu would delete it a
        // second time.
        m_submenus.erase(std::remove(m_submenus.begin(), m_submenus.end(), item.sub), m_submenus.end());
        while (item.sub->GetMenuItemCount() > 0)
            item.sub->RemoveItem(static_cast<uintptr_t>(item.sub->GetMenuItemCount() - 1), MF_BYPOSITION);
        delete item.sub;
    }
    // The item's own record goes with it, so no other item is left pointing at
    // a deleted record.
    DeleteRecord(item.data);
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(idOrPosition));
    return true;
}

COwnerDrawMenu* COwnerDrawMenu::GetSubMenu(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) return nullptr;
    return m_items[position].sub;
}

uintptr_t COwnerDrawMenu::GetMenuItemID(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) return 0;
    const Item& item = m_items[position];
    return (item.sub || (item.flags & MF_SEPARATOR)) ? 0 : item.id;
}

// A bad position gives all bits set, so compare with 0xFFFFFFFF before testing single flags.
uint32_t COwnerDrawMenu::GetMenuState(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) return 0xFFFFFFFF;
    return m_items[position].flags;
}

bool COwnerDrawMenu::IsOwnerDrawn(int position) const {
    return position >= 0 && position < GetMenuItemCount() && (m_items[position].flags & MF_OWNERDRAW);
}

std::string COwnerDrawMenu::GetMenuString(int position) const {
    const MENU_ITEM_DATA* d = GetItemData(position);
    return d ? d->GetText() : std::string();
}

// The record stays owned by the menu; the pointer ends with the item's removal or the menu's
// destruction.
const MENU_ITEM_DATA* COwnerDrawMenu::GetItemData(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) return nullptr;
    return m_items[position].data;
}

// Changes the item's current flags, not the copy in its record. The radio bit is rewritten by each
// call, so leaving out the last argument turns a radio item back into a tick item. Only the first
// item with the id is changed.
bool COwnerDrawMenu::CheckMenuItem(uintptr_t id, bool checked, bool radio) {
    int pos = -1;
    COwnerDrawMenu* holder = FindMenuOfCommand(id, &pos);
    if (!holder) return false;
    uint32_t& f = holder->m_items[pos].flags;
    f = checked ? (f | MF_CHECKED) : (f & ~MF_CHECKED);
    f = radio ? (f | MF_RADIOCHECK) : (f & ~MF_RADIOCHECK);
    return true;
}

bool COwnerDrawMenu::EnableMenuItem(uintptr_t id, bool enabled) {
    int pos = -1;
    COwnerDrawMenu* holder = FindMenuOfCommand(id, &pos);
    if (!holder) return false;
    uint32_t& f = holder->m_items[pos].flags;
    // Disabling sets the grayed bit alone, while enabling clears both bits, so an item inserted
    // with MF_DISABLED becomes usable too.
    f = enabled ? (f & ~(MF_GRAYED | MF_DISABLED)) : (f | MF_GRAYED);
    return true;
}

// Pads the labels before a tab with spaces to the widest label plus one space. In a font 6 pixels
// per character, "Open" (24) and "Save as" (42) both grow to 48. Labels without a tab count
// towards the width but are not padded. Another run would count the padding and widen everything
// again, so ParseTemplate calls it once per level.
void COwnerDrawMenu::AlignAccelerators() {
    const QFontMetrics fm(MenuFont());
    auto label = [](const QString& t) {
        const qsizetype tab = t.indexOf(QLatin1Char('\t'));
        return tab < 0 ? t : t.left(tab);
    };
    int widest = 0;
    for (const auto& rec : m_records)
        widest = std::max(widest, fm.horizontalAdvance(label(rec->text) + ' '));
    for (const auto& rec : m_records) {
        const qsizetype tab = rec->text.indexOf(QLatin1Char('\t'));
        if (tab < 0) continue;
        QString l = rec->text.left(tab);
        const QString rest = rec->text.mid(tab + 1);
        while (fm.horizontalAdvance(l) < widest)
            l += ' ';
        rec->text = l + '\t' + rest;
    }
}

// Without a record the sizes stay as the caller set them. A separator takes half the menu height.
// Other items add 33 pixels to the text, so a 60-pixel text gives 93, and they are at least 19
// high to fit a 15-pixel icon with 4 to spare.
void COwnerDrawMenu::MeasureItem(MEASUREITEMSTRUCT& mis) {
    const SysColors& sys = GetSysColors();
    const MENU_ITEM_DATA* d = mis.itemData;
    if (!d) return;
    if (d->flags & MF_SEPARATOR) {
        mis.itemWidth = 0;
        mis.itemHeight = sys.cyMenu / 2;
        return;
    }
    const QFontMetrics fm(MenuFont());
    mis.itemWidth = fm.horizontalAdvance(d->text) + 2 * kIconWidth + 1;
    mis.itemHeight = std::max(kIconHeight + 4, sys.cyMenu);
}

COLORREF COwnerDrawMenu::FaceColor() {
    return GetSysColors().btnFace; // the new look
}

// Flat when the menu colour differs from the button face: a white menu on a grey face is flat,
// equal colours are classic. Palette displays are classic in either case.
bool COwnerDrawMenu::UseFlatLook() {
    const SysColors& sys = GetSysColors();
    return !sys.paletteDisplay && sys.menu != FaceColor();
}

// The look is chosen again at each draw, so changed system colours take effect at the next
// repaint.
void COwnerDrawMenu::DrawItem(DRAWITEMSTRUCT& dis) {
    if (!dis.dc || !dis.itemData) return;
    if (UseFlatLook())
        DrawItemFlat(dis);
    else
        DrawItemClassic(dis);
}

COLORREF COwnerDrawMenu::PopupBackColor() {
    // Rows fill their background with this colour and BuildQMenu gives it to the panel, so the two
    // join without a visible border.
    const SysColors& sys = GetSysColors();
    // The flat look paints its items white when the menu colour is the face.
    if (UseFlatLook()) return sys.menu == FaceColor() ? 0xFFFFFF : sys.menu;
    return FaceColor();
}

// The returned popup owns everything below it: actions and nested popups are its children, and
// each action owns its row widget. Deleting the top popup therefore frees the whole tree, but this
// menu must outlive it, since the rows call back into it.
QMenu* COwnerDrawMenu::BuildQMenu(QWidget* owner) {
    auto* popup = new QMenu(owner);
    // The platform gives every item of a menu the widest item's width, so
    // rows, highlights and separators all span the popup.
    std::vector<MenuItemWidget*> rows;
    int widest = 1;
    for (int i = 0; i < GetMenuItemCount(); ++i) {
        const Item& item = m_items[i];
        if (item.sub) {
            // Nested popups open through Qt's own item.
            QMenu* sub = item.sub->BuildQMenu(popup);
            sub->setTitle(item.data->text);
            popup->addMenu(sub);
            continue;
        }
        auto* row = new MenuItemWidget(this, i, popup, &g_lastChosen);
        if (!(item.flags & MF_SEPARATOR)) widest = std::max(widest, row->width());
        rows.push_back(row);
        auto* action = new QWidgetAction(popup);
        action->setDefaultWidget(row);
        // Copied once at build time, whereas the row reads the flags afresh when it paints or is
        // clicked.
        action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
        popup->addAction(action);
    }
    for (MenuItemWidget* row : rows)
        row->setFixedWidth(widest);
    // Qt's panel around the rows: the menu's own colour inside a one-pixel
    // raised edge, as the platform frames its popups.
    const SysColors& sys = GetSysColors();
    // Style sheets want red first as #rrggbb, so the COLORREF goes through QColor.
    const auto css = [](COLORREF c) { return ColorFromRef(c).name(); };
    // Border colours run top, right, bottom, left: highlight above and to the left, dark shadow to
    // the right and below, which makes the edge look raised.
    popup->setStyleSheet(QString("QMenu { background-color: %1; color: %2; margin: 0px; padding: 2px;"
                                 " border-width: 1px; border-style: solid; border-color: %3 %4 %4 %3; }"
                                 " QMenu::item { padding: 2px 20px 2px 20px; background-color: %1; }"
                                 " QMenu::item:selected { background-color: %5; color: %6; }")
                             .arg(css(PopupBackColor()), css(sys.menuText), css(sys.btnHighlight),
                                  css(sys.darkShadow), css(sys.highlight), css(sys.highlightText)));
    return popup;
}

// Blocks in exec until the popup closes. A dismissed popup leaves the slot at 0, which is the
// result for no choice.
uintptr_t COwnerDrawMenu::TrackPopupMenu(const QPoint& at, QWidget* owner) {
    // Cleared first because a popup from BuildQMenu shown by other means writes to the same slot
    // and may have left a command there.
    g_lastChosen = 0;
    QMenu* popup = BuildQMenu(owner);
    popup->exec(at);
    delete popup;
    const uintptr_t chosen = g_lastChosen;
    g_lastChosen = 0;
    return chosen;
}
