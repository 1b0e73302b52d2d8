/*
 * Keeps the player list in step with the app's player records. A row carries its user's id as item
 * data, and handlers find the row by that id, since its position changes as players come and go.
 * WM_GAME_ENTERED builds the columns and then the rows; later the event handlers rewrite cells,
 * for the most part from records that must be up to date before the call. The menu commands work
 * on m_clickedUser and look him up again when they run. A seated user in a random table room sees
 * only his own row. Column widths are fitted again when rows, scores or the viewport change.
 */
#include "framework/GamePlayerView.h"

#include "framework/GameApp.h"
#include "framework/GameChatView.h"
#include "framework/GameConnection.h"
#include "framework/GameFrameWnd.h"
#include "framework/GameHelpers.h"
#include "framework/GameMessages.h"
#include "framework/ViewCardsPopup.h"
#include "framework/controls/OwnerDrawMenu.h"
#include "framework/controls/ReportList.h"
#include "platform/IniFile.h"
#include "support/Fmt.h"
#include "support/QelLog.h"
#include "support/QelSaturate.h"
#include "support/TextCodec.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <cstring>

namespace {

constexpr const char* kName = "用户名";
constexpr const char* kSilver = "银子";
constexpr const char* kLevel = "级别";
constexpr const char* kPoints = "积分";
constexpr const char* kWatched = "旁观对象";
// Both specs hold the same five captions in a different order, so cells are addressed by caption.
// Only the name has a fixed place: InsertItem writes it and FitColumns treats column 0 as the
// name.
constexpr const char* kSilverRoomSpec = "用户名|140|0|银子|80|0|级别|60|0|积分|60|0|旁观对象|100|0|";
constexpr const char* kOtherRoomSpec = "用户名|140|0|级别|60|0|积分|80|0|银子|60|0|旁观对象|100|0|";
// A 211030 body has its count at offset 0 and entries of 52 bytes from offset 20, each starting
// with a user id. A body of 124 bytes thus holds (124 - 20) / 52 = 2 entries.
constexpr size_t kUpdateEntry = 52;
constexpr int32_t kUpdateFirst = 20;

// False means the body was too short and has been logged; the caller must return without reading
// it. The min a handler passes has to cover the end of the last field it reads, unless it checks
// the length further itself.
bool Need(int32_t length, int32_t min, const char* what) {
    if (length >= min) return true;
    LogPrintf("player list: %s body of %d bytes is shorter than %d; dropped", what, length, min);
    return false;
}

bool ChairOk(int chair) {
    return chair >= 0 && chair < kMaxChairs;
}

// Registers the built-in menu only when nothing loads under the id, so a menu resource already
// there is kept. The items sit in one popup, which BuildPlayerMenu gets as submenu 0. MF_END marks
// the last item of a level: an item added after ID_PLAYER_CALL must take that flag over.
void EnsurePlayerMenuResource() {
    COwnerDrawMenu probe;
    if (probe.LoadMenu(kPlayerMenuResource)) return;
    const auto u = [](uint32_t id, const char16_t* text, bool end = false) {
        return MenuTemplateItem{static_cast<uint16_t>(end ? MF_END : 0), static_cast<uint16_t>(id), text};
    };
    RegisterMenuResource(kPlayerMenuResource,
                         MakeMenuTemplate({{static_cast<uint16_t>(MF_POPUP | MF_END), 0, u"player"},
                                           u(ID_PLAYER_CHATTO, u"hello"),
                                           u(0, u""),
                                           u(ID_PLAYER_INFO, u"详细信息"),
                                           u(0, u""),
                                           u(ID_PLAYER_LEVEL, u"级别"),
                                           u(ID_PLAYER_POINTS, u"积分"),
                                           u(ID_PLAYER_SILVER, u"银子"),
                                           u(0, u""),
                                           u(ID_PLAYER_ALLOWLOOK, u"允许看牌"),
                                           u(0, u""),
                                           u(ID_PLAYER_CALL, u"呼叫玩家", true)}));
}

// The pane behind a local window handle, when it is one of ours.
template <class T> T* PaneOf(HWND hwnd) {
    // A pane's message port is its child object, so the port's parent is the pane. An unknown
    // handle, or a parent of another class, gives null.
    CMsgPort* port = FindPort(hwnd);
    return port ? qobject_cast<T*>(port->parent()) : nullptr;
}

} // namespace

// CreateFonts comes before CreateList, which puts m_normalFont on the list.
CGamePlayerView::CGamePlayerView(QWidget* parent) : CGameFormView(parent) {
    EnsurePlayerMenuResource();
    CreateFonts();
    if (!CreateList()) LogPrintf("player list: the list could not be made");
    LoadColors();
}

CGamePlayerView::~CGamePlayerView() = default;

void CGamePlayerView::CreateFonts() {
    m_normalFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    m_boldFont = m_normalFont;
    m_boldFont.setWeight(QFont::Bold);
}

bool CGamePlayerView::CreateList() {
    m_list = new CReportList(this);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->AddExStyle(LVS_EX_FULLROWSELECT);
    m_list->setFont(m_normalFont);
    // The columns are fitted to the width instead (FitColumns).
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CGameApp* app = GetApp();
    const int side = app && app->IsSmallScreen() ? 16 : 32;
    m_list->setIconSize(QSize(side, side));
    SetControl(IDC_LIST, m_list);
    // Right clicks on the rows reach the viewport, those on the header the list.
    m_list->installEventFilter(this);
    // The same filter sees the viewport's resizes, on which eventFilter fits the columns.
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const int row = m_list->indexOfTopLevelItem(item);
        if (row >= 0) ChatToRow(row);
    });
    // The first click of a double click has already put the name into the chat input through
    // itemClicked; the second then shows the user in the lobby.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const int row = m_list->indexOfTopLevelItem(item);
        if (row < 0) return;
        SetClicked(row, static_cast<int>(m_list->GetItemData(row)));
        ShowRowInLobby(row);
    });
    return true;
}

void CGamePlayerView::LoadColors() {
    CGameApp* app = GetApp();
    const std::string path = app ? app->GetUserDataPath() : std::string();
    m_friendColor =
        static_cast<COLORREF>(GetPrivateProfileInt("PLAYER", "FriendColor", kDefaultFriendColor, path));
    m_knowColor = static_cast<COLORREF>(GetPrivateProfileInt("PLAYER", "KnowColor", kDefaultKnowColor, path));
    m_unwelcomeColor =
        static_cast<COLORREF>(GetPrivateProfileInt("PLAYER", "UnwelcomeColor", kDefaultUnwelcomeColor, path));
}

// ShowPlayerMenu sends the chosen item here as WM_COMMAND_ID, with the id in the low 16 bits of
// wParam. An id without a case ends here too, so the base class does not see menu commands.
LRESULT CGamePlayerView::WindowProc(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_GAME_ENTERED) {
        OnEnterGame();
        return 0;
    }
    if (msg == WM_COMMAND_ID) {
        switch (wParam & 0xFFFF) {
        case ID_PLAYER_CHATTO:
            OnMenuChatTo();
            return 0;
        case ID_PLAYER_INFO:
            OnMenuShowInLobby();
            return 0;
        case ID_PLAYER_CALL:
            OnMenuCallUser();
            return 0;
        default:
            return 0;
        }
    }
    return CGameFormView::WindowProc(msg, wParam, lParam);
}

bool CGamePlayerView::OnSize(int cx, int cy) {
    if (!CGameFormView::OnSize(cx, cy)) return false;
    // The viewport's resize fits the columns.
    if (m_list) m_list->setGeometry(0, 0, cx, cy);
    return true;
}

// The least width at which the header shows the caption uncut: a text of 28 px with a margin of 4
// needs 28 + 2 * 4 + 2 = 38. An index out of range gives 0.
int CGamePlayerView::CaptionWidth(int column) const {
    if (!m_list || column < 0 || column >= m_list->columnCount()) return 0;
    const QHeaderView* header = m_list->header();
    // The header draws its caption inside the style's margin on either side
    // and cuts it to what is left.
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    return QFontMetrics(header->font()).horizontalAdvance(m_list->headerItem()->text(column)) + 2 * margin + 2;
}

// Shrinks the columns to the viewport in four stages, each used only for the excess the one before
// left over. Every call starts from the room's widths in m_columnWidths, not from the present
// sections, so repeated calls do not shrink the columns further and a wider pane gives them their
// width back. Spare room is left unused: a column grows past the room's width only to show its
// caption.
void CGamePlayerView::FitColumns() {
    if (!m_list) return;
    const int n = std::min(m_list->columnCount(), static_cast<int>(m_columnWidths.size()));
    if (n == 0) return;
    // Negative when there is no such column; then no index matches it below.
    const int watched = m_list->FindColumn(kWatched);
    QHeaderView* header = m_list->header();
    // sizeHintForColumn is public in QAbstractItemView but protected in QTreeView, hence the base
    // pointer; the call is virtual all the same. Cell texts do not depend on the header's font, so
    // they are measured once, outside measure.
    const QAbstractItemView* cells = m_list;
    std::vector<int> width(m_columnWidths.begin(), m_columnWidths.begin() + n), least(static_cast<size_t>(n));
    std::vector<int> caption(static_cast<size_t>(n)), texts(static_cast<size_t>(n)), keep(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        texts[static_cast<size_t>(i)] = cells->sizeHintForColumn(i);
    // What a column keeps before the name is cut: the figures whole, a usual
    // name whole beside its portrait (in bold too: the user's own row), and
    // every caption whole.
    auto measure = [&] {
        // Fills caption and keep for the font the header has now and returns the width all columns
        // need with nothing cut.
        int sum = 0;
        for (int i = 0; i < n; ++i) {
            const auto c = static_cast<size_t>(i);
            caption[c] = CaptionWidth(i);
            keep[c] = std::max(caption[c], texts[c]);
            // The measured names in texts[0] are left out, so one very long name does not claim
            // room from the figures.
            if (i == 0) {
                QFont bold = m_list->font();
                bold.setBold(true);
                keep[c] = std::max(caption[c], QFontMetrics(bold).horizontalAdvance(QStringLiteral("玩家10001")) +
                                                   m_list->iconSize().width() + 14);
            } else if (i == watched) {
                keep[c] = std::max(keep[c], header->minimumSectionSize());
            }
            sum += keep[c];
        }
        return sum;
    };
    // On a small screen the list is about 220 px wide, narrower than the five
    // captions beside a usual name and the figures: there the header's font
    // steps down (to 10 px at the least) until they fit, so that no caption
    // is cut; only then does the name give way.
    QFont captionFont = m_list->font();
    // Back to the list's font first, so that captions shrunk for a narrow pane grow again when it
    // widens.
    header->setFont(captionFont);
    for (int px = QFontInfo(captionFont).pixelSize(); px > 10 && measure() > m_list->viewport()->width();) {
        captionFont.setPixelSize(--px);
        header->setFont(captionFont);
    }
    // The loop can end on the size test, just after a smaller font was set, or not run measure at
    // all when the font starts at 10 px or less. Without this call caption and keep would be out
    // of date or still zero.
    measure();
    int total = 0;
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<size_t>(i);
        // A room's width narrower than its caption widens to it.
        width[c] = std::max(width[c], caption[c]);
        // Never above the width, so no column has negative slack in give.
        least[c] = std::min(width[c], keep[c]);
        total += width[c];
    }
    // Takes up to the excess off the columns the group names, each in
    // proportion to what it may give.
    auto give = [&](const std::function<bool(int)>& inGroup) {
        const int excess = total - m_list->viewport()->width();
        if (excess <= 0) return;
        int slack = 0;
        for (int i = 0; i < n; ++i)
            if (inGroup(i)) slack += width[static_cast<size_t>(i)] - least[static_cast<size_t>(i)];
        if (slack <= 0) return;
        const int take = std::min(excess, slack);
        // Example: an excess of 10 and three columns with 7 px of slack each make slack 21 and
        // take 10. The running sums 7, 14 and 21 give upTo 3, 6 and 10, so the columns lose 3, 3
        // and 4 px, which is 10 exactly.
        int taken = 0, seen = 0;
        for (int i = 0; i < n; ++i) {
            const auto c = static_cast<size_t>(i);
            if (!inGroup(i)) continue;
            seen += width[c] - least[c];
            // Rounded on the running sum, so the parts add up to take.
            const int upTo = static_cast<int>(static_cast<long long>(take) * seen / slack);
            width[c] -= upTo - taken;
            taken = upTo;
        }
        // The next call works out its excess from this lowered total.
        total -= take;
    };
    const auto nameOrWatched = [watched](int i) { return i == 0 || i == watched; };
    give(nameOrWatched);
    give([&](int i) { return !nameOrWatched(i); });
    // Still too wide: the name down to its caption; then the others down to
    // their captions (a long figure is cut before a caption is).
    least[0] = std::min(width[0], caption[0]);
    give([](int i) { return i == 0; });
    for (int i = 1; i < n; ++i)
        least[static_cast<size_t>(i)] = std::min(width[static_cast<size_t>(i)], caption[static_cast<size_t>(i)]);
    give([](int i) { return i != 0; });
    for (int i = 0; i < n; ++i)
        header->resizeSection(i, width[static_cast<size_t>(i)]);
}

// While this holds, AddPlayer lets in only the user's own row, and RefreshScores and UpdatePlayers
// handle only his chair. A looker-on in such a room sees the whole table.
bool CGamePlayerView::RandomSeated() {
    CGameApp* app = GetApp();
    return app && app->IsRandomTableRoom() && !app->IsLookOn();
}

// An empty record has user id 0, so 0 is never searched for. Callers take a negative result as "no
// row".
int CGamePlayerView::RowOfUser(int userId) const {
    return userId == 0 ? -1 : m_list->FindItemByData(userId);
}

// The column's place depends on the room type, so it is looked up at each call; a caption the list
// lacks is skipped.
void CGamePlayerView::SetCell(int row, const char* caption, const std::string& text) {
    const int column = m_list->FindColumn(caption);
    if (column >= 0) m_list->SetItemText(row, column, text);
}

std::string CGamePlayerView::Cell(int row, const char* caption) const {
    const int column = m_list->FindColumn(caption);
    return column >= 0 ? m_list->GetItemText(row, column) : std::string();
}

// All rows in one string, such as "A 银子=500; B 银子=20"; empty for an empty list.
std::string CGamePlayerView::RowsText() const {
    std::string text;
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        text += (row ? "; " : "") + Cell(row, kName) + " " + kSilver + "=" + Cell(row, kSilver);
    return text;
}

void CGamePlayerView::ShowScores(int row, const TablePlayer& p) {
    SetCell(row, kLevel, p.levelName);
    SetCell(row, kPoints, IntToString(p.points));
    SetCell(row, kSilver, IntToString(p.silver));
}

// The user's own row is bold and gets no relation colour. For others friend goes before known and
// known before unwelcome, and no colour is used while m_relationColoring is off. A row without a
// colour gets an empty brush, which also clears an earlier background. The user is read from the
// item data, so that must be set first.
void CGamePlayerView::StyleRow(int row) {
    CGameApp* app = GetApp();
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!app || !item) return;
    const int user = static_cast<int>(m_list->GetItemData(row));
    const bool own = user == app->GetUserID();
    QColor back;
    if (!own && m_relationColoring) {
        if (app->IsFriend(user))
            back = ColorFromRef(m_friendColor);
        else if (app->IsKnown(user))
            back = ColorFromRef(m_knowColor);
        else if (app->IsUnwelcome(user))
            back = ColorFromRef(m_unwelcomeColor);
    }
    for (int c = 0; c < m_list->columnCount(); ++c) {
        item->setFont(c, own ? m_boldFont : m_normalFont);
        item->setBackground(c, back.isValid() ? QBrush(back) : QBrush());
    }
}

// Makes the user's row anew and puts it in its place: seated players by chair, lookers-on after
// them. Safe to call for a user who already has a row, and ignored for an empty record or one
// without a name.
void CGamePlayerView::AddPlayer(const TablePlayer& user) {
    CGameApp* app = GetApp();
    if (!app) return;
    const bool lookOn = app->IsLookOnUser(user.userId) || user.lookOn != 0;
    if (RandomSeated() && user.userId != app->GetUserID()) return;
    if (user.userId == 0 || user.userName.empty()) return;
    // A copy: the record may be the roster's own, which the row outlives.
    const TablePlayer p = user;
    // A user who has changed chairs or stood up to look on needs another position, icon and
    // watched cell, so his old row is dropped rather than edited.
    if (const int old = RowOfUser(p.userId); old >= 0) m_list->DeleteItem(old);
    if (!lookOn) {
        // The one who sat in this chair before leaves the list with it, unless
        // he is still at the table (in another chair, or looking on).
        auto [it, fresh] = m_chairRows.try_emplace(p.chair, p.userId);
        // Example: chair 2 maps to user 7 when user 9 sits down. Row 7 goes if FindPlayer(7) finds
        // no record, and chair 2 then maps to 9. A looker-on leaves m_chairRows alone, as his
        // chair number is that of the player he watches.
        if (!fresh && it->second != p.userId) {
            const int before = it->second;
            if (!app->FindPlayer(before))
                if (const int row = RowOfUser(before); row >= 0) m_list->DeleteItem(row);
            it->second = p.userId;
        }
    }
    // The row goes before the first looker-on or higher chair: with chairs 0, 1 and 3 listed, a
    // player in chair 2 is inserted at row 2. A looker-on keeps the default, the end of the list.
    int row = m_list->GetItemCount();
    if (!lookOn) {
        for (int r = 0; r < m_list->GetItemCount(); ++r) {
            const int other = static_cast<int>(m_list->GetItemData(r));
            if (app->IsLookOnUser(other) || app->GetUserChair(other) > p.chair) {
                row = r;
                break;
            }
        }
    }
    row = m_list->InsertItem(row, p.userName);
    if (!lookOn) {
        const int index = app->GetPortraitIndex(p.portrait);
        const auto& portraits = app->GetPortraits32();
        if (index >= 0 && index < static_cast<int>(portraits.size()))
            m_list->topLevelItem(row)->setIcon(0, QIcon(QPixmap::fromImage(portraits[index])));
    }
    ShowScores(row, p);
    // Must come before StyleRow, which reads the id back from the row; RowOfUser finds the row by
    // it from now on.
    m_list->SetItemData(row, p.userId);
    if (lookOn) SetCell(row, kWatched, app->GetChairUserName(p.chair));
    StyleRow(row);
    FitColumns();
}

void CGamePlayerView::OnLookOnEnter(const TablePlayer& user) {
    AddPlayer(user);
}

void CGamePlayerView::OnLookOnLeave(const TablePlayer& user) {
    const int id = user.userId; // user may be the very record cleared below
    CGameApp* app = GetApp();
    // A looker-on's departure never takes a seated player's row away.
    if (app && id != 0 && !app->IsLookOnUser(id)) {
        LogPrintf("looker-on leave for user %d, who is not looking on: ignored", id);
        return;
    }
    if (const int row = RowOfUser(id); row >= 0) m_list->DeleteItem(row);
    // The grant goes with him: if he comes back, he must be given it again.
    m_lookGrants.erase(id);
    if (!app || id == 0) return;
    // Only a looker-on's record goes: that frees his slot for the next one.
    if (TablePlayer* p = app->Roster().FindMutable(id); p && app->IsLookOnUser(id)) *p = TablePlayer{};
}

// Takes only the row away. The chair's entry in m_chairRows may still name this user; when the
// next player sits there, AddPlayer finds no row for him and just replaces the entry.
void CGamePlayerView::RemovePlayer(const uint8_t* body, int32_t length) {
    if (!body || !Need(length, 4, "remove")) return;
    if (const int row = RowOfUser(ReadI32(body, 0)); row >= 0) m_list->DeleteItem(row);
}

// Writes the round's result into the seat records and then shows it, whereas UpdatePlayers only
// shows what the records already hold.
void CGamePlayerView::RefreshScores(const uint8_t* result, int32_t length) {
    CGameApp* app = GetApp();
    if (!app || !result || !Need(length, 12, "round result")) return;
    // A chair counts only when the result holds its level name, the last field read.
    int count = std::clamp(ReadI32(result, 8), 0, kMaxChairs);
    // Level names take 16 bytes a chair from offset 416. With a count of 4 and a body of 470
    // bytes, 416 + 64 = 480 is too long and 416 + 48 = 464 fits, so three chairs are read.
    while (count > 0 && 416 + 16 * count > length)
        --count;
    auto apply = [&](int c) {
        TablePlayer* seat = app->GetSeatMutable(c);
        if (!seat || seat->userId == 0) return;
        // The new figure is the sum of two values in the result, not an addition to the record, so
        // applying the same result twice does no harm. The sum stops at the int32 limits instead
        // of overflowing. The arrays have room for 8 chairs: a ninth would read its points at 192,
        // where silver begins.
        seat->points = SaturatingAdd32(ReadI32(result, 160 + 4 * c), ReadI32(result, 288 + 4 * c));
        seat->silver = SaturatingAdd32(ReadI32(result, 192 + 4 * c), ReadI32(result, 320 + 4 * c));
        seat->levelId = ReadI32(result, 384 + 4 * c);
        // A level name may fill all 16 bytes with no terminator, so its length is bounded by
        // strnlen before the conversion from GBK.
        const char* name = reinterpret_cast<const char*>(result + 416 + 16 * c);
        seat->levelName = GbkToUtf8(std::string_view(name, strnlen(name, 16)));
        // Rows exist only for seats with a user: the row is the user's, not the chair's index.
        if (const int row = RowOfUser(seat->userId); row >= 0) ShowScores(row, *seat);
    };
    if (RandomSeated()) {
        const int chair = app->GetChairNO();
        if (RowOfUser(app->GetUserID()) < 0 || chair < 0 || chair >= count) return;
        apply(chair);
        FitColumns();
        return;
    }
    for (int c = 0; c < count; ++c)
        apply(c);
    FitColumns();
}

// Only the ids are taken from the body; the figures come from the records, which must have been
// updated from this event before. Ids without a record or a row are passed over.
void CGamePlayerView::UpdatePlayers(const uint8_t* body, int32_t length) {
    CGameApp* app = GetApp();
    if (!app || !body || !Need(length, 4, "211030")) return;
    // kUpdateEntry is a size_t, so the division is unsigned: a length below 20 would turn the
    // negative difference into a huge number without this test.
    const int32_t held =
        length < kUpdateFirst ? 0 : static_cast<int32_t>((length - kUpdateFirst) / kUpdateEntry);
    const int count = std::clamp(ReadI32(body, 0), 0, held);
    auto show = [&](int i) {
        const int id = ReadI32(body, kUpdateFirst + kUpdateEntry * i);
        const TablePlayer* p = app->FindPlayer(id);
        const int row = RowOfUser(id);
        if (p && row >= 0) ShowScores(row, *p);
    };
    // Here the entry is picked by the user's chair number and shown only if it carries his id.
    if (RandomSeated()) {
        const int chair = app->GetChairNO();
        if (chair < 0 || chair >= count || RowOfUser(app->GetUserID()) < 0) return;
        if (ReadI32(body, kUpdateFirst + kUpdateEntry * chair) == app->GetUserID()) show(chair);
        FitColumns();
        return;
    }
    for (int i = 0; i < count; ++i)
        show(i);
    // Once for all the rows: fitting measures every cell.
    FitColumns();
}

// Builds the rows anew from the seats; lookers-on are not added. m_chairRows is cleared with the
// rows, or AddPlayer would compare new players with occupants of the old table.
void CGamePlayerView::OnRandomTable() {
    CGameApp* app = GetApp();
    m_list->DeleteAllItems();
    m_chairRows.clear();
    if (!app) return;
    for (int c = 0; c < kMaxChairs; ++c)
        if (const TablePlayer* p = app->GetSeatPlayer(c)) AddPlayer(*p);
}

void CGamePlayerView::OnTableChanged(const uint8_t* body, int32_t length) {
    (void)body;
    (void)length;
    OnRandomTable();
}

// The body has the user at 0, the chair at 4 and the silver at 16. The silver is the new amount
// and not a difference, so it is stored as it is.
void CGamePlayerView::OnSafeBoxNotice(const uint8_t* body, int32_t length) {
    CGameApp* app = GetApp();
    if (!app || !body || !Need(length, 20, "211420")) return;
    const int chair = ReadI32(body, 4);
    if (!ChairOk(chair)) return;
    TablePlayer* seat = app->GetSeatMutable(chair);
    if (!seat) return;
    seat->silver = ReadI32(body, 16);
    if (const int row = RowOfUser(ReadI32(body, 0)); row >= 0)
        SetCell(row, kSilver, IntToString(seat->silver));
}

// The user is at 0 and the chair at 112, hence the 116 bytes. A cell changes only if that user
// still sits in that chair. The type at 8 picks the cell, 0 for silver and 1 for points, and the
// figure is the record's, which must be set before the call.
void CGamePlayerView::OnAmountSet(const uint8_t* body, int32_t length) {
    CGameApp* app = GetApp();
    if (!app || !body || !Need(length, 116, "230000")) return;
    const int chair = ReadI32(body, 112), user = ReadI32(body, 0);
    if (!ChairOk(chair)) return;
    const TablePlayer* seat = app->GetSeatPlayer(chair);
    const int row = RowOfUser(user);
    if (!seat || seat->userId != user || row < 0) return;
    if (ReadI32(body, 4) != 2 || ReadI32(body, 12) != app->GetGameID()) return;
    const int type = ReadI32(body, 8);
    if (type == 0) SetCell(row, kSilver, IntToString(seat->silver));
    if (type == 1) SetCell(row, kPoints, IntToString(seat->points));
}

// The change itself is not read here: the cell shows the record's points, to which it must already
// have been added.
void CGamePlayerView::OnAmountDelta(const uint8_t* body, int32_t length) {
    CGameApp* app = GetApp();
    if (!app || !body || !Need(length, 12, "230002")) return;
    const int chair = ReadI32(body, 8);
    if (!ChairOk(chair)) return;
    const TablePlayer* seat = app->GetSeatPlayer(chair);
    const int row = RowOfUser(ReadI32(body, 0));
    if (seat && row >= 0) SetCell(row, kPoints, IntToString(seat->points));
}

// Like OnAmountSet, but with the chair at 152 and without a type: silver and points are both shown
// from the record.
void CGamePlayerView::OnAmountSet2(const uint8_t* body, int32_t length) {
    CGameApp* app = GetApp();
    if (!app || !body || !Need(length, 156, "230001")) return;
    const int chair = ReadI32(body, 152), user = ReadI32(body, 0);
    if (!ChairOk(chair)) return;
    const TablePlayer* seat = app->GetSeatPlayer(chair);
    const int row = RowOfUser(user);
    if (!seat || seat->userId != user || row < 0) return;
    SetCell(row, kSilver, IntToString(seat->silver));
    SetCell(row, kPoints, IntToString(seat->points));
}

void CGamePlayerView::SetupColumns() {
    CGameApp* app = GetApp();
    m_list->SetColumnSpec(app && app->IsSilverRoom() ? kSilverRoomSpec : kOtherRoomSpec);
    m_list->RebuildColumns();
    // The spec's widths are saved before the first fit. Read after FitColumns has resized the
    // sections, they would be the shrunken ones, and the columns could not return to the room's
    // widths.
    m_columnWidths.clear();
    for (int i = 0; i < m_list->columnCount(); ++i)
        m_columnWidths.push_back(m_list->header()->sectionSize(i));
    FitColumns();
    m_relationColoring = false;
}

// The columns must come first: AddPlayer fills cells by caption, and SetCell drops a text whose
// column does not exist yet.
void CGamePlayerView::OnEnterGame() {
    SetupColumns();
    m_list->DeleteAllItems();
    m_chairRows.clear();
    CGameApp* app = GetApp();
    if (!app) return;
    for (int c = 0; c < kMaxChairs; ++c)
        if (const TablePlayer* p = app->GetSeatPlayer(c)) AddPlayer(*p);
    for (int i = 0; i < kMaxLookOns; ++i)
        if (const TablePlayer* p = app->GetLookOnPlayer(i)) AddPlayer(*p);
}

// ------------------------------------------------------------------ rows and the menu

HWND CGamePlayerView::ChatWindow() {
    // A window set here goes before the main frame's chat pane. With neither the result is 0, and
    // the callers send nothing.
    if (m_chatWindow) return m_chatWindow;
    CGameApp* app = GetApp();
    return app && app->GetMainFrame() ? app->GetMainFrame()->GetChatView() : 0;
}

void CGamePlayerView::ChatToRow(int row) {
    if (row < 0 || row >= m_list->GetItemCount()) return;
    // The message carries a pointer into this local string, good only until SendMessage returns,
    // so the receiver must copy the text.
    const std::string text = Fmt("%s,", Cell(row, kName).c_str());
    if (const HWND chat = ChatWindow())
        SendMessage(chat, WM_CHAT_SETINPUT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void CGamePlayerView::ShowRowInLobby(int row) {
    CGameApp* app = GetApp();
    if (!app || row < 0 || row >= m_list->GetItemCount()) return;
    app->PostToHall(WM_HALL_SHOWUSER, app->GetMainWindow(), static_cast<LPARAM>(m_list->GetItemData(row)));
}

// Goes by the clicked user's id and not by a row number, because rows can move or vanish between
// the click and the command.
void CGamePlayerView::OnMenuChatTo() {
    CGameApp* app = GetApp();
    if (!app || RowOfUser(m_clickedUser) < 0) return;
    const std::string text = Fmt("%s,", app->GetUserName(m_clickedUser).c_str());
    if (const HWND chat = ChatWindow())
        SendMessage(chat, WM_CHAT_SETINPUT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void CGamePlayerView::OnMenuShowInLobby() {
    if (const int row = RowOfUser(m_clickedUser); row >= 0) ShowRowInLobby(row);
}

// Does nothing in a random table room or for a user without a record. Otherwise it sends the call,
// plays the sound and shows the call in the user's own chat pane.
void CGamePlayerView::OnMenuCallUser() {
    CGameApp* app = GetApp();
    if (!app || app->IsRandomTableRoom() || !app->FindPlayer(m_clickedUser)) return;
    if (app->GetConnection()) (void)app->GetConnection()->CallUser(m_clickedUser);
    PlaySoundRes(kCallSound);
    // Built like the body OnCallUser takes: caller, room, table, caller's chair, called user and
    // his chair. The four remaining values are zero.
    int32_t call[10] = {app->GetUserID(),  app->GetRoomID(), app->GetTableNO(),
                        app->GetChairNO(), m_clickedUser,    app->GetUserChair(m_clickedUser)};
    if (auto* chat = PaneOf<CGameChatView>(ChatWindow()))
        chat->OnCallUser(reinterpret_cast<const uint8_t*>(call), static_cast<int32_t>(sizeof call));
}

// The name and portrait come from m_clickedUser but the level, points and silver from the cells of
// row, so SetClicked must have been called for this very row. False means there is no menu to
// show.
bool CGamePlayerView::BuildPlayerMenu(int row, COwnerDrawMenu& root) {
    CGameApp* app = GetApp();
    if (!app || row < 0 || row >= m_list->GetItemCount() || !root.LoadMenu(kPlayerMenuResource)) return false;
    COwnerDrawMenu* menu = root.GetSubMenu(0);
    if (!menu) return false;
    const int user = m_clickedUser;
    menu->SetItemText(ID_PLAYER_CHATTO, app->GetUserFullName(user), MF_BYCOMMAND);
    if (const TablePlayer* p = app->FindPlayer(user)) {
        const int index = app->GetPortraitIndex(p->portrait);
        const auto& portraits = app->GetPortraits32();
        if (index >= 0 && index < static_cast<int>(portraits.size())) {
            MenuImageList list;
            list.size = QSize(16, 16);
            list.images.push_back(portraits[index].scaled(16, 16));
            menu->SetItemImage(nullptr, ID_PLAYER_CHATTO, &list, 0);
        }
    }
    if (app->IsSilverRoom()) {
        // Silver first, as in the columns.
        menu->RemoveItem(ID_PLAYER_SILVER, MF_BYCOMMAND);
        menu->InsertItem(ID_PLAYER_LEVEL, MF_BYCOMMAND | MF_STRING, ID_PLAYER_SILVER, kSilver);
    }
    // Set after the reordering, since the silver item inserted above has only its bare caption.
    menu->SetItemText(ID_PLAYER_LEVEL, Fmt("级别：%s", Cell(row, kLevel).c_str()), MF_BYCOMMAND);
    menu->SetItemText(ID_PLAYER_POINTS, Fmt("积分：%s分", Cell(row, kPoints).c_str()), MF_BYCOMMAND);
    menu->SetItemText(ID_PLAYER_SILVER, Fmt("银子：%s两", Cell(row, kSilver).c_str()), MF_BYCOMMAND);
    // Calling is switched off for the user himself and whenever either side is looking on.
    const bool noCall = user == app->GetUserID() || app->IsLookOn() || app->IsLookOnUser(user);
    menu->EnableMenuItem(ID_PLAYER_CALL, !noCall);
    menu->SetDefaultItem(ID_PLAYER_INFO);
    // Comes last, so it finds the menu complete and its changes are not overwritten.
    UpdatePlayerMenu(row, *menu);
    return true;
}

// Opens the menu and hands the choice to WindowProc like any other command; 0 means the menu was
// closed without one. Submenu 0 exists here, as BuildPlayerMenu fails without it.
void CGamePlayerView::ShowPlayerMenu(int row, const QPoint& point) {
    COwnerDrawMenu root;
    if (!BuildPlayerMenu(row, root)) return;
    const uintptr_t command = root.GetSubMenu(0)->TrackPopupMenu(point, this);
    if (command) WindowProc(WM_COMMAND_ID, command, 0);
}

void CGamePlayerView::OnContextMenu(const QPoint& point, bool fromKeyboard) {
    int row = -1;
    QPoint at = point;
    if (fromKeyboard) {
        // A menu opened by key belongs to the selected row, wherever the event's point lies, so it
        // opens at the middle of that row's icon.
        const auto selected = m_list->selectedItems();
        if (selected.isEmpty()) return;
        row = m_list->indexOfTopLevelItem(selected.first());
        const QRect r = m_list->visualItemRect(selected.first());
        at = m_list->viewport()->mapToGlobal(
            r.topLeft() + QPoint(m_list->iconSize().width() / 2, m_list->iconSize().height() / 2));
    } else {
        // The point is in screen coordinates, so the list's rectangle is mapped there too. A click
        // outside it only clears the selection.
        const QRect listRect(m_list->mapToGlobal(QPoint(0, 0)), m_list->size());
        if (!listRect.contains(point)) {
            m_list->ClearSelection();
            return;
        }
        // The viewport starts below the header, so a click on the header gets a negative y here.
        const QPoint inViewport = m_list->viewport()->mapFromGlobal(point);
        if (inViewport.y() < 0) return; // on the header
        QTreeWidgetItem* item = m_list->itemAt(inViewport);
        if (!item) return;
        row = m_list->indexOfTopLevelItem(item);
    }
    if (row < 0) return;
    // Must precede the menu: BuildPlayerMenu and the commands read m_clickedUser.
    SetClicked(row, static_cast<int>(m_list->GetItemData(row)));
    ShowPlayerMenu(row, at);
}

bool CGamePlayerView::eventFilter(QObject* watched, QEvent* e) {
    // A vertical scroll bar coming or going changes the room the columns have.
    if (e->type() == QEvent::Resize && m_list && watched == m_list->viewport()) FitColumns();
    // Returning true ends the event here, so the list does not handle the same click again. A
    // resize is passed on after the fit, because the view needs it as well.
    if (e->type() == QEvent::ContextMenu && (watched == m_list || watched == m_list->viewport())) {
        auto* ce = static_cast<QContextMenuEvent*>(e);
        OnContextMenu(ce->globalPos(), ce->reason() == QContextMenuEvent::Keyboard);
        return true;
    }
    return CGameFormView::eventFilter(watched, e);
}

// ------------------------------------------------------------------ looking at cards

void CGamePlayerView::GrantLook(int userId, bool granted) {
    // Repeating a grant, or taking back one that was not given, changes nothing.
    if (granted)
        m_lookGrants.insert(userId);
    else
        m_lookGrants.erase(userId);
}

void CGamePlayerView::ShowViewCardsRequest(int requesterId) {
    if (!CAnswerPopup::MayOpen(CViewCardsRequestDlg::kTemplateId, requesterId)) return; // no sound either
    PlaySoundRes(kViewCardsSound);
    auto* popup = new CViewCardsRequestDlg(Handle());
    // The popup is told who asks before it is shown.
    popup->SetRequester(requesterId);
    ShowAnswerPopup(popup, CViewCardsRequestDlg::kTemplateId, 160, 80);
}
