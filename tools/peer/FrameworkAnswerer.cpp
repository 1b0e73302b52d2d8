/*
 * Answers requests by code from a script and keeps every message it is given. The handler runs on
 * the server's reader threads while a test queries or replaces the script from its own thread, so
 * m_lock guards both the script and the history.
 */
#include "tools/peer/FrameworkAnswerer.h"

#include "protocol/Body.h"
#include "protocol/Records.h"

CFrameworkAnswerer::CFrameworkAnswerer(FrameworkScript script) : m_script(std::move(script)) {}

void CFrameworkAnswerer::SetScript(FrameworkScript script) {
    std::lock_guard<std::mutex> g(m_lock);
    m_script = std::move(script);
}

CPeerServer::Handler CFrameworkAnswerer::Handler() {
    // The lambda holds a bare this, so the answerer must outlive the server that calls it.
    return [this](CPeerConnection&, const PeerMessage& m) { return Answer(m); };
}

std::optional<PeerReply> CFrameworkAnswerer::Answer(const PeerMessage& m) {
    std::lock_guard<std::mutex> g(m_lock);
    // Recorded before any choice of answer, so silent codes are counted and wake WaitFor too.
    m_received.push_back(m);
    m_cv.notify_all();
    // Silence beats a scripted reply, which beats the defaults below.
    if (!m.replyWanted || m_script.silent.count(m.code)) return std::nullopt;
    if (auto it = m_script.replies.find(m.code); it != m_script.replies.end()) return it->second;
    PeerReply r;
    switch (m.code) {
    case REQ_VERSION: {
        VERSION_INFO v{};
        v.major = m_script.major;
        v.minor = m_script.minor;
        r.data = proto::BodyOf(v);
        return r;
    }
    case REQ_ENTER_GAME:
        r.code = m_script.enterCode;
        r.data = m_script.enterData;
        return r;
    default:
        return r; // 10 without data
    }
}

std::vector<PeerMessage> CFrameworkAnswerer::Received() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_received;
}

int CFrameworkAnswerer::Count(int32_t code) {
    std::lock_guard<std::mutex> g(m_lock);
    int n = 0;
    for (const auto& m : m_received)
        n += m.code == code;
    return n;
}

std::optional<PeerMessage> CFrameworkAnswerer::Last(int32_t code) {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto it = m_received.rbegin(); it != m_received.rend(); ++it)
        if (it->code == code) return *it;
    return std::nullopt;
}

bool CFrameworkAnswerer::WaitFor(int32_t code, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> g(m_lock);
    // The whole history is searched, so a message that came before the call ends the wait at once.
    return m_cv.wait_for(g, timeout, [&] {
        for (const auto& m : m_received)
            if (m.code == code) return true;
        return false;
    });
}
