#pragma once
// The game's client in the test process: the game's application with its main
// frame (table view, player list, chat), a temporary world for its folders,
// message boxes answered at once, and builders of the server's records.

#include "../framework/TestWorld.h"

#include "game/app/MainFrame.h"
#include "game/app/VuSkApp.h"
#include "game/anim/Timing.h"
#include "game/dialogs/CallTrumpDlg.h"
#include "game/dialogs/ExitRequestDlg.h"
#include "game/model/CardSet.h"
#include "game/model/GameState.h"
#include "game/net/Connection.h"
#include "game/net/NotifyHandler.h"
#include "game/paint/StatusPainter.h"
#include "game/table/TableView.h"
#include "platform/SoundPlayer.h"
#include "rules/CardRule.h"
#include "rules/TableRecords.h"
#include "tests/common/Bodies.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using proto::Bytes;
using testbody::GetI32;
using testbody::PutI32;

template <typename T> Bytes BytesOf(const T& record) {
    return proto::BodyOf(record);
}

// The hall's command line for a client at chair `chair` of table `table`, its
// game server on this machine's port `port`.
inline std::string LaunchLine(int room, uint32_t hall, int user, int table, int chair, int port) {
    return "\"1|127.0.0.1|" + std::to_string(room) + "|" + std::to_string(hall) + "|9|" + std::to_string(user) +
           "|" + std::to_string(table) + "|" + std::to_string(chair) + "|0|0|vusk|" + std::to_string(port) + "\"";
}

// Runs the client's message loop until pred holds, checked every pollMs, or
// timeoutMs have gone; says whether pred holds.
inline bool RunAppUntil(CVuSkApp& app, const std::function<bool()>& pred, int timeoutMs, int pollMs) {
    QTimer poll;
    QElapsedTimer t;
    t.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (pred() || t.elapsed() > timeoutMs) app.PostQuitMessage(0);
    });
    poll.start(pollMs);
    app.RunMessageLoop();
    return pred();
}

// A start record: chair `first` bids first, every wait `wait` seconds, my hand
// the first 38 ids of suit order from `handFrom`, the bottom the 10 ids after.
inline START_INFO MakeStart(int first, int wait, int handFrom = 0) {
    START_INFO s{};
    s.roundNumber = 1;
    s.banker = first;
    s.currentChair = first;
    s.dealStartChair = first;
    s.trumpSuit = 3;
    s.levelRank = 1;
    s.auctionWait = wait;
    s.turnWait = wait;
    s.callWait = wait;
    s.bottomWait = wait;
    s.trustSwitch = 4;
    s.trickShowSecs = 2;
    s.topBid = 300;
    s.lowestBid = 80;
    for (int i = 0; i < 48; ++i)
        s.hand[i] = i < 38 ? handFrom + i : -1;
    s.fullHandSize = 48;
    s.bottomSize = 10;
    for (int i = 0; i < 10; ++i)
        s.bottom[i] = handFrom + 38 + i;
    return s;
}

inline Bytes BiddingDone(int banker, int bid, int bottomFrom) {
    Bytes b(48, 0);
    PutI32(b, 0, banker);
    PutI32(b, 4, bid);
    for (int i = 0; i < 10; ++i)
        PutI32(b, 8 + 4 * static_cast<size_t>(i), bottomFrom + i);
    return b;
}

inline Bytes BottomCards(int caller, int card, int suit, int bottomFrom) {
    Bytes b(64, 0);
    PutI32(b, 4, caller);
    PutI32(b, 8, card);
    PutI32(b, 12, suit);
    PutI32(b, 20, 1);
    for (int i = 0; i < 10; ++i)
        PutI32(b, 24 + 4 * static_cast<size_t>(i), bottomFrom < 0 ? -1 : bottomFrom + i);
    return b;
}

inline Bytes PlayPush(int chair, int next, int position, const std::vector<int>& ids, int left,
                      int over = 0) {
    PLAY_INFO p{};
    p.chair = chair;
    p.nextChair = next;
    p.trickOver = over;
    p.cardsLeft = left;
    p.position = position;
    p.count = static_cast<int32_t>(ids.size());
    for (size_t i = 0; i < 64; ++i)
        p.ids[i] = i < ids.size() ? ids[i] : -1;
    return BytesOf(p);
}

// The game's application and frame without a server: requests fail at once
// (not connected), every box is answered with OK.
class GameClientTest : public testing::Test {
  public:
    void SetUp() override {
        SetPauseFactor(0); // every step of the table, no waiting
        // The program folder holds our pictures, as an installed program's does.
        for (const char* folder : {"skins", "icons", "bitmaps", "faces"})
            std::filesystem::create_directory_symlink(std::string(VUSK_SOURCE_DIR) + "/res/" + folder,
                                                      world.program + "/" + folder);
        app = std::make_unique<CVuSkApp>();
        app->Roster().SetPosition(1001, 1, 2, 0);
        frame = std::make_unique<CMainFrame>(*app);
        app->SetMainFrame(frame.get());
        frame->resize(1100, 760);
        view = frame->GetGameTableView();
        CCallTrumpDlg::SetAnswerHook([](CCallTrumpDlg& d) { d.OnOK(); });
    }
    void TearDown() override {
        CCallTrumpDlg::SetAnswerHook(nullptr);
        app->SetMainFrame(nullptr);
        frame.reset();
        app.reset();
        SetPauseFactor(1);
    }
    void Push(int32_t code, const Bytes& body) {
        // Exactly the body's bytes on the heap, so a read past it is caught.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[body.size() + (body.empty() ? 1 : 0)]);
        if (!body.empty()) std::memcpy(copy.get(), body.data(), body.size());
        app->GetNotifyHandler()->OnServerEvent(code, copy.get(), static_cast<int32_t>(body.size()));
    }
    CGameState& State() { return app->State(); }

    TestWorld world;
    std::unique_ptr<CVuSkApp> app;
    std::unique_ptr<CMainFrame> frame;
    CTableView* view = nullptr;
};

// The client with its sounds beside it, as an installed program has them; a
// recorder hears every play (and leaves the sound device alone).
class HearingClientTest : public GameClientTest {
  public:
    void SetUp() override {
        GameClientTest::SetUp();
        std::filesystem::create_directory_symlink(std::string(VUSK_SOURCE_DIR) + "/res/sounds",
                                                  world.program + "/sounds");
        CSoundPlayer::Get().SetRecorder([this](const SoundEvent& e) { events.push_back(e); });
    }
    void TearDown() override {
        StopSound();
        CSoundPlayer::Get().SetRecorder({});
        GameClientTest::TearDown();
    }
    // The ids of the sounds that started, in order.
    std::vector<int> Heard() const {
        std::vector<int> ids;
        for (const SoundEvent& e : events)
            if (e.kind == SoundEvent::kPlayed) ids.push_back(e.id);
        return ids;
    }
    // Nothing heard so far, and no sound playing: a no-stop play is not
    // dropped for the one before.
    void Forget() {
        events.clear();
        StopSound();
    }

    std::vector<SoundEvent> events;
};
