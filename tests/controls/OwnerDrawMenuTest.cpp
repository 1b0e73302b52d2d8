#include "framework/controls/MenuPainter.h"
#include "framework/controls/OwnerDrawMenu.h"
#include "framework/controls/SysColors.h"

#include <QFontMetrics>
#include <QApplication>
#include <QEnterEvent>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

constexpr int kMenuId = 130;
constexpr int kPicture = 500;

class MenuTest : public testing::Test {
  protected:
    void SetUp() override {
        saved = GetSysColors();
        COwnerDrawMenu::SetMenuFont(QFont("DejaVu Sans", 9));
        RegisterMenuResource(kMenuId, MakeMenuTemplate({
                                          {MF_POPUP | MF_END, 0, u"Player"},
                                          {0, 1, u"Details\tCtrl+D"},
                                          {MF_SEPARATOR, 0, u""},
                                          {0, 2, u"A much longer label here"},
                                          {MF_END, 3, u"Kick\tDel"},
                                      }));
        // A 16 x 15 picture: button-face background (the mask colour) and a red square.
        QImage pic(16, 15, QImage::Format_RGB32);
        pic.fill(ColorFromRef(GetSysColors().btnFace));
        for (int y = 5; y < 9; ++y)
            for (int x = 6; x < 10; ++x)
                pic.setPixel(x, y, qRgb(255, 0, 0));
        RegisterBitmapResource(kPicture, pic);
    }
    void TearDown() override {
        GetSysColors() = saved;
        ClearMenuResourcesForTest();
    }
    static QRgb Rgb(COLORREF c) { return ColorFromRef(c).rgb() & 0xFFFFFF; }
    // Paints item `position` of menu into a 160 x height image.
    QImage Paint(COwnerDrawMenu& menu, int position, uint32_t state, bool flat, int height = 21) {
        QImage img(160, height, QImage::Format_RGB32);
        img.fill(Qt::magenta);
        DRAWITEMSTRUCT dis;
        dis.dc = &img;
        dis.rcItem = QRect(0, 0, 160, height);
        dis.itemState = state;
        dis.itemID = menu.GetMenuItemID(position);
        dis.itemData = menu.GetItemData(position);
        if (flat)
            menu.DrawItemFlat(dis);
        else
            menu.DrawItemClassic(dis);
        return img;
    }
    static QRgb Px(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }
    SysColors saved;
};

TEST_F(MenuTest, TemplateGivesOwnerDrawnPopupWithAlignedAccelerators) {
    COwnerDrawMenu menu;
    ASSERT_TRUE(menu.LoadMenuById(kMenuId));
    ASSERT_EQ(menu.GetMenuItemCount(), 1);
    EXPECT_FALSE(menu.IsOwnerDrawn(0)); // the top level stays plain text
    EXPECT_EQ(menu.GetMenuString(0), "Player");
    COwnerDrawMenu* popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->GetMenuItemCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(popup->IsOwnerDrawn(i)) << i;
    EXPECT_TRUE(popup->GetMenuState(1) & MF_SEPARATOR);
    EXPECT_EQ(popup->GetMenuItemID(3), 3u);

    // Labels with an accelerator are padded with blanks to the widest label
    // plus one blank, so all accelerators start at the same x.
    const QFontMetrics fm(COwnerDrawMenu::MenuFont());
    const int widest = fm.horizontalAdvance(QString("A much longer label here "));
    const int blank = fm.horizontalAdvance(QLatin1Char(' '));
    for (int pos : {0, 3}) {
        const QString text = QString::fromStdString(popup->GetMenuString(pos));
        const QString label = text.left(text.indexOf('\t'));
        EXPECT_GE(fm.horizontalAdvance(label), widest) << pos;
        EXPECT_LT(fm.horizontalAdvance(label), widest + blank) << pos;
    }
    EXPECT_TRUE(QString::fromStdString(popup->GetMenuString(3)).endsWith("\tDel"));
    EXPECT_EQ(popup->GetMenuString(2), "A much longer label here"); // no tab: untouched

    COwnerDrawMenu missing;
    EXPECT_FALSE(missing.LoadMenuById(999));
    EXPECT_EQ(missing.GetMenuItemCount(), 0);
}

TEST_F(MenuTest, CutOffTemplateFailsSafely) {
    std::vector<uint8_t> bytes = MakeMenuTemplate({{MF_POPUP | MF_END, 0, u"P"}, {MF_END, 7, u"Item"}});
    for (size_t n = 0; n < bytes.size(); ++n) {
        RegisterMenuResource(131, std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
        COwnerDrawMenu menu;
        EXPECT_FALSE(menu.LoadMenuById(131)) << n;
    }
    RegisterMenuResource(131, {0, 0, 200, 0}); // header size beyond the data
    COwnerDrawMenu menu;
    EXPECT_FALSE(menu.LoadMenuById(131));
}

TEST_F(MenuTest, MeasuresItems) {
    COwnerDrawMenu menu;
    menu.AppendItem("", 0, 0); // separator
    menu.AppendItem("Text", 0, 5);
    const QFontMetrics fm(COwnerDrawMenu::MenuFont());
    struct Case {
        int cyMenu, separatorHeight, itemHeight;
    } cases[] = {{19, 9, 19}, {10, 5, 19}, {30, 15, 30}};
    for (const Case& c : cases) {
        GetSysColors().cyMenu = c.cyMenu;
        MEASUREITEMSTRUCT sep, item;
        sep.itemData = menu.GetItemData(0);
        item.itemData = menu.GetItemData(1);
        menu.MeasureItem(sep);
        menu.MeasureItem(item);
        EXPECT_EQ(sep.itemWidth, 0);
        EXPECT_EQ(sep.itemHeight, c.separatorHeight);
        EXPECT_EQ(item.itemHeight, c.itemHeight);
        EXPECT_EQ(item.itemWidth, fm.horizontalAdvance("Text") + 2 * 16 + 1);
    }
}

TEST_F(MenuTest, EditsByCommandAndPosition) {
    COwnerDrawMenu menu;
    ASSERT_TRUE(menu.LoadMenuById(kMenuId));
    COwnerDrawMenu* popup = menu.GetSubMenu(0);
    int pos = -1;
    EXPECT_EQ(menu.FindMenuOfCommand(2, &pos), popup);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(menu.FindMenuOfCommand(77, &pos), nullptr);
    EXPECT_EQ(pos, -1);

    EXPECT_TRUE(menu.SetItemText(2, "Renamed", MF_BYCOMMAND));
    EXPECT_EQ(popup->GetMenuString(2), "Renamed");
    EXPECT_FALSE(menu.SetItemText(77, "x", MF_BYCOMMAND));
    EXPECT_TRUE(popup->SetItemText(3, "Last", MF_BYPOSITION));
    EXPECT_FALSE(popup->SetItemText(4, "x", MF_BYPOSITION)); // at the record count
    EXPECT_FALSE(popup->SetItemText(40, "x", MF_BYPOSITION));

    EXPECT_TRUE(menu.InsertItem(2, MF_BYCOMMAND, 9, "Before two"));
    EXPECT_EQ(popup->GetMenuItemID(2), 9u);
    EXPECT_EQ(popup->GetMenuItemID(3), 2u);
    EXPECT_FALSE(menu.InsertItem(77, MF_BYCOMMAND, 10, "nowhere"));

    // A copied image: source 0, the list's size kept.
    MenuImageList list;
    list.size = QSize(20, 18);
    QImage strip(40, 18, QImage::Format_RGB32);
    strip.fill(Qt::blue);
    ASSERT_TRUE(list.AddMasked(strip, 0xC0C0C0));
    ASSERT_EQ(list.Count(), 2);
    const std::string text = "Portrait";
    EXPECT_TRUE(menu.SetItemImage(&text, 1, &list, 1));
    const MENU_ITEM_DATA* rec = popup->GetItemData(0);
    EXPECT_EQ(rec->GetText(), "Portrait");
    EXPECT_EQ(rec->imageSource, 0);
    EXPECT_EQ(rec->images->size, QSize(20, 18));
    EXPECT_TRUE(menu.SetItemImage(nullptr, 1, nullptr, 0));
    EXPECT_EQ(rec->imageSource, -1);
    EXPECT_FALSE(menu.SetItemImage(nullptr, 77, &list, 0));

    // Removing the separator by position leaves the other items' records intact.
    EXPECT_TRUE(popup->RemoveItem(1, MF_BYPOSITION));
    ASSERT_EQ(popup->GetMenuItemCount(), 4);
    EXPECT_EQ(popup->GetMenuString(0), "Portrait");
    EXPECT_EQ(popup->GetMenuString(3), "Last");
    EXPECT_TRUE(menu.RemoveItem(9, MF_BYCOMMAND));
    EXPECT_EQ(popup->GetMenuItemCount(), 3);
    // Removing the popup takes its submenu and every record beneath it (the
    // sanitizer build checks that nothing leaks or dangles).
    EXPECT_TRUE(menu.RemoveItem(0, MF_BYPOSITION));
    EXPECT_EQ(menu.GetMenuItemCount(), 0);
    EXPECT_EQ(menu.FindMenuOfCommand(2, &pos), nullptr);
}

TEST_F(MenuTest, ImageItemsInBothLooks) {
    COwnerDrawMenu menu;
    ASSERT_TRUE(menu.AppendItem("Pic", 0, 10, kPicture));
    ASSERT_EQ(menu.GetItemData(0)->imageSource, kPicture);
    const SysColors& sys = GetSysColors();
    // Height 21: inset d = 1, the image at (2, 3) classic and (3, 3) flat.
    QImage img = Paint(menu, 0, 0, false);
    EXPECT_EQ(Px(img, 8, 8), 0xFF0000u);
    EXPECT_EQ(Px(img, 7, 8), Rgb(COwnerDrawMenu::FaceColor()));
    img = Paint(menu, 0, 0, false, 17); // too low for the inset: the image touches the top
    EXPECT_EQ(Px(img, 8, 7), 0xFF0000u);
    EXPECT_EQ(Px(img, 8, 6), Rgb(COwnerDrawMenu::FaceColor()));
    // Grayed: embossed, the shape in shadow with a highlight copy right and below.
    img = Paint(menu, 0, ODS_GRAYED, false);
    EXPECT_EQ(Px(img, 8, 8), Rgb(sys.btnShadow));
    EXPECT_EQ(Px(img, 11, 11), Rgb(sys.btnShadow));
    EXPECT_EQ(Px(img, 12, 12), Rgb(sys.btnHighlight));
    EXPECT_EQ(Px(img, 7, 7), Rgb(COwnerDrawMenu::FaceColor()));
    // Flat look: one pixel further right.
    img = Paint(menu, 0, 0, true);
    EXPECT_EQ(Px(img, 9, 8), 0xFF0000u);
    EXPECT_EQ(Px(img, 8, 8), Rgb(LightenColor(sys.btnFace, 0.35)));
}

TEST_F(MenuTest, CheckMarks) {
    COwnerDrawMenu menu;
    menu.AppendItem("Skin one", 0, 20);
    menu.AppendItem("Skin two", 0, 21);
    menu.CheckMenuItem(21, true, true);
    const SysColors& sys = GetSysColors();
    // Classic: the check box at (1, 3); a tick from (5, 9), a dot in (6..11, 7..12).
    QImage tick = Paint(menu, 0, ODS_CHECKED, false);
    QImage dot = Paint(menu, 1, ODS_CHECKED, false);
    for (int y : {9, 10, 11})
        EXPECT_EQ(Px(tick, 5, y), Rgb(sys.menuText)) << y;
    EXPECT_EQ(Px(tick, 11, 7), Rgb(sys.menuText));
    EXPECT_EQ(Px(tick, 11, 10), Rgb(sys.light3d));
    EXPECT_EQ(Px(dot, 5, 10), Rgb(sys.light3d));
    EXPECT_EQ(Px(dot, 8, 9), Rgb(sys.menuText));
    EXPECT_EQ(Px(dot, 1, 3), Rgb(sys.btnShadow)); // sunken box
    // Flat: the tick one pixel further right, on a light highlight box.
    tick = Paint(menu, 0, ODS_CHECKED, true);
    EXPECT_EQ(Px(tick, 7, 9), Rgb(sys.menuText));
    EXPECT_EQ(Px(tick, 2, 3), Rgb(sys.highlight));
    EXPECT_EQ(Px(tick, 4, 5), Rgb(LightenColor(sys.highlight, 0.85)));
}

TEST_F(MenuTest, SelectionAndLooks) {
    COwnerDrawMenu menu;
    menu.AppendItem("Item", 0, 30);
    SysColors& sys = GetSysColors();
    // Classic keeps the highlight of a grayed selected item.
    QImage img = Paint(menu, 0, ODS_SELECTED | ODS_GRAYED, false);
    EXPECT_EQ(Px(img, 150, 10), Rgb(sys.highlight));
    // Flat with the menu colour equal to the face: white background, a 35 %
    // lighter icon column; a selection in the 85 % lighter highlight.
    img = Paint(menu, 0, 0, true);
    EXPECT_EQ(Px(img, 150, 10), 0xFFFFFFu);
    EXPECT_EQ(Px(img, 2, 10), Rgb(LightenColor(sys.btnFace, 0.35)));
    img = Paint(menu, 0, ODS_SELECTED, true);
    EXPECT_EQ(Px(img, 150, 10), Rgb(LightenColor(sys.highlight, 0.85)));
    EXPECT_EQ(Px(img, 0, 0), Rgb(sys.highlight));

    // A menu colour apart from the face picks the flat look, which never shows
    // the selection of a grayed item.
    EXPECT_FALSE(COwnerDrawMenu::UseFlatLook());
    sys.menu = 0xF0F0F0;
    EXPECT_TRUE(COwnerDrawMenu::UseFlatLook());
    img = QImage(160, 21, QImage::Format_RGB32);
    DRAWITEMSTRUCT dis;
    dis.dc = &img;
    dis.rcItem = QRect(0, 0, 160, 21);
    dis.itemState = ODS_SELECTED | ODS_GRAYED;
    dis.itemID = 30;
    dis.itemData = menu.GetItemData(0);
    menu.DrawItem(dis);
    EXPECT_EQ(Px(img, 150, 10), 0xF0F0F0u);
    EXPECT_EQ(Px(img, 2, 10), Rgb(sys.btnFace));
    dis.itemState = ODS_SELECTED;
    menu.DrawItem(dis);
    EXPECT_EQ(Px(img, 150, 10), Rgb(LightenColor(sys.highlight, 0.7)));
    sys.paletteDisplay = true;
    EXPECT_FALSE(COwnerDrawMenu::UseFlatLook());
}

TEST(MenuPainter, LightenColor) {
    EXPECT_EQ(LightenColor(0x000000, 0.5), 0x7F7F7Fu);
    EXPECT_EQ(LightenColor(0x6A240A, 0.85), 0xE8DEDAu);
    EXPECT_EQ(LightenColor(0x123456, 1.0), 0xFFFFFFu);
    EXPECT_EQ(LightenColor(0x123456, 0.0), 0x123456u);
    EXPECT_EQ(LightenColor(0x123456, 1.5), 0x123456u);
}

TEST_F(MenuTest, TrackedPopupHasOneWidgetPerItem) {
    COwnerDrawMenu menu;
    ASSERT_TRUE(menu.LoadMenuById(kMenuId));
    QWidget owner;
    QMenu* popup = menu.GetSubMenu(0)->BuildQMenu(&owner);
    EXPECT_EQ(popup->actions().size(), 4);
    QImage shot(popup->sizeHint(), QImage::Format_RGB32);
    popup->render(&shot);
    delete popup;
    menu.DestroyMenu();
    EXPECT_EQ(menu.GetMenuItemCount(), 0);
}

// On screen every row spans the popup: a short row, its highlight and the
// separator's etched line reach the right edge, and Qt's panel around the
// rows is the menu's colour, not its white.
TEST_F(MenuTest, ShownPopupRowsSpanTheWidestItem) {
    for (bool flat : {false, true}) {
        GetSysColors().menu = flat ? 0xF0F0F0 : GetSysColors().btnFace;
        ASSERT_EQ(COwnerDrawMenu::UseFlatLook(), flat);
        COwnerDrawMenu menu;
        ASSERT_TRUE(menu.LoadMenuById(kMenuId));
        QMenu* popup = menu.GetSubMenu(0)->BuildQMenu(nullptr);
        popup->popup(QPoint(300, 300)); // away from the pointer
        for (int i = 0; i < 20 && !popup->isVisible(); ++i)
            QApplication::processEvents();
        std::vector<QWidget*> rows;
        for (QObject* o : popup->children())
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisible()) rows.push_back(w);
        ASSERT_EQ(rows.size(), 4u) << flat;
        for (QWidget* row : rows) {
            EXPECT_EQ(row->width(), rows[2]->width()) << flat; // the long label sets the width
            EXPECT_GT(row->width(), 100);
        }
        const QImage shot = popup->grab().toImage();
        const QRect details = rows[0]->geometry(), separator = rows[1]->geometry();
        const QRgb back = Rgb(COwnerDrawMenu::PopupBackColor());
        EXPECT_EQ(Px(shot, details.right() - 1, details.top() + 1), back) << flat;
        // the etched line (shadow over highlight) at the separator's middle, at its right end
        const int mid = separator.top() + separator.height() / 2;
        EXPECT_EQ(Px(shot, separator.right() - 1, mid), Rgb(GetSysColors().btnShadow)) << flat;
        EXPECT_EQ(Px(shot, separator.right() - 1, mid + 1), Rgb(GetSysColors().btnHighlight)) << flat;
        // Qt's panel: the menu's colour inside a raised edge
        EXPECT_EQ(Px(shot, details.left() - 1, details.top()), back) << flat;
        EXPECT_EQ(Px(shot, 0, shot.height() / 2), Rgb(GetSysColors().btnHighlight)) << flat;
        EXPECT_EQ(Px(shot, shot.width() - 1, shot.height() / 2), Rgb(GetSysColors().darkShadow)) << flat;

        // The highlight of a hovered short row runs to the right edge too.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(rows[0], &enter);
        const QImage hovered = rows[0]->grab().toImage();
        const QRgb selected =
            flat ? Rgb(LightenColor(GetSysColors().highlight, 0.7)) : Rgb(GetSysColors().highlight);
        EXPECT_EQ(Px(hovered, hovered.width() - 3, hovered.height() / 2), selected) << flat;
        popup->close();
        delete popup;
    }
}

} // namespace
