/*
 * One thread accepts connections and wraps each in a channel, which hands its packets to OnPacket;
 * that answers details requests, records the packet and asks the script for a reply. m_lock guards
 * the channels, the recorded packets and the script state, and m_cv wakes WaitUntil when a packet
 * is recorded. Packets going out are written to every open channel, not to one client. Close stops
 * the thread before it takes the channels down.
 */
#include "tools/fakelobby/FakeLobby.h"

#include "framework/GameApp.h"
#include "framework/GameMessages.h"
#include "framework/GameRecords.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

CFakeLobby::CFakeLobby(uint32_t handle) : m_handle(handle) {
    m_path = GetLinkEndpointPath(handle);
    if (!m_path.empty()) m_listen = ListenLinkEndpoint(m_path);
    // Started last, since the thread reads m_listen without the lock. With an empty path m_listen
    // stays -1 and the loop ends at once.
    m_accept = std::thread([this] { AcceptLoop(); });
}

CFakeLobby::~CFakeLobby() {
    Close();
}

void CFakeLobby::SetAnswer(SendAnswer answer) {
    std::lock_guard<std::mutex> g(m_lock);
    m_answer = std::move(answer);
}

void CFakeLobby::SetTableRecords(std::vector<USER_INFO> records) {
    std::lock_guard<std::mutex> g(m_lock);
    m_records = std::move(records);
}

void CFakeLobby::SetRecordFallback(RecordFallback fallback) {
    std::lock_guard<std::mutex> g(m_lock);
    m_fallback = std::move(fallback);
}

void CFakeLobby::AcceptLoop() {
    while (!m_stop.load() && m_listen >= 0) {
        pollfd fd{m_listen, POLLIN, 0};
        // The 50 ms limit bounds how long Close waits for the join: m_stop is looked at only
        // between polls.
        if (poll(&fd, 1, 50) != 1) continue;
        const int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        // The lobby too talks only to its own user's programs.
        if (!PeerIsSameUser(c)) {
            close(c);
            continue;
        }
        std::lock_guard<std::mutex> g(m_lock);
        m_peerChecked = true;
        ++m_connections;
        m_channels.push_back(std::make_unique<CLinkChannel>(
            c, [this](LinkPacket&& p) { OnPacket(std::move(p)); }, [this] { m_cv.notify_all(); }));
        m_cv.notify_all();
    }
}

void CFakeLobby::Reply(uint32_t seq, int32_t result) {
    LinkPacket r;
    r.type = LINK_REPLY;
    r.seq = seq;
    r.lParam = result;
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& ch : m_channels)
        if (ch->IsOpen()) ch->Write(r);
}

void CFakeLobby::OnPacket(LinkPacket&& p) {
    // A details request is answered before the post is recorded: whoever
    // waits for the post finds the answer already sent.
    if (p.type == LINK_POST && p.msg == WM_HALL_SHOWUSER) {
        std::optional<USER_INFO> shown;
        RecordFallback fallback;
        {
            std::lock_guard<std::mutex> g(m_lock);
            for (const USER_INFO& u : m_records)
                if (u.userId != 0 && u.userId == p.lParam) {
                    shown = u;
                    break;
                }
            // Copied out to be called without m_lock, which is not recursive: a fallback that
            // calls back into the lobby would otherwise deadlock. The script is copied below for
            // the same reason.
            fallback = m_fallback;
        }
        if (!shown && fallback) shown = fallback(p.lParam);
        if (shown) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&*shown);
            SendRecord(p.wParam, COPYDATA_SHOW_PLAYER, std::vector<uint8_t>(bytes, bytes + sizeof *shown));
        }
    }
    SendAnswer answer;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Set in the same locked step as the recording, so a waiter that sees WM_HALL_GAMEWND
        // among the packets also finds the frame handle.
        if (p.msg == WM_HALL_GAMEWND) m_frame = p.wParam;
        m_received.push_back(p);
        answer = m_answer;
        m_cv.notify_all();
    }
    if (p.type == LINK_REPLY) return;
    // Without a script each send is answered 1; a script's nullopt leaves it unanswered, and its
    // result for a post is dropped.
    std::optional<int32_t> result = 1;
    if (answer) result = answer(*this, p);
    if (p.type == LINK_SEND && result) Reply(p.seq, *result);
}

uint32_t CFakeLobby::SendRecord(uint32_t target, uint32_t kind, const std::vector<uint8_t>& payload,
                                bool encipher) {
    LinkPacket p;
    p.type = LINK_SEND;
    p.seq = ++m_seq;
    p.target = target;
    p.msg = WM_COPYDATA;
    p.wParam = m_handle;
    p.dwData = kind;
    p.data = encipher ? Encipher(payload) : payload;
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& ch : m_channels)
        if (ch->IsOpen()) ch->Write(p);
    return p.seq;
}

void CFakeLobby::PostMessageTo(uint32_t target, uint32_t msg, uint32_t wParam, int32_t lParam) {
    LinkPacket p;
    p.type = LINK_POST;
    p.seq = ++m_seq;
    p.target = target;
    p.msg = msg;
    p.wParam = wParam;
    p.lParam = lParam;
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& ch : m_channels)
        if (ch->IsOpen()) ch->Write(p);
}

void CFakeLobby::Close() {
    m_stop = true;
    // Joined before the channels are taken, so none can be added afterwards; they are then closed
    // outside m_lock, which OnPacket may still need.
    if (m_accept.joinable()) m_accept.join();
    std::vector<std::unique_ptr<CLinkChannel>> channels;
    {
        std::lock_guard<std::mutex> g(m_lock);
        channels.swap(m_channels);
    }
    for (auto& ch : channels)
        ch->Close();
    if (m_listen >= 0) close(m_listen);
    m_listen = -1;
    if (!m_path.empty()) unlink(m_path.c_str());
}

std::vector<LinkPacket> CFakeLobby::Received() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_received;
}

// pred runs with m_lock held, so it must look at its argument only: calling Received or Connected
// from it would deadlock. On timeout the result is pred's last value.
bool CFakeLobby::WaitUntil(const std::function<bool(const std::vector<LinkPacket>&)>& pred,
                           std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> g(m_lock);
    return m_cv.wait_for(g, timeout, [&] { return pred(m_received); });
}

bool CFakeLobby::Connected() {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& ch : m_channels)
        if (ch->IsOpen()) return true;
    return false;
}

bool CFakeLobby::PeerChecked() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_peerChecked;
}

// Counts accepted clients and never goes down, which lets a caller tell a client that left from
// one that has not come yet.
int CFakeLobby::Connections() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_connections;
}

uint32_t CFakeLobby::FrameHandle() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_frame;
}

std::vector<uint8_t> CFakeLobby::Encipher(const std::vector<uint8_t>& plain) {
    std::vector<uint8_t> out;
    CGameApp::EncipherCopyData(static_cast<uint32_t>(plain.size()), plain.data(), out);
    return out;
}

std::vector<uint8_t> CFakeLobby::Decipher(const std::vector<uint8_t>& sealed) {
    std::vector<uint8_t> out;
    CGameApp::DecipherCopyData(static_cast<uint32_t>(sealed.size()), out, sealed.data());
    return out;
}
