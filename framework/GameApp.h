#pragma once
// The shell's application object: start-up and shutdown, the communication
// thread, the message boxes and folders. The players, lookers-on and room live
// in its roster (TableRoster.h), the lobby's command line, link and sign
// requests in its session (LobbySession.h); the operations on them keep their
// names here as forwards. One exists per process; the game derives its own.

#include "framework/GameRecords.h"
#include "framework/LobbySession.h"
#include "framework/TableRoster.h"
#include "platform/Message.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CGameConnection;
class CGameNotifyHandler;
class CGameFrameWnd;
class CGameSkinIni;
class CGameCommThread;
class CGameTableView;
class CLobbyLink;

// What a message box was asked to show (UTF-8). style: 0, 16, 33, 48, 65, or
// the system-box codes MB_YESNO|MB_ICONQUESTION (0x24) and MB_ICONERROR (0x10).
struct MsgBoxRequest {
    std::string text;
    std::string caption1;
    std::string caption2;
    int countdown = 0;
    int style = 0;
    bool modeless = false;
    bool system = false; // a plain system box (AfxMessageBox)
};
// Answers boxes without showing them (tests): returns 1 (OK/Yes) or 2 (Cancel/No).
using MsgBoxHook = std::function<int(const MsgBoxRequest&)>;

constexpr int MB_ICONERROR_STYLE = 0x10;
constexpr int MB_YESNO_QUESTION = 0x24;
constexpr int kDefaultServerPort = 21277;

class CGameApp {
  public:
    CGameApp(const std::string& gameCode, int defaultPort, int major, int minor);
    virtual ~CGameApp();
    CGameApp(const CGameApp&) = delete;
    CGameApp& operator=(const CGameApp&) = delete;

    static CGameApp* Get();

    // ---- start-up and shutdown
    // args: the program's arguments (argv[1..]); the command line is them
    // joined by single blanks.
    virtual bool InitInstance(const std::vector<std::string>& args);
    virtual int ExitInstance();
    bool StartCommThread();
    void StopCommThread();
    bool ConnectServer();
    void CloseConnection();
    void SetRelaunchOnExit(bool flag) { m_session.SetRelaunchOnExit(flag); }
    bool GetRelaunchOnExit() const { return m_session.RelaunchOnExit(); }
    // Runs the message loop until PostQuitMessage; returns its code.
    int RunMessageLoop();
    void PostQuitMessage(int code);
    // The frame, once created by the game (or the shell's own).
    void SetMainFrame(CGameFrameWnd* frame) { m_frame = frame; }
    CGameFrameWnd* GetMainFrame() const { return m_frame; }
    HWND GetMainWindow() const;
    // After start-up: keeps the frame, names it to the communication thread and
    // the lobby (0x9105, 5 s) and shows it maximised with the window title.
    LRESULT ShowMainFrame(CGameFrameWnd* frame);

    // ---- the game's accessors
    virtual bool IsPlaying();
    // The framework's own handler unless the game gives its own.
    virtual CGameNotifyHandler* GetNotifyHandler();
    // The game's skin manager; without one the program runs unskinned.
    virtual CGameSkinIni* GetSkinIni() { return nullptr; }
    virtual CGameConnection* GetConnection() { return nullptr; }
    virtual int GetEnterExtra() { return 0; }
    virtual uint8_t* GetTableInfo() { return nullptr; }
    // Called after each wholesale copy of a server image into GetTableInfo()
    // (the enter reply's game data, the table-players reply), so the game can
    // bound what it later indexes by.
    virtual void OnTableInfoCopied() {}
    // true when the request is done with: the sound started, or kept quiet on purpose.
    virtual bool PlaySound(int id, uint32_t flags) {
        (void)id;
        (void)flags;
        return false;
    }
    // true: no sound plays anywhere in the program (the shell's helpers ask).
    virtual bool IsSilent() { return false; }
    virtual void Relaunch();
    virtual void StartLobby();
    virtual void QuitGame();
    virtual bool RelaunchWithArgs(const std::string& args);
    virtual int GetMaxChairCount() { return 8; }
    // Sub-folders of the program's "Sound/" whose names begin with '0' (first)
    // or '1' (second).
    virtual void GetSoundFolders(std::vector<std::string>& first, std::vector<std::string>& second);
    virtual void OnUserAmountChanged(const uint8_t* body, int32_t length) {
        (void)body;
        (void)length;
    }

    // ---- lobby link (the session; these forward to it)
    bool ParseLobbyCommandLine();
    bool ParseLobbyCommandLine(const std::string& commandLine);
    int GetGameID() const { return m_session.GameId(); }
    const std::string& GetServerHost() const { return m_session.ServerHost(); }
    int GetRoomID() const { return m_session.RoomId(); }
    HWND GetHallWnd() const { return m_session.HallWnd(); }
    int GetUserID() const { return m_roster.UserId(); }
    int GetTableNO() const { return m_roster.TableNo(); }
    int GetChairNO() const { return m_roster.Chair(); }
    bool IsLookOn() const { return m_roster.IsLookOn(); }
    bool IsRelaunched() const { return m_session.IsRelaunched(); }
    const std::string& GetWindowTitle() const { return m_session.Title(); }
    int GetServerPort() const { return m_session.ServerPort(); }
    CLobbyLink* GetLobbyLink() { return m_session.Link(); }
    bool IsHallWindow() { return m_session.IsHallWindow(); }
    LRESULT NotifyLobbyWindow(HWND mainWindow);
    void SendLobbyEvent(HWND sender) { m_session.SendLobbyEvent(sender); }
    bool PostToHall(uint32_t msg, WPARAM wParam, LPARAM lParam) {
        return m_session.PostToHall(msg, wParam, lParam);
    }
    // Records the lobby enciphers: whole 16-byte blocks, out sized to match.
    static bool EncipherCopyData(uint32_t length, const uint8_t* in, std::vector<uint8_t>& out) {
        return CLobbySession::EncipherCopyData(length, in, out);
    }
    static bool DecipherCopyData(uint32_t length, std::vector<uint8_t>& out, const uint8_t* in) {
        return CLobbySession::DecipherCopyData(length, out, in);
    }
    std::string RequestSign();
    // The wait dialog's answer to a sign request (communication thread).
    void OnSignReply(const uint8_t* data, uint32_t length) { m_session.OnSignReply(data, length); }
    void FreeSignRequests() { m_session.FreeSignRequests(); }
    virtual std::string MakeSignedUrl(const std::string& url, int sign);
    virtual int FindNeighbourRoom(bool previous);
    virtual bool SwitchRoom(int roomId);
    virtual bool GoPrevRoom() { return SwitchRoom(FindNeighbourRoom(true)); }
    virtual bool GoNextRoom() { return SwitchRoom(FindNeighbourRoom(false)); }
    std::vector<std::string> BuildRelaunchArgs() const { return m_session.BuildRelaunchArgs(); }

    // ---- records (the roster; these forward to it)
    // The roster and the session themselves, for new code: the roster's
    // players are UTF-8 (TablePlayer), where the forwards below that return
    // USER_INFO hand out a GBK wire copy.
    CTableRoster& Roster() { return m_roster; }
    const CTableRoster& Roster() const { return m_roster; }
    CLobbySession& Session() { return m_session; }
    const CLobbySession& Session() const { return m_session; }

    bool SetEnterInfo(const uint8_t* data, size_t length) { return m_roster.SetEnterInfo(data, length); }
    // USER_INFO views: the record as the lobby's layout holds it (GBK texts),
    // made afresh on each call into a slot of its own per seat and looker-on.
    // Read them at once; FindPlayer and friends give the UTF-8 record itself.
    const USER_INFO* FindUser(int userId) const { return WireView(m_roster.Find(userId)); }
    const USER_INFO* GetSeat(int chair) const { return WireView(m_roster.Seat(chair)); }
    const USER_INFO* GetLookOn(int index) const { return WireView(m_roster.LookOn(index)); }
    const TablePlayer* FindPlayer(int userId) const { return m_roster.Find(userId); }
    const TablePlayer* GetSeatPlayer(int chair) const { return m_roster.Seat(chair); }
    const TablePlayer* GetLookOnPlayer(int index) const { return m_roster.LookOn(index); }
    TablePlayer* GetSeatMutable(int chair) { return m_roster.SeatMutable(chair); }
    int GetChairUserID(int n) const;
    int GetUserPortrait(int userId);
    int GetUserChair(int userId);
    std::string GetChairUserName(int n) const;
    std::string GetUserName(int userId);
    // The user's name for a line of chat markup: a "<" in it stays text.
    std::string GetChatUserName(int userId);
    std::string GetChairUserFullName(int n) const;
    std::string GetUserFullName(int userId);
    int IsFriend(int userId);
    int IsUnwelcome(int userId);
    int IsKnown(int userId);
    bool IsLookOnUser(int userId) { return m_roster.IsLookOnUser(userId); }
    bool IsMember(int userId);
    std::string GetLevelName(int levelId) const { return m_roster.LevelName(levelId); }
    std::string GetRoomName() const { return m_roster.RoomName(); }
    std::string GetLocationText() const { return m_roster.Location(); }
    std::string GetNotifyHost() const { return m_roster.NotifyHost(); }
    int GetNotifyKey() const { return m_roster.Room().notifyKey; }
    int GetRoomType() const { return m_roster.Room().roomType; }
    void SetRoomType(int bits) { m_roster.SetRoomType(bits); }
    int GetRoomOption() const { return m_roster.Room().roomOption; }
    int GetRoomParam() const { return m_roster.Room().roomParam; }
    // The room record's numbers; its texts are GetRoomName() and friends.
    const ROOM_INFO& GetRoomInfo() const { return m_roster.Room(); }
    const ENTER_TABLE& GetEnterTable() const { return m_roster.Table(); }
    bool HasGameData() const { return m_roster.HasGameData(); }
    void SetHasGameData(bool flag) { m_roster.SetHasGameData(flag); }
    bool IsSilverRoom() const { return (GetRoomType() & (1 << 2)) != 0; }
    bool IsLeaveForbiddenRoom() const { return (GetRoomType() & (1 << 14)) != 0; }
    bool HasRoomOption1() const { return (GetRoomOption() & (1 << 1)) != 0; }
    bool IsRandomTableRoom() const { return (GetRoomOption() & (1 << 3)) != 0; }
    bool HasRoomOption6() const { return (GetRoomOption() & (1 << 6)) != 0; }
    bool HasRoomOption7() const { return (GetRoomOption() & (1 << 7)) != 0; }
    virtual bool CanUseSafeBox();
    const std::vector<ROOM_ITEM>& GetRoomList() const { return m_roster.RoomList(); }
    int GetRoomListMode() const { return m_roster.RoomListMode(); }
    void ResetRoomList(int mode) { m_roster.ResetRoomList(mode); }
    // Adds a looker-on record to the first free slot; false when full.
    bool AddLookOn(const USER_INFO& user) { return m_roster.AddLookOn(user); }

    void LoadPortrait(int portraitId) { m_roster.LoadPortrait(GetPortraitFolder(), portraitId); }
    int GetPortraitIndex(int portraitId) const { return m_roster.PortraitIndex(portraitId); }
    void LoadTablePortraits() { m_roster.LoadTablePortraits(GetPortraitFolder()); }

    // Wire conversions. UserInfoToNet copies the GBK bytes as they are;
    // PlayerToNet makes them from a UTF-8 record.
    static void UserInfoToNet(const USER_INFO& user, NET_USER& net);
    static void PlayerToNet(const TablePlayer& player, NET_USER& net) { player.ToNet(net); }
    void NetToUserInfo(USER_INFO& user, const NET_USER& net) const {
        user = m_roster.FromNet(net).ToUserInfo();
    }

    // Updates from the server; each checks the body against its length.
    virtual void OnTableAssigned(const uint8_t* body, int32_t length) {
        m_roster.OnTableAssigned(body, length);
    }
    virtual void OnTableChanged(const uint8_t* body, int32_t length) {
        m_roster.OnTableChanged(body, length);
    }
    virtual void OnSilverTooLittle(const uint8_t* body, int32_t length);
    virtual void OnSilverTooMuch(const uint8_t* body, int32_t length);
    virtual void OnTablePlayers(const uint8_t* body, int32_t length);
    virtual void OnUserNames(const uint8_t* body, int32_t length) { m_roster.OnUserNames(body, length); }
    virtual void OnAllowanceConfig(bool ok, const std::string& text);
    virtual void OnAllowanceResult(bool ok, const std::string& text, int amount);
    virtual void SetUserAmount(const uint8_t* body, int32_t length) {
        m_roster.SetUserAmount(body, length, GetGameID());
    }
    virtual void SetUserAmount2(const uint8_t* body, int32_t length) {
        m_roster.SetUserAmount2(body, length, GetGameID());
    }
    virtual void AddUserPoints(const uint8_t* body, int32_t length) { m_roster.AddUserPoints(body, length); }
    virtual bool OnUserStatus(const uint8_t* body, int32_t length) {
        return m_roster.OnUserStatus(body, length);
    }
    virtual bool OnUserFlag(const uint8_t* body, int32_t length) { return m_roster.OnUserFlag(body, length); }

    // ---- helpers of the application
    // A text shows the wait dialog at once, none hides it. deferred: the
    // dialog, when not made yet, is made and shown only once the text has
    // stood for kWaitDialogDelayMs (a wait that ends sooner shows nothing).
    void ShowWaitText(const std::string& text, bool show, bool deferred = false);
    bool ShowWaitTextFor(const std::string& text, int seconds);
    static LRESULT AppendChatText(const std::string& text);
    int ShowMessageBox(const std::string& text, const std::string& caption1, const std::string& caption2,
                       int& countdown, int style, int extraHeight = 0, int extraWidth = 0,
                       bool singleButton = false);
    void ShowMessageBoxModeless(const std::string& text, const std::string& caption1,
                                const std::string& caption2, int countdown, int style, int extraHeight = 0,
                                int extraWidth = 0, bool singleButton = false);
    int SystemMessageBox(const std::string& text, int style);
    static void SetMessageBoxHook(MsgBoxHook hook);

    std::string GetModuleFolder() const;
    std::string GetTempFolder() const;
    const std::string& GetGameCode() const { return m_gameCode; }
    std::string GetGameIniPath() const;
    std::string GetSkinPath() const;
    std::string GetUserDataPath() const;
    std::string GetHallIniPath() const;
    std::string GetPortraitFolder() const;
    std::string GetSkinPageUrl() const;
    std::string GetAdvertUrl() const;
    int GetMajorVersion() const { return m_major; }
    int GetMinorVersion() const { return m_minor; }
    bool IsSmallScreen() const { return m_smallScreen; }
    // A program that renders windows for another screen says which (before its windows exist).
    void SetSmallScreen(bool on) { m_smallScreen = on; }
    int GetServerMajor() const { return m_session.ServerMajor(); }
    int GetServerMinor() const { return m_session.ServerMinor(); }
    void SetDroppedWhilePlaying(bool flag) { m_session.SetDroppedWhilePlaying(flag); }
    CGameCommThread* GetCommThread() const { return m_comm.get(); }
    // The wait dialog, once it has been needed (null before).
    QWidget* GetWaitDialog() const { return m_waitDialog.get(); }
    static constexpr int kWaitDialogDelayMs = 300;
    // Tests: the delay of a deferred wait dialog (kWaitDialogDelayMs unless set).
    void SetWaitDialogDelayForTest(int ms) { m_waitDelayMs = ms; }
    // The longest the shown frame waits for the entry before its first paint.
    static constexpr int kFirstPaintWaitMs = 200;
    // Every wait text asked for, in order (the log and tests read it).
    const std::vector<std::string>& WaitTextsShown() const { return m_waitTexts; }

    // Portraits: images in index order (32 x 32; the 16 x 16 list shares the index).
    const std::vector<QImage>& GetPortraits32() const { return m_roster.Portraits32(); }

  protected:
    virtual bool CheckVersionOnConnect(std::string& error);

    std::string m_gameCode;
    int m_defaultPort;
    int m_major, m_minor;
    bool m_smallScreen = false;

    CTableRoster m_roster;
    CLobbySession m_session{m_roster, m_defaultPort};
    std::unique_ptr<CGameNotifyHandler> m_notify;
    std::unique_ptr<CGameCommThread> m_comm;
    CGameFrameWnd* m_frame = nullptr;

    std::unique_ptr<QWidget> m_waitDialog;
    // The wait dialog is made on first need: at once for a plain text, for a
    // deferred one when its time comes, from a single-shot timer while the
    // loop runs and from the slices of a blocked wait (the timer, stopped as
    // the wait ends, keeps its due time meanwhile).
    void MakeWaitDialog();
    void ArmWaitDialog();
    void MakeWaitDialogWhenDue();
    std::unique_ptr<class QTimer> m_waitTimer;
    int m_waitHook = 0;
    int m_waitDelayMs = kWaitDialogDelayMs;
    std::vector<std::string> m_waitTexts;
    class QEventLoop* m_eventLoop = nullptr;
    bool m_quitPending = false;
    int m_quitCode = 0;

  private:
    const USER_INFO* WireView(const TablePlayer* player) const;
    mutable std::array<USER_INFO, kMaxChairs + kMaxLookOns> m_wireViews{};
};
