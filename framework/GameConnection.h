#pragma once
// The shell's connection to the game server: the proxy settings of the lobby's
// ini, the packet cipher, connecting (directly or through the proxy) with the
// greeting, one synchronous request call that turns every outcome into a reply
// code and a text, the per-request time-outs and round-trip statistics, and one
// operation per framework request.

#include "platform/Message.h"
#include "protocol/FrameworkCodes.h"
#include "support/ProxyConnectSocket.h"
#include "support/QelSocket.h"

#include <cstdint>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CGameApp;

// What WM_QEL_SOCKET carries from the connection through the communication
// thread to the frame (a CMsgData payload; read it with MsgPayload<SocketPayload>()).
using SocketPayload = std::unique_ptr<QelSocketMessage>;

// A connected socket to host:port through a proxy, or -1. Without one set, the
// connection's own proxy connector does it; tests may replace it.
using ProxyConnector =
    std::function<int(const std::string& host, int port, int proxyType, const std::string& proxyHost,
                      int proxyPort, const std::string& user, const std::string& password, int timeoutSec)>;

class CGameConnection : public CQelSocket {
  public:
    CGameConnection();
    ~CGameConnection() override;

    virtual void SetPacketCipher();
    virtual void Disconnect();
    using CQelSocket::Connect; // the transport's own form stays callable
    virtual bool Connect(const std::string& serverName, const std::string& host, int port, int& proxyFailed);
    virtual std::string GetProxyHost() const { return m_proxyHost; }
    // Pushes and notices go to this window (the communication thread's port).
    virtual void SetNotifyThread(HWND target) { m_notifyTarget = target; }
    virtual void LoadProxySettings(const std::string& iniPath);
    // length: body in, reply length out. replyData: the reply's data (the caller
    // owns it; empty without a reply). Sent on the calling thread; on the UI
    // thread the reply is awaited in the one wait primitive (no thread of its
    // own), so pushes and timers are handled after it returns, in their order.
    // Without wantReply it returns once the bytes are sent.
    virtual bool Request(std::string& text, int32_t code, int32_t& length, const void* data,
                         int32_t& replyCode, std::vector<uint8_t>& replyData, bool wantReply);
    virtual int GetRequestTimeout(int32_t code);
    virtual void GetErrorText(std::string& text, int32_t code);
    virtual CGameApp* GetApp();

    // Framework requests.
    virtual bool IsGameInProgress();
    virtual bool RequestTableData();
    virtual bool CheckVersion(std::string& text, int& serverMajor, int& serverMinor);
    virtual bool EnterGame(std::string& text);
    virtual bool TakeSilverReward(std::string& text, int amount);
    virtual bool RequestReady(std::string& text);
    virtual bool SendUserQuit(int userId, int chair);
    virtual bool LeaveGame(std::string& text, int userId, int chair);
    virtual bool SendTableChat(const std::string& chatText);
    virtual bool SendTableChat2(const std::string& chatText);
    virtual bool CallUser(int userId);
    virtual bool Request201180(int value);
    virtual bool ReportNetStats();
    virtual bool Request214102();
    virtual bool Request214104();
    virtual bool FillEnterUser(struct ENTER_GAME_USER& block);
    virtual bool FillEnterSeat(struct NET_USER& seat);
    virtual void StoreTableData(const uint8_t* data, int32_t length);
    virtual bool StartGame(std::string& text);
    virtual bool ChangeTable(std::string& text);
    virtual bool RequestSeat(std::string& text);
    virtual bool OpenSafeBox(std::string& text, uint8_t* out32);
    virtual bool MoveSilverToSafeBox(std::string& text, int& amount, int32_t& replyCode);
    virtual bool MoveSilverToGame(std::string& text, int amount, int answer);
    virtual bool GetSafeBoxChallenge(std::string& text, uint8_t* out24, int32_t& replyCode);
    virtual void GetLobbyErrorText(std::string& text, int32_t code);
    virtual void GetAccountErrorText(std::string& text, int32_t code);
    virtual bool GetAllowanceConfig(std::string& text, int value, uint8_t* out124);
    virtual bool TakeAllowance(std::string& text, int value, int flag, int& result);
    virtual bool TakeAllowance2(std::string& text, int value, int flag, int& result);

    // Round-trip statistics of waited requests that succeeded.
    int StatsTotalMs() const { return m_totalMs; }
    unsigned StatsCount() const { return m_count; }
    unsigned StatsMaxMs() const { return m_maxMs; }
    void AddStatsForTest(int ms);

    int ServerPort() const { return m_serverPort; }
    const std::string& ServerHost() const { return m_serverHost; }
    bool NeedProxy() const { return m_needProxy != 0; }
    int ProxyPort() const { return m_proxyPort; }
    int ProxyType() const { return m_proxyType; }
    const std::string& ProxyUser() const { return m_proxyUser; }

    static void SetProxyConnector(ProxyConnector connector);

  protected:
    // On the UI thread the wait is the one wait primitive over the reply slot;
    // elsewhere the transport's blocking wait.
    int WaitReply(CReplySlot& slot, int32_t id, std::chrono::steady_clock::time_point deadline,
                  MSG_RECORD& out) override;
    // Not on the UI thread, whose replies come through the worker.
    bool ReadsOwnReply() const override;

  private:
    // Builds a body of size bytes starting with REQUEST_HEAD.
    std::vector<uint8_t> HeadBody(size_t size);
    bool StartOrSeatReply(std::string& text, int32_t code);
    bool SendNoWait(int32_t code, const std::vector<uint8_t>& body, std::string* text = nullptr);

    int m_serverPort = 0;
    std::string m_serverName;
    std::string m_serverHost;
    int m_needProxy = 0;
    int m_proxyPort = 0;
    int m_proxyType = 0;
    std::string m_proxyHost;
    std::string m_proxyUser;
    std::string m_proxyPassword; // never logged
    HWND m_notifyTarget = 0;
    CProxyConnectSocket m_proxy;
    int m_totalMs = 0;
    unsigned m_count = 0;
    unsigned m_maxMs = 0;
};

// The texts of the reply codes (UTF-8), exposed for tests.
const char* GameErrorText(int32_t code);
