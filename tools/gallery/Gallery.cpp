// gallery [--out <folder>] [--only <name part>]
// Renders every window and control of the shell with each skin found in the
// program folder's skins/ into <folder>/<skin folder>/<view>.png (default
// folder: gallery-out in the working folder), offscreen, without a lobby or a
// server. A view is a function below; add a pane's view to the table when the
// pane exists.

#include "framework/CommWaitDlg.h"
#include "framework/GameChatView.h"
#include "framework/GameMessages.h"
#include "framework/GamePlayerView.h"
#include "support/TextCodec.h"
#include "tools/fakelobby/EnterInfo.h"
#include "tools/vusk-shell/ShellApp.h"
#include "tools/vusk-shell/ShellFrame.h"
#include "framework/FixHtmlView.h"
#include "framework/GameCommThread.h"
#include "framework/GameMsgBox.h"
#include "framework/GameSkinIni.h"
#include "framework/TableRoster.h"
#include "framework/ViewCardsPopup.h"
#include "framework/controls/ChatEdit.h"
#include "framework/controls/LinkLabel.h"
#include "framework/controls/OwnerDrawMenu.h"
#include "framework/controls/ProgramIcons.h"
#include "framework/controls/ReportList.h"
#include "framework/controls/SkinButton.h"
#include "framework/controls/SkinSplitter.h"
#include "framework/controls/SysColors.h"
#include "framework/controls/WaitBar.h"
#include "platform/Painting.h"
#include "platform/Paths.h"
#include "platform/SkinLibrary.h"
#include "platform/UiWait.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs the event loop for at least ms milliseconds, so that layout, paint and timer events get
// their turn without app.exec(). The body runs before the test, so even Pump(0) handles what is
// queued.
void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    do
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    while (t.elapsed() < ms);
}

// Shows a top-level window offscreen, lets Qt lay it out and paint, grabs it.
QImage Shot(QWidget& w) {
    w.show();
    Pump(60);
    // grab() has the widget draw itself instead of reading the screen, which is why it works
    // offscreen.
    QImage img = w.grab().toImage();
    w.hide();
    return img;
}

// A small picture for menu items and buttons: a coloured disc on the mask.
QImage Disc(QColor c, COLORREF mask) {
    QImage img(16, 15, QImage::Format_RGB32);
    // RGB32 has no alpha, so the ground is the mask colour itself. Antialiasing is off below
    // because blended edge pixels would no longer equal the mask and would stay as a fringe.
    img.fill(ColorFromRef(mask));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(3, 2, 10, 10);
    return img;
}

// The same disc on a transparent ground, as a button icon.
QImage Icon(QColor c) {
    QImage img(16, 16, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without this fill the ground would be noise.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(3, 3, 10, 10);
    return img;
}

// Opens the menu, puts the hover on one row and grabs it. hoverRow counts the visible child
// widgets from 0 at the top; a negative or too large one leaves every row plain.
QImage MenuShot(COwnerDrawMenu& menu, int hoverRow) {
    // Built without a parent, so it is deleted here once the picture is taken.
    QMenu* popup = menu.BuildQMenu(nullptr);
    popup->popup(QPoint(300, 300)); // away from the pointer, so only our hover shows
    Pump(60);
    // The rows are the popup's owner-drawn children; top to bottom.
    std::vector<QWidget*> rows;
    for (QObject* o : popup->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisible()) rows.push_back(w);
    // children() promises no order from top to bottom, so the rows are sorted by their y before
    // hoverRow picks one.
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    if (hoverRow >= 0 && hoverRow < static_cast<int>(rows.size())) {
        // Sent straight to the row, since no real pointer moves here.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(rows[hoverRow], &enter);
        Pump(30);
    }
    QImage img = popup->grab().toImage();
    popup->close();
    delete popup;
    return img;
}

QImage PlayerMenu() {
    constexpr int kMenu = 9130, kPic = 9500;
    // MF_END marks the last entry of its level: on the popup it ends the menu bar, on item 5 it
    // ends the popup. The tab in a text parts the label from its shortcut.
    RegisterMenuResource(kMenu, MakeMenuTemplate({
                                    {MF_POPUP | MF_END, 0, u"玩家"},
                                    {0, 1, u"查看资料\tCtrl+D"},
                                    {0, 2, u"加为好友"},
                                    {MF_SEPARATOR, 0, u""},
                                    {0, 3, u"允许旁观"},
                                    {0, 4, u"禁止此人发言"},
                                    {MF_END, 5, u"踢出\tDel"},
                                }));
    // Made anew at each call, because main applies a skin's colours before the views run and the
    // picture's ground must match the button face of that moment.
    RegisterBitmapResource(kPic, Disc(QColor(200, 40, 40), GetSysColors().btnFace));
    COwnerDrawMenu root;
    root.LoadMenu(kMenu);
    COwnerDrawMenu* menu = root.GetSubMenu(0);
    // Together with the picture item added below, these calls put a default, a checked, a disabled
    // and an illustrated row into one shot.
    menu->SetDefaultItem(1);
    menu->CheckMenuItem(3, true);
    menu->EnableMenuItem(5, false);
    // Positions count from 0, so the new item lands after 加为好友 and before the separator. The
    // hovered row 1 is above it and does not shift.
    menu->InsertItem(2, MF_BYPOSITION, 6, "送礼物", kPic);
    return MenuShot(*menu, 1);
}

QImage SkinMenu(CGameSkinIni& skins) {
    COwnerDrawMenu root;
    COwnerDrawMenu* menu = skins.BuildSkinMenu(root);
    // A null image stands for a view that could not be drawn; main reports it and goes on with the
    // next.
    return menu ? MenuShot(*menu, 2) : QImage();
}

// The player list as its pane shows it: grid, owner-drawn header with a sort
// mark, a selected row.
QImage PlayerList() {
    CReportList list;
    list.resize(420, 170);
    // Three fields make a column, the first two its title and width: 40 + 110 + 80 + 70 = 300 of
    // the list's 420, so the picture also shows the space beyond the last column.
    list.SetColumnSpec("座位|40|2|昵称|110|0|银子|80|1|积分|70|1|");
    list.RebuildColumns();
    list.AddExStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    list.GetHeaderCtrl()->SetOwnerDraw(true);
    // Column 2 is 银子, counted from 0. The rows below are already in falling order of it, 125000
    // down to 12, so they agree with the mark.
    list.GetHeaderCtrl()->SetSortColumn(2, false);
    const char* rows[][4] = {{"1", "东门吹雪", "125000", "340"},
                             {"2", "小李飞刀", "9800", "25"},
                             {"3", "机器人三号", "500", "0"},
                             {"旁观", "路人甲", "12", "3"}};
    for (int r = 0; r < 4; ++r) {
        list.InsertItem(r, rows[r][0]);
        for (int c = 1; c < 4; ++c)
            list.SetItemText(r, c, rows[r][c]);
    }
    list.topLevelItem(1)->setSelected(true);
    return Shot(list);
}

// The frame's layout: one row of two columns, the right one split in four.
QImage Splitters(CGameSkinIni& skins) {
    CSkinSplitter outer(1, 2);
    auto* right = new CSkinSplitter(4, 1);
    auto* table = new QLabel("牌桌");
    table->setAlignment(Qt::AlignCenter);
    table->setAutoFillBackground(true);
    QPalette cloth = table->palette();
    // A COLORREF keeps red in its low byte and blue in its third, so 0x4000 is red 0, green 64,
    // blue 0: a dark green cloth.
    cloth.setColor(QPalette::Window, ColorFromRef(skins.ReadColor("CommColors", "TableColor", 0x4000)));
    cloth.setColor(QPalette::WindowText, Qt::white);
    table->setPalette(cloth);
    outer.SetPane(0, 0, table);
    outer.SetPane(0, 1, right);
    const char* names[] = {"广告", "玩家列表", "聊天", "输入"};
    for (int r = 0; r < 4; ++r) {
        auto* pane = new QLabel(names[r]);
        pane->setAlignment(Qt::AlignCenter);
        pane->setAutoFillBackground(true);
        QPalette p = pane->palette();
        p.setColor(QPalette::Window, ColorFromRef(GetSysColors().window));
        pane->setPalette(p);
        right->SetPane(r, 0, pane);
        // The heights come to 60 + 90 + 90 + 30 = 270 of the 320 set below, which leaves 50 for
        // the bars and slack.
        right->SetRowInfo(r, r == 0 ? 60 : r == 3 ? 30 : 90, 10);
    }
    outer.SetColumnInfo(0, 300, 50);
    for (CSkinSplitter* s : {&outer, right}) {
        s->SetStyle(2);
        // The bitmaps come from the skin loaded last, so SkinLoad must have run before this view.
        s->SetBarBitmaps(skinppGetBitmapRes("SplitterVerBK"), skinppGetBitmapRes("SplitterHorBK"));
    }
    outer.resize(520, 320);
    return Shot(outer);
}

QImage Buttons() {
    QWidget box;
    box.resize(330, 40);
    const char* texts[] = {"开始", "换桌", "离开", "设置"};
    std::vector<CSkinButton*> buttons;
    for (int i = 0; i < 4; ++i) {
        auto* b = new CSkinButton(&box);
        b->setText(QString::fromUtf8(texts[i]));
        // Steps of 80 with a width of 72 leave gaps of 8; the last button ends at 6 + 240 + 72 =
        // 318, inside the box of 330.
        b->setGeometry(6 + i * 80, 8, 72, 24);
        // The four differ on purpose: the first two are not flat, the second has an icon, the
        // third keeps the defaults and the last is disabled.
        if (i == 1) b->SetStateIcons(Icon(QColor(40, 120, 200)));
        if (i < 2) b->SetFlatLook(false);
        if (i == 3) b->setEnabled(false);
        buttons.push_back(b);
    }
    QImage img = Shot(box);
    // The hovered look of the first button, drawn in place.
    buttons[0]->show();
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(buttons[0], &enter);
    // Drawn over the finished shot, so only this button looks hovered. Its pos() is relative to
    // the box and fits the image's pixels because main turns high DPI scaling off.
    const QImage hovered = buttons[0]->Render();
    QPainter(&img).drawImage(buttons[0]->pos(), hovered);
    return img;
}

QImage Links() {
    QWidget box;
    box.resize(240, 80);
    box.setAutoFillBackground(true);
    // The labels are made without a parent; adding them to this layout gives them to the box,
    // which deletes them.
    auto* layout = new QVBoxLayout(&box);
    auto* plain = new CLinkLabel;
    plain->setText("查看游戏规则");
    auto* visited = new CLinkLabel;
    visited->setText("已访问的链接");
    visited->SetVisited(true);
    auto* under = new CLinkLabel;
    under->setText("带下划线的链接");
    under->SetUnderline(true);
    for (QLabel* l : std::initializer_list<QLabel*>{plain, visited, under})
        layout->addWidget(l);
    return Shot(box);
}

QImage WaitBars(CGameSkinIni& skins) {
    QWidget box;
    box.resize(220, 40);
    auto* bar = new CWaitBar(&box);
    bar->setGeometry(10, 10, 200, 16);
    bar->SetColors(skins.ReadColor("CommColors", "WaitBarfg", 0x1A462E),
                   skins.ReadColor("CommColors", "WaitBarbg", 0x429473));
    // Stepped by hand so that the bar has moved on from its start whatever its own timer does
    // during the shot.
    for (int i = 0; i < 4; ++i)
        bar->OnTimer(CWaitBar::TIMER_STEP);
    return Shot(box);
}

QImage WaitDialog(CGameSkinIni& skins) {
    // Declared before the dialog, which is built on it, so that it is destroyed after the dialog.
    CWaitMailbox mailbox;
    mailbox.SetSkinPath(skins.GetSkinPath());
    mailbox.Show("正在连接游戏服务器......");
    CCommWaitDlg dialog(mailbox);
    // Show only leaves the request in the mailbox; Tick has the dialog take it up. The pumps
    // around the bar's steps let it appear and then repaint.
    dialog.Tick();
    Pump(80);
    for (int i = 0; i < 2; ++i)
        dialog.Bar()->OnTimer(CWaitBar::TIMER_STEP);
    Pump(80);
    QImage img = dialog.grab().toImage();
    // Taken down the same way it came up, by a request and a Tick, after the picture is safely
    // made.
    mailbox.Hide();
    dialog.Tick();
    return img;
}

QImage MessageBox(int style, const char* text, bool single) {
    MsgBoxSettings s;
    s.text = text;
    // Win32 message box bits: 33 is 32 + 1, a question icon with OK and Cancel; 48 is the warning
    // icon with OK; 0 is OK without an icon.
    s.style = style;
    s.countdown = 8;
    s.singleButton = single;
    CGameMsgBox box(s, "牌局", nullptr);
    // Init and Shot stand in for a modal run, which would wait for an answer nobody gives here.
    box.Init();
    return Shot(box);
}

QImage Chat() {
    CChatEdit edit;
    edit.resize(300, 120);
    // The three lines cover a coloured tag with plain text after it, a run with two attributes,
    // and a bare address in running text. The colours are decimal: 255 is 0x0000FF and 16711680 is
    // 0xFF0000.
    edit.AppendMarkup("<c=255>[系统]<> 欢迎来到牌桌！\r\n");
    edit.AppendMarkup("东门吹雪：<c=16711680,e=b>大家好<>\r\n");
    edit.AppendMarkup("小李飞刀：这把牌不错，http://www.example.com 有规则\r\n");
    return Shot(edit);
}

QImage Html() {
    CFixHtmlView view;
    view.resize(300, 140);
    view.setHtml(
        "<h3>公告</h3><p>今晚八点<b>双倍积分</b>。</p><p><a href=\"http://example.com/\">详情</a></p>");
    return Shot(view);
}

// The faces a player list shows: a portrait with its teal keyed out, and the
// program's face for a player without one.
QImage Portraits(const std::string& folder) {
    QImage teal(32, 32, QImage::Format_RGB32);
    teal.fill(QColor(0, 128, 128));
    QPainter p(&teal);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 120, 40));
    p.drawEllipse(6, 4, 20, 24);
    p.end();
    // The name is appended directly, so folder must end in a slash. BMP stores the pixels without
    // loss, which keeps the teal exact for keying.
    teal.save(QString::fromStdString(folder + "7_0.bmp"), "BMP");
    CTableRoster roster;
    roster.LoadPortrait(folder, 7);
    roster.LoadPortrait(folder, 8); // no file
    // Room for two faces of 32 at x 4 and 44; the second ends at 76 of 84.
    QImage img(84, 40, QImage::Format_RGB32);
    img.fill(ColorFromRef(GetSysColors().window));
    QPainter q(&img);
    for (int i = 0; i < static_cast<int>(roster.Portraits32().size()); ++i)
        q.drawImage(4 + i * 40, 4, roster.Portraits32()[i]);
    return img;
}

// The view-cards request as the player list raises it, fully risen.
QImage ViewCardsPopup() {
    // A QPointer, because the dialog may be deleted while it closes; it then turns null and the
    // closing loop below stops.
    QPointer<CViewCardsRequestDlg> dlg = new CViewCardsRequestDlg(0);
    dlg->SetRequester(3);
    // As a COLORREF this is red 0, green 128, blue 128. Start and end are equal, so the ground
    // shows no gradient.
    dlg->SetStartColor(0x808000);
    dlg->SetEndColor(0x808000);
    dlg->SetSize(160, 80);
    dlg->SetStaySeconds(30);
    if (!dlg->Create(CViewCardsRequestDlg::kTemplateId, nullptr)) return {};
    // The slide timer is driven by hand until the popup is up; the limit of 40 steps keeps a popup
    // that never stops rising from hanging the run.
    for (int i = 0; i < 40 && dlg->IsRising(); ++i)
        dlg->OnTimer(CPopupWnd::TIMER_SLIDE);
    Pump(60);
    QImage img = dlg->grab().toImage();
    dlg->CloseNow();
    // Closing slides too, so it is stepped to its end before the next view is drawn.
    for (int i = 0; i < 100 && dlg && !dlg->IsDestroyed(); ++i)
        dlg->OnTimer(CPopupWnd::TIMER_SLIDE);
    Pump(20);
    return img;
}

// The shell's application with a table entered: a room, three players and a
// looker-on, as the lobby's enter data gives them.
void PutGbk(char* field, size_t size, const std::string& utf8) {
    const std::string gbk = Utf8ToGbk(utf8);
    // Clears the whole field first, so the text is always terminated and no old bytes follow it.
    // At most size - 1 bytes are copied, which means size must be at least 1.
    std::memset(field, 0, size);
    std::memcpy(field, gbk.data(), std::min(gbk.size(), size - 1));
}

void EnterTable(CGameApp& app) {
    EnterFixture f;
    PutGbk(f.room.roomName, sizeof f.room.roomName, "练习房");
    PutGbk(f.room.location, sizeof f.room.location, "本机");
    f.table.tableNo = 4;
    // Chairs 1, 0 and 3 are taken and chair 2 stays empty. The looker-on shares chair 1 with user
    // 1001.
    f.players = {MakeUser(1001, 1, Utf8ToGbk("阿明")), MakeUser(1002, 0, Utf8ToGbk("小红")),
                 MakeUser(1003, 3, Utf8ToGbk("老王"))};
    f.lookOns = {MakeUser(1004, 1, Utf8ToGbk("路人甲"), 1)};
    // Names the same user, table 4 and chair 1 as the fixture, and comes before the enter data is
    // handed over.
    app.Roster().SetPosition(1001, 4, 1, 0);
    const std::vector<uint8_t> bytes = BuildEnterInfo(f);
    // Handed to the application directly, so the bytes are neither padded nor enciphered as they
    // are for the link.
    app.SetEnterInfo(bytes.data(), bytes.size());
}

// The whole shell after entry, with chat lines and the room's notice.
QImage Shell(const char* part) {
    // Each call builds its own frame, so the three shell views do not share chat lines or state.
    CShellFrame frame;
    // No lobby runs here, so the periodic check for one is stopped before events are pumped.
    frame.KillTimer(TIMER_HALL_CHECK);
    frame.resize(900, 600);
    // SendMessage returns only after the frame has handled the entry, so the lines added next come
    // after it.
    SendMessage(frame.Handle(), WM_GAME_ENTERED, 0, 0);
    CGameChatView* chat = frame.GetChatPane();
    chat->AppendText(" 老王说：<c=0>大家好，来一局？\r\n");
    chat->AppendText(" 小红说：<c=0>好啊<><z=3>\r\n");
    frame.ShowNotifyText("<notify><c=255>今晚八点 练习房比赛<>\r\n");
    // Only "chat" and "players" pick a single pane; another word, such as "frame", gives the whole
    // window.
    if (!std::strcmp(part, "chat")) return Shot(*chat);
    if (!std::strcmp(part, "players")) return Shot(*frame.GetPlayerPane());
    return Shot(frame);
}

struct View {
    const char* name;
    std::function<QImage()> render;
};

} // namespace

int main(int argc, char** argv) {
    DisableHighDpiScaling();
    // Must precede QApplication, which reads it once. The last argument 0 keeps a platform the
    // caller has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string out = "gallery-out", only;
    // Options are read in pairs: an unknown one is skipped with its value, and a last word without
    // a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--out"))
            out = argv[i + 1];
        else if (!strcmp(argv[i], "--only"))
            only = argv[i + 1];
    }
    QApplication app(argc, argv);
    ApplySysColorsToPalette();
    // Holds the ini and the portrait file the views write; it is deleted with its contents when
    // main returns.
    QTemporaryDir temp;
    const std::string scratch = temp.path().toStdString() + "/";

    CShellApp shellApp; // the panes read the table from the application
    EnterTable(shellApp);
    CGameSkinIni skins(scratch + "game.ini", GetProgramFolder());
    skins.ScanSkins();
    if (skins.GetSkinList().empty()) {
        fprintf(stderr, "gallery: no skins under %sskins/\n", GetProgramFolder().c_str());
        return 1;
    }
    int written = 0;
    for (const auto& [index, ini] : skins.GetSkinList()) {
        // These three steps come before the views, which read the skin's colours and bitmaps while
        // they draw.
        skins.SetSkinPath(ini);
        SkinLoad(ini, 1);
        ApplySkinSysColors(ini);
        // Cuts the file name, then keeps the last folder: "/app/skins/Blue/skin.ini" becomes
        // "/app/skins/Blue" and then "Blue".
        std::string folder = ini.substr(0, ini.find_last_of('/'));
        folder = folder.substr(folder.find_last_of('/') + 1);
        const std::string dir = out + "/" + folder + "/";
        QDir().mkpath(QString::fromStdString(dir));
        // Only the names and functions are listed here; a view is drawn when its render is called,
        // so those --only leaves out cost nothing.
        const std::vector<View> views = {
            {"menu_player", PlayerMenu},
            {"menu_skin", [&] { return SkinMenu(skins); }},
            {"report_list", PlayerList},
            {"splitter_frame", [&] { return Splitters(skins); }},
            {"buttons", Buttons},
            {"link_labels", Links},
            {"viewcards_popup", ViewCardsPopup},
            {"wait_bar", [&] { return WaitBars(skins); }},
            {"wait_dialog", [&] { return WaitDialog(skins); }},
            {"msgbox_info", [] { return MessageBox(0, "网络连接已断开，请重新进入。", true); }},
            {"msgbox_question", [] { return MessageBox(33, "确定要离开牌桌吗？", false); }},
            {"msgbox_warning", [] { return MessageBox(48, "您的银子不足，不能坐下。", false); }},
            {"chat_edit", Chat},
            {"html_view", Html},
            {"portraits", [&] { return Portraits(scratch); }},
            {"shell_frame", [] { return Shell("frame"); }},
            {"chat_pane", [] { return Shell("chat"); }},
            {"player_pane", [] { return Shell("players"); }},
        };
        for (const View& v : views) {
            // Matches any part of a name, case included: "chat" draws chat_edit and chat_pane.
            if (!only.empty() && std::string(v.name).find(only) == std::string::npos) continue;
            const QImage img = v.render();
            const std::string file = dir + v.name + ".png";
            // Also catches a folder that could not be made, since the save then fails. One lost
            // picture does not end the run.
            if (img.isNull() || !img.save(QString::fromStdString(file), "PNG")) {
                fprintf(stderr, "gallery: %s not written\n", file.c_str());
                continue;
            }
            ++written;
        }
        printf("%s: %s\n", folder.c_str(), dir.c_str());
    }
    SkinRemove();
    printf("%d pictures\n", written);
    // One picture is enough for success; an --only that matches no view ends with 1.
    return written > 0 ? 0 : 1;
}
