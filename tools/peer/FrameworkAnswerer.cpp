#include "tools/peer/FrameworkAnswerer.h"

void PeerPutI32(PeerBytes& b, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

PeerBytes PeerInts(std::initializer_list<int32_t> v) {
    PeerBytes b;
    for (int32_t x : v)
        PeerPutI32(b, x);
    return b;
}

CFrameworkAnswerer::CFrameworkAnswerer(FrameworkScript script) : m_script(std::move(script)) {}

void CFrameworkAnswerer::SetScript(FrameworkScript script) {
    std::lock_guard<std::mutex> g(m_lock);
    m_script = std::move(script);
}

CPeerServer::Handler CFrameworkAnswerer::Handler() {
    return [this](CPeerConnection&, const PeerMessage& m) { return Answer(m); };
}

std::optional<PeerReply> CFrameworkAnswerer::Answer(const PeerMessage& m) {
    std::lock_guard<std::mutex> g(m_lock);
    m_received.push_back(m);
    m_cv.notify_all();
    if (!m.replyWanted || m_script.silent.count(m.code)) return std::nullopt;
    if (auto it = m_script.replies.find(m.code); it != m_script.replies.end()) return it->second;
    PeerReply r;
    switch (m.code) {
    case 201001:
        PeerPutI32(r.data, m_script.major);
        PeerPutI32(r.data, m_script.minor);
        r.data.resize(28, 0);
        return r;
    case 200110:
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
    return m_cv.wait_for(g, timeout, [&] {
        for (const auto& m : m_received)
            if (m.code == code) return true;
        return false;
    });
}
