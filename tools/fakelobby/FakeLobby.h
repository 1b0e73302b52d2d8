#pragma once
// The lobby's side of the link: listens on the endpoint of its window handle,
// accepts the client (same user only), answers its sends through a script,
// records every packet, and sends the client its records. A client's post of
// WM_HALL_SHOWUSER (0x9108: wParam its window, lParam a user id) is answered
// as the lobby answers it: the player's record (kind 7) to that window, from
// the table's records the lobby was given, else from its fallback; a user
// neither knows gets none.

#include "platform/LobbyLink.h"
#include "protocol/Records.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CFakeLobby {
  public:
    // Sees every send and post from the client; for a send, nullopt withholds
    // the reply.
    using SendAnswer = std::function<std::optional<int32_t>(CFakeLobby&, const LinkPacket&)>;

    explicit CFakeLobby(uint32_t handle);
    ~CFakeLobby();

    bool Listening() const { return m_listen >= 0; }
    uint32_t Handle() const { return m_handle; }
    void SetAnswer(SendAnswer answer);
    // The players and lookers-on of the table, as the enter data gave them.
    void SetTableRecords(std::vector<USER_INFO> records);
    // The record of a user the table records do not hold, or nullopt (no answer).
    using RecordFallback = std::function<std::optional<USER_INFO>(int32_t userId)>;
    void SetRecordFallback(RecordFallback fallback);

    // A WM_COPYDATA send to one of the client's windows; the payload is
    // enciphered with the lobby key when encipher is set. Returns the seq.
    uint32_t SendRecord(uint32_t target, uint32_t kind, const std::vector<uint8_t>& payload,
                        bool encipher = true);
    void PostMessageTo(uint32_t target, uint32_t msg, uint32_t wParam, int32_t lParam);
    // Closes the connection and removes the endpoint: the lobby goes away.
    void Close();

    std::vector<LinkPacket> Received();
    // Waits until pred holds on the received packets.
    bool WaitUntil(const std::function<bool(const std::vector<LinkPacket>&)>& pred,
                   std::chrono::milliseconds timeout);
    bool Connected();
    bool PeerChecked();
    int Connections();
    // The frame handle from the client's 0x9105 (0 before).
    uint32_t FrameHandle();

    static std::vector<uint8_t> Encipher(const std::vector<uint8_t>& plain);
    static std::vector<uint8_t> Decipher(const std::vector<uint8_t>& sealed);

  private:
    void AcceptLoop();
    void OnPacket(LinkPacket&& p);
    void Reply(uint32_t seq, int32_t result);

    uint32_t m_handle;
    std::string m_path;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_accept;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<std::unique_ptr<CLinkChannel>> m_channels;
    std::vector<LinkPacket> m_received;
    SendAnswer m_answer;
    std::vector<USER_INFO> m_records;
    RecordFallback m_fallback;
    bool m_peerChecked = false;
    int m_connections = 0;
    uint32_t m_frame = 0;
    std::atomic<uint32_t> m_seq{1000};
};
