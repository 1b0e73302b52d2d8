#pragma once
// Our side of the lobby: the command line the lobby started us with, the link
// to its window, the records we send it (announcement, lobby event, room
// switch), sign requests, and starting the program again.
//
// Where we sit (user, table, chair, looking on) and the room's bits live in the
// roster, which table events move; the session reads them from there whenever
// it tells the lobby about us.

#include "framework/TableRoster.h"
#include "platform/Message.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CLobbyLink;

class CLobbySession {
  public:
    CLobbySession(CTableRoster& roster, int defaultPort);
    ~CLobbySession();
    CLobbySession(const CLobbySession&) = delete;
    CLobbySession& operator=(const CLobbySession&) = delete;

    // ---- the command line
    // "game|host|room|hall|f4|user|table|chair|lookOn[|relaunched|title|port|
    // roomType|roomOption|field14]", possibly in quotes. false, with nothing
    // changed, for fewer than nine fields or a chair outside the seats. A
    // parsed line opens the link to the hall window it names.
    bool Parse(const std::string& commandLine);
    void SetCommandLine(const std::string& line) { m_commandLine = line; }
    const std::string& CommandLine() const { return m_commandLine; }
    int GameId() const { return m_gameId; }
    const std::string& ServerHost() const { return m_serverHost; }
    int RoomId() const { return m_roomId; }
    HWND HallWnd() const { return m_hallWnd; }
    bool IsRelaunched() const { return m_relaunched != 0; }
    const std::string& Title() const { return m_title; }
    int ServerPort() const { return m_serverPort; }

    // ---- what the lobby is told about this process
    void SetServerVersion(int major, int minor) {
        m_serverMajor = major;
        m_serverMinor = minor;
    }
    int ServerMajor() const { return m_serverMajor; }
    int ServerMinor() const { return m_serverMinor; }
    void SetDroppedWhilePlaying(bool flag) { m_dropped = flag; }
    void SetRelaunchOnExit(bool flag) { m_relaunch = flag; }
    bool RelaunchOnExit() const { return m_relaunch; }

    // ---- the link
    CLobbyLink* Link() { return m_link.get(); }
    void CloseLink();
    bool IsHallWindow();
    bool PostToHall(uint32_t msg, WPARAM wParam, LPARAM lParam);
    // Names our main window to the lobby (0x9105, 5 s); the lobby's result.
    LRESULT AnnounceWindow(HWND mainWindow);
    // The lobby event (kind 2, or 5 when dropped while playing); nothing while
    // a relaunch is pending.
    void SendLobbyEvent(HWND sender);
    // Asks the lobby to move us to roomId when the list names our room: false
    // when it does not. accepted: the lobby said yes.
    bool SwitchRoom(int roomId, bool& accepted);
    // Records the lobby enciphers: whole 16-byte blocks, out sized to match.
    static bool EncipherCopyData(uint32_t length, const uint8_t* in, std::vector<uint8_t>& out);
    static bool DecipherCopyData(uint32_t length, std::vector<uint8_t>& out, const uint8_t* in);

    // ---- sign requests
    // Asks the lobby to sign for us; its answer goes to replyPort, which hands
    // it to OnSignReply. Waits up to 6 s; UTF-8, empty without an answer.
    std::string RequestSign(HWND replyPort);
    // The answer (any thread); only the pending request's token is taken.
    void OnSignReply(const uint8_t* data, uint32_t length);
    void FreeSignRequests();
    // The address with "uid=..&sign=.." when sign is set and its host is one
    // of the platform's (UrlPolicy.h); any other address as given, and then
    // the lobby is not asked.
    std::string MakeSignedUrl(const std::string& url, int sign, HWND replyPort);

    // ---- starting again
    // The program and the command line that starts it again at this table,
    // as a player and marked relaunched.
    std::vector<std::string> BuildRelaunchArgs() const;
    bool Relaunch();
    bool RelaunchWithArgs(const std::string& args);

  private:
    CTableRoster& m_roster;
    int m_defaultPort;
    std::string m_commandLine;
    int m_gameId = 0;
    std::string m_serverHost;
    int m_roomId = 0;
    HWND m_hallWnd = 0;
    int m_field4 = 0;
    int m_relaunched = 0;
    std::string m_title;
    int m_serverPort;
    int m_serverMajor = 0, m_serverMinor = 0;
    bool m_dropped = false;
    bool m_relaunch = false;
    std::string m_selfExe;
    std::unique_ptr<CLobbyLink> m_link;

    struct SignRequest {
        int32_t userId = 0;
        uint32_t token = 0;
        std::string answer; // GBK until handed out
        bool signalled = false;
    };
    std::mutex m_signLock;
    std::vector<std::unique_ptr<SignRequest>> m_signRequests;
    SignRequest* m_pendingSign = nullptr;
    uint32_t m_nextToken = 0;
};
