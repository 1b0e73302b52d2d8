#pragma once
// The client's whole picture of the table: one table image that the server's
// records fill and the game's event handlers update, typed accessors, phase
// tests and the named changes of phase, the merge of the game-start record,
// the sanitiser run after every wholesale copy of an image from the server, and
// the time-out counter that switches the user into trusteeship. One instance,
// owned by the application. UI thread only.

#include "game/model/TableObject.h"
#include "protocol/Records.h"
#include "rules/TableRecords.h"

#include <array>
#include <cstdint>

// Trusteeship as the state asks for it (the table view implements it).
class ITrusteeship {
  public:
    virtual ~ITrusteeship() = default;
    virtual bool IsTrustee() const = 0;
    virtual void StartTrustee() = 0;
    virtual void StopTrustee() = 0;
};

// Status bits of the image's status word (at byte offset 28).
constexpr int32_t STATUS_PLAYING = 0x1;
constexpr int32_t STATUS_BIDDING = 0x2;
constexpr int32_t STATUS_CALLING = 0x4;
constexpr int32_t STATUS_BURYING = 0x8;
constexpr int32_t STATUS_TRICKS = 0x100;
constexpr int32_t STATUS_TRICKS2 = 0x200;
// The round's phase bits, cleared at each game start and result.
constexpr int32_t STATUS_PHASE_BITS = STATUS_CALLING | STATUS_BURYING | STATUS_TRICKS | STATUS_TRICKS2;

class CGameState : public CTableObject {
  public:
    explicit CGameState(const ITableContext& context);
    ~CGameState() override;

    const ITableContext& Context() const { return m_context; }
    // Who starts trusteeship after the third own time-out; null: nobody.
    void SetTrusteeship(ITrusteeship* trusteeship) { m_trusteeship = trusteeship; }

    // The image itself; the application's GetTableInfo hands out ImageBytes().
    GAME_TABLE_INFO& Info() { return m_info; }
    const GAME_TABLE_INFO& Info() const { return m_info; }
    uint8_t* ImageBytes() { return reinterpret_cast<uint8_t*>(&m_info); }

    int GetRoundNumber() const { return m_info.roundNumber; }
    int GetScoreBase() const { return m_info.scoreBase; }
    int GetBankerChair() const { return m_info.banker; }
    void SetBankerChair(int chair) { m_info.banker = chair; }
    int GetCurrentChair() const { return m_info.currentChair; }
    int GetStatus() const { return m_info.status; }
    int GetDealStartChair() const { return m_info.dealStartChair; }
    int GetTrumpSuit() const { return m_info.trumpSuit; }
    void SetTrumpSuit(int suit) { m_info.trumpSuit = suit; }
    int GetLevelRank() const { return m_info.levelRank; }
    void SetLevelRank(int rank) { m_info.levelRank = rank; }
    int GetAuctionWait() const { return m_info.auctionWait; }
    int GetTurnWait() const { return m_info.turnWait; }
    int GetCallWait() const { return m_info.callWait; }
    int GetBottomWait() const { return m_info.bottomWait; }
    int GetTimeoutSwitch() const { return m_info.trustSwitch; }
    int GetTrickShowTime() const { return m_info.trickShowSecs; }
    int GetTopBid() const { return m_info.topBid; }
    int GetLowestBid() const { return m_info.lowestBid; }
    int GetBid() const { return m_info.winningBid; }
    void SetBid(int bid) { m_info.winningBid = bid; }
    int GetFlag4000Any() const { return m_info.anyFlag4000; }
    int GetCaller() const { return m_info.trumpCaller; }
    void SetCaller(int chair) { m_info.trumpCaller = chair; }
    int GetCallCard() const { return m_info.trumpCallCard; }
    void SetCallCard(int id) { m_info.trumpCallCard = id; }
    int GetCallCount() const { return m_info.trumpCallCount; }
    void SetCallCount(int n) { m_info.trumpCallCount = n; }
    bool IsTrickEmpty() const { return m_info.trickPlayCount == 0; }
    // Copies GetBottomCount ids (clamped to 0..10).
    void SetBottomCards(const int32_t* ids);
    int GetHandSize() const { return m_info.fullHandSize; }
    int GetBottomCount() const { return m_info.bottomSize; }
    // The bottom size clamped to 0..10, for indexing.
    int BottomCountClamped() const;
    // The hand size clamped to 0..48, for indexing.
    int HandSizeClamped() const;

    bool IsIdle() const { return m_info.status == 0; }
    bool IsBiddingPhase() const {
        return (m_info.status & STATUS_BIDDING) && !(m_info.status & STATUS_CALLING);
    }
    bool IsCallingPhase() const {
        return (m_info.status & STATUS_CALLING) && !(m_info.status & STATUS_BURYING);
    }
    bool IsBuryingPhase() const {
        return (m_info.status & STATUS_BURYING) && !(m_info.status & STATUS_TRICKS);
    }

    // The named changes of the round's phase: the bidding ends in the trump
    // call, the bottom goes to the banker (burying), the bottom is buried (tricks).
    void BeginTrumpCall() { m_info.status = (m_info.status & ~STATUS_BIDDING) | STATUS_CALLING; }
    void BeginBurying() { m_info.status = (m_info.status & ~STATUS_CALLING) | STATUS_BURYING; }
    void EndBurying() { m_info.status &= ~STATUS_BURYING; }

    // Merges a game-start record (the status is left alone; see OnGameStart).
    void LoadStartInfo(const START_INFO& start);
    // For the game-start push 211040: LoadStartInfo, then the status becomes a fresh
    // round's (phase bits cleared, playing and bidding set).
    void OnGameStart(const START_INFO& start);
    // For the round-result push 211080: the phase bits and the auction bit are cleared.
    void OnGameResult();
    // Makes a wholesale-replaced image consistent (level rank, call count, bid).
    void FixFlags();
    // Bounds every field of a wholesale-copied image that is used as an index
    // or a count: card ids outside -1..161 and chairs outside -1..3 become -1;
    // the trick's plays are held to 0..4, hand counts and the hand size to
    // 0..48, the bottom size to 0..10, the auction's entries to 0..32, captured
    // cards to 0..36, five-of-hearts counts to 0..32 and the round number to the
    // history's rounds. Run after each copy of an image from the server. Returns
    // the number of fields changed.
    int Sanitise();

    // Set by the game start, cleared by the result.
    bool IsRoundRunning() const { return m_roundRunning; }
    void SetRoundRunning(bool running) { m_roundRunning = running; }

    // The card of (trump suit, level rank); a trump suit of 4 is taken as 3.
    int GetTrumpCard() const;

    void ResetTimeoutCount() { m_timeouts = 0; }
    // One own time-out; from the third of a round on, trusteeship starts.
    void CountTimeout();
    int GetTimeoutCount() const { return m_timeouts; }

    // The exit requests this program sent for a chair, for as long as it runs,
    // whatever tables it sits at: no image from the server touches them (0 for
    // a chair outside the table's eight).
    int ExitRequestCount(int chair) const;
    // One more for the chair; a chair outside the table's eight is not counted.
    void CountExitRequest(int chair);

    // Most pictures of a called card that fit the status box.
    static constexpr int kMaxStatusPictures = 7;

  private:
    const ITableContext& m_context;
    ITrusteeship* m_trusteeship = nullptr;
    GAME_TABLE_INFO m_info{};
    int m_timeouts = 0;
    bool m_roundRunning = true;
    std::array<int, kMaxChairs> m_exitRequests{};
};
