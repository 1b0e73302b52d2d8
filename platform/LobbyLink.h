#pragma once
// The link to the lobby. The lobby's window handle from the command line names
// a Unix SOCK_SEQPACKET endpoint "<link folder>/hwnd-<handle>"; the link folder
// is $VUSK_LINK_DIR, else $XDG_RUNTIME_DIR/ravozizo/, else /tmp/ravozizo-<uid>/,
// a folder only the user may open. The client keeps one connection, made on
// first use, and accepts the peer only when it runs as the same user. Each
// packet names its target window; sends are answered on the same connection
// with the receiver's result. Of the lobby's packets only WM_COPYDATA records
// reach our windows: our other messages carry pointers.

#include "platform/Message.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

constexpr uint32_t LINK_VERSION = 1;
constexpr uint32_t LINK_POST = 1;
constexpr uint32_t LINK_SEND = 2;
constexpr uint32_t LINK_REPLY = 3;
constexpr size_t LINK_HEADER_SIZE = 36;
constexpr size_t LINK_MAX_PAYLOAD = 64 * 1024;

// All fields little-endian u32 on the wire (lParam and a reply's result i32).
struct LinkPacket {
    uint32_t version = LINK_VERSION;
    uint32_t type = LINK_POST;
    uint32_t seq = 0;
    uint32_t target = 0;
    uint32_t msg = 0;
    uint32_t wParam = 0;
    int32_t lParam = 0; // a reply's LRESULT
    uint32_t dwData = 0;
    std::vector<uint8_t> data; // WM_COPYDATA payload
};

std::vector<uint8_t> EncodeLinkPacket(const LinkPacket& p);
// false for a wrong version or type, a short header, a payload longer than
// LINK_MAX_PAYLOAD or a cbData that differs from the bytes that follow.
bool DecodeLinkPacket(const uint8_t* bytes, size_t length, LinkPacket& out);

// The link folder, created 0700 when missing; empty when it is not a folder of
// ours that others cannot open.
std::string GetLinkFolder();
std::string GetLinkEndpointPath(uint32_t handle);

// true when the connected peer runs as our own user.
bool PeerIsSameUser(int fd);
// A connected, close-on-exec socket to the endpoint, peer checked; -1 on failure
// (errno kept).
int ConnectLinkEndpoint(const std::string& path);
// A listening socket on the endpoint (replacing a stale one); -1 on failure.
int ListenLinkEndpoint(const std::string& path);

// One connected link socket with its reader thread. Used by both sides.
class CLinkChannel {
  public:
    using PacketHandler = std::function<void(LinkPacket&&)>;
    // Takes the descriptor. onPacket and onClosed run on the reader thread.
    CLinkChannel(int fd, PacketHandler onPacket, std::function<void()> onClosed);
    ~CLinkChannel();
    CLinkChannel(const CLinkChannel&) = delete;
    CLinkChannel& operator=(const CLinkChannel&) = delete;

    // Never blocks; false when the packet cannot be written now.
    bool Write(const LinkPacket& p);
    bool IsOpen() const { return m_open.load(); }
    // Shuts the socket down and joins the reader (not from the reader itself).
    void Close();

  private:
    void ReadLoop();
    int m_fd;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_open{true};
    PacketHandler m_onPacket;
    std::function<void()> m_onClosed;
    std::thread m_reader;
};

// The client's end: the lobby window of the command line.
class CLobbyLink {
  public:
    explicit CLobbyLink(HWND hall);
    ~CLobbyLink();

    HWND Hall() const { return m_hall; }
    // IsWindow(hall): connected, or the connection can be made now. Once it has
    // dropped or failed, the lobby counts as gone for the rest of the process.
    bool IsWindow();
    bool IsDead() const { return m_dead.load(); }

    // PostMessage to the lobby window; false when gone, when the values do not
    // fit the 32-bit fields, or when it cannot be written now.
    bool Post(uint32_t msg, WPARAM wParam, LPARAM lParam);
    // SendMessageTimeout: waits for the lobby's result up to timeoutMs on the UI
    // wait, answering the lobby's sends to our windows meanwhile. 0 (result
    // untouched) on a time-out, a gone lobby or values that do not fit.
    LRESULT Send(uint32_t msg, WPARAM wParam, LPARAM lParam, int timeoutMs, LRESULT* result);
    LRESULT SendCopyData(HWND sender, uint32_t kind, const void* data, uint32_t length, int timeoutMs,
                         LRESULT* result);

    // Answers the lobby's sends to windows of the UI thread that wait in the
    // queue. Runs from the UI thread's loop and from a timed send's wait.
    void DrainUiSends();
    void Close();
    // true only while a WM_COPYDATA record from the lobby's connection is being
    // handled on this thread: the one way the lobby's records may arrive.
    static bool DeliveringLobbyRecord();

  private:
    bool EnsureConnected();
    void OnPacket(LinkPacket&& p);
    void OnClosed();
    LRESULT SendPacket(LinkPacket& p, int timeoutMs, LRESULT* result);
    static void Deliver(const MsgHandler& handler, const LinkPacket& p, LRESULT* result);

    const HWND m_hall;
    std::mutex m_lock;
    std::shared_ptr<CLinkChannel> m_channel;
    std::atomic<bool> m_dead{false};
    std::atomic<uint32_t> m_seq{0};
    std::deque<LinkPacket> m_uiSends;
};
