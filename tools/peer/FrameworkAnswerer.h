#pragma once
// Scripted answers to the client shell's requests, on the scripted server's
// handler hook: the version check, the enter request, the quit check, the
// leave request and whatever a test adds by code. Every message is recorded.

#include "protocol/FrameworkCodes.h"
#include "tools/peer/PeerServer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

struct FrameworkScript {
    int32_t major = 4, minor = 2;      // server version of REQ_VERSION
    int32_t enterCode = REPLY_ENTERED; // reply to REQ_ENTER_GAME
    PeerBytes enterData;
    std::map<int32_t, PeerReply> replies; // by request code, in place of the defaults
    std::set<int32_t> silent;             // never answered (the client times out)
};

class CFrameworkAnswerer {
  public:
    explicit CFrameworkAnswerer(FrameworkScript script = {});
    CPeerServer::Handler Handler();

    std::vector<PeerMessage> Received();
    int Count(int32_t code);
    // Waits until a message with this code has come.
    bool WaitFor(int32_t code, std::chrono::milliseconds timeout);
    std::optional<PeerMessage> Last(int32_t code);
    void SetScript(FrameworkScript script);

  private:
    std::optional<PeerReply> Answer(const PeerMessage& m);
    std::mutex m_lock;
    std::condition_variable m_cv;
    FrameworkScript m_script;
    std::vector<PeerMessage> m_received;
};

