#pragma once
// The shell's application object: identity of user, room, table and chair
// from the lobby's command line, the records of players, lookers-on and the
// room, the lobby link, the communication thread, and start-up and shutdown.
// One exists per process; the game derives its own from it.

#include "framework/GameRecords.h"
#include "platform/Message.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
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
    void SetRelaunchOnExit(bool flag) { m_relaunch = flag; }
    bool GetRelaunchOnExit() const { return m_relaunch; }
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
    virtual CGameNotifyHandler* GetNotifyHandler() { return nullptr; }
    // The game's skin manager; without one the program runs unskinned.
    virtual CGameSkinIni* GetSkinIni() { return nullptr; }
    virtual CGameConnection* GetConnection() { return nullptr; }
    virtual int GetEnterExtra() { return 0; }
    virtual uint8_t* GetTableInfo() { return nullptr; }
    virtual void PlaySound(int id, uint32_t flags) {
        (void)id;
        (void)flags;
    }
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

    // ---- lobby link
    bool ParseLobbyCommandLine();
    bool ParseLobbyCommandLine(const std::string& commandLine);
    int GetGameID() const { return m_gameId; }
    const std::string& GetServerHost() const { return m_serverHost; }
    int GetRoomID() const { return m_roomId; }
    HWND GetHallWnd() const { return m_hallWnd; }
    int GetUserID() const { return m_userId; }
    int GetTableNO() const { return m_tableNo; }
    int GetChairNO() const { return m_chair; }
    bool IsLookOn() const { return m_lookOn != 0; }
    bool IsRelaunched() const { return m_relaunched != 0; }
    const std::string& GetWindowTitle() const { return m_title; }
    int GetServerPort() const { return m_serverPort; }
    CLobbyLink* GetLobbyLink() { return m_link.get(); }
    bool IsHallWindow();
    LRESULT NotifyLobbyWindow(HWND mainWindow);
    void SendLobbyEvent(HWND sender);
    bool PostToHall(uint32_t msg, WPARAM wParam, LPARAM lParam);
    // Records the lobby enciphers: whole 16-byte blocks, out sized to match.
    static bool EncipherCopyData(uint32_t length, const uint8_t* in, std::vector<uint8_t>& out);
    static bool DecipherCopyData(uint32_t length, std::vector<uint8_t>& out, const uint8_t* in);
    std::string RequestSign();
    // The wait dialog's answer to a sign request (communication thread).
    void OnSignReply(const uint8_t* data, uint32_t length);
    void FreeSignRequests();
    virtual std::string MakeSignedUrl(const std::string& url, int sign);
    virtual int FindNeighbourRoom(bool previous);
    virtual bool SwitchRoom(int roomId);
    virtual bool GoPrevRoom() { return SwitchRoom(FindNeighbourRoom(true)); }
    virtual bool GoNextRoom() { return SwitchRoom(FindNeighbourRoom(false)); }
    std::vector<std::string> BuildRelaunchArgs() const;

    // ---- records
    bool SetEnterInfo(const uint8_t* data, size_t length);
    USER_INFO* FindUser(int userId);
    const USER_INFO* GetSeat(int chair) const;
    USER_INFO* GetSeatMutable(int chair);
    const USER_INFO* GetLookOn(int index) const;
    int GetChairUserID(int n) const;
    int GetUserPortrait(int userId);
    int GetUserChair(int userId);
    std::string GetChairUserName(int n) const;
    std::string GetUserName(int userId);
    std::string GetChairUserFullName(int n) const;
    std::string GetUserFullName(int userId);
    int IsFriend(int userId);
    int IsUnwelcome(int userId);
    int IsKnown(int userId);
    bool IsLookOnUser(int userId);
    bool IsMember(int userId);
    std::string GetLevelName(int levelId) const;
    std::string GetRoomName() const;
    std::string GetLocationText() const;
    std::string GetNotifyHost() const;
    int GetNotifyKey() const { return m_room.notifyKey; }
    int GetRoomType() const { return m_room.roomType; }
    void SetRoomType(int bits) { m_room.roomType = bits; }
    int GetRoomOption() const { return m_room.roomOption; }
    int GetRoomParam() const { return m_room.roomParam; }
    const ROOM_INFO& GetRoomInfo() const { return m_room; }
    const ENTER_TABLE& GetEnterTable() const { return m_table; }
    bool HasGameData() const { return m_hasGameData; }
    void SetHasGameData(bool flag) { m_hasGameData = flag; }
    bool IsSilverRoom() const { return (m_room.roomType & (1 << 2)) != 0; }
    bool IsLeaveForbiddenRoom() const { return (m_room.roomType & (1 << 14)) != 0; }
    bool HasRoomOption1() const { return (m_room.roomOption & (1 << 1)) != 0; }
    bool IsRandomTableRoom() const { return (m_room.roomOption & (1 << 3)) != 0; }
    bool HasRoomOption6() const { return (m_room.roomOption & (1 << 6)) != 0; }
    bool HasRoomOption7() const { return (m_room.roomOption & (1 << 7)) != 0; }
    virtual bool CanUseSafeBox();
    const std::vector<ROOM_ITEM>& GetRoomList() const { return m_roomList; }
    int GetRoomListMode() const { return m_roomListMode; }
    void ResetRoomList(int mode);
    // Adds a looker-on record to the first free slot; false when full.
    bool AddLookOn(const USER_INFO& user);

    void LoadPortrait(int portraitId);
    int GetPortraitIndex(int portraitId) const;
    void LoadTablePortraits();

    static void UserInfoToNet(const USER_INFO& user, NET_USER& net);
    void NetToUserInfo(USER_INFO& user, const NET_USER& net) const;

    // Updates from the server; each checks the body against its length.
    virtual void OnTableAssigned(const uint8_t* body, int32_t length);
    virtual void OnTableChanged(const uint8_t* body, int32_t length);
    virtual void OnSilverTooLittle(const uint8_t* body, int32_t length);
    virtual void OnSilverTooMuch(const uint8_t* body, int32_t length);
    virtual void OnTablePlayers(const uint8_t* body, int32_t length);
    virtual void OnUserNames(const uint8_t* body, int32_t length);
    virtual void OnAllowanceConfig(bool ok, const std::string& text);
    virtual void OnAllowanceResult(bool ok, const std::string& text, int amount);
    virtual void SetUserAmount(const uint8_t* body, int32_t length);
    virtual void SetUserAmount2(const uint8_t* body, int32_t length);
    virtual void AddUserPoints(const uint8_t* body, int32_t length);
    virtual bool OnUserStatus(const uint8_t* body, int32_t length);
    virtual bool OnUserFlag(const uint8_t* body, int32_t length);

    // ---- helpers of the application
    void ShowWaitText(const std::string& text, bool show);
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
    int GetServerMajor() const { return m_serverMajor; }
    int GetServerMinor() const { return m_serverMinor; }
    void SetDroppedWhilePlaying(bool flag) { m_dropped = flag; }
    CGameCommThread* GetCommThread() const { return m_comm.get(); }
    // Every wait text asked for, in order (the log and tests read it).
    const std::vector<std::string>& WaitTextsShown() const { return m_waitTexts; }

    // Portraits: images in index order (32 x 32; the 16 x 16 list shares the index).
    const std::vector<QImage>& GetPortraits32() const { return m_portraits32; }

  protected:
    virtual bool CheckVersionOnConnect(std::string& error);

    std::string m_gameCode;
    int m_defaultPort;
    int m_major, m_minor;
    bool m_smallScreen = false;

    // command line
    std::string m_commandLine;
    int m_gameId = 0;
    std::string m_serverHost;
    int m_roomId = 0;
    HWND m_hallWnd = 0;
    int m_field4 = 0;
    int m_userId = 0;
    int m_tableNo = -1;
    int m_chair = -1;
    int m_lookOn = 0;
    int m_relaunched = 0;
    std::string m_title;
    int m_serverPort;

    // state
    bool m_relaunch = false;
    int m_serverMajor = 0, m_serverMinor = 0;
    bool m_dropped = false;
    bool m_hasGameData = false;
    ROOM_INFO m_room{};
    ENTER_TABLE m_table{};
    std::array<USER_INFO, kMaxChairs> m_seats{};
    std::array<USER_INFO, kMaxLookOns> m_lookOns{};
    std::map<int, std::string> m_levelNames; // GBK
    std::map<int, int> m_portraitIndex;
    std::vector<QImage> m_portraits32, m_portraits16;
    std::vector<ROOM_ITEM> m_roomList;
    int m_roomListMode = 0;

    std::unique_ptr<CLobbyLink> m_link;
    std::unique_ptr<CGameCommThread> m_comm;
    CGameFrameWnd* m_frame = nullptr;

    // sign requests
    struct SignRequest {
        int32_t userId = 0;
        uint32_t token = 0;
        std::string answer; // GBK
        bool signalled = false;
    };
    std::mutex m_signLock;
    std::vector<std::unique_ptr<SignRequest>> m_signRequests;
    SignRequest* m_pendingSign = nullptr;
    uint32_t m_nextToken = 0;

    std::unique_ptr<QWidget> m_waitDialog;
    std::vector<std::string> m_waitTexts;
    std::string m_selfExe;
    class QEventLoop* m_eventLoop = nullptr;
    bool m_quitPending = false;
    int m_quitCode = 0;
};
