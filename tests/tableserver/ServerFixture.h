#pragma once
// A table server on loopback running its loop on a thread of its own, robot clients that join it, and the
// checks of a round as the clients saw it (the self-play harness's invariants, from the outside).

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/tableserver/RobotClient.h"
#include "tools/tableserver/TableServer.h"

// Settings of a quick table: no robot delays, no log, a fixed seed, any free port.
inline TableSettings QuickSettings(int robots, uint64_t seed) {
    TableSettings s;
    s.port = 0;
    s.robots = robots;
    s.robotDelayMs = s.dealDelayMs = s.trickDelayMs = 0;
    s.log = false;
    s.seed = seed;
    return s;
}

class CRunningServer {
  public:
    explicit CRunningServer(const TableSettings& settings) : server_(settings) {
        started_ = server_.Start();
        if (started_) loop_ = std::thread([this] { server_.Run(); });
    }
    ~CRunningServer() {
        if (loop_.joinable()) {
            server_.Stop();
            loop_.join();
        }
    }
    bool Started() const { return started_; }
    CTableServer& Server() { return server_; }
    // Runs fn on the server's loop.
    void Call(const std::function<void()>& fn) { server_.Call(fn); }
    // Asks the loop until pred holds or ms pass.
    bool WaitFor(const std::function<bool(CTableServer&)>& pred, int ms = 20000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            bool ok = false;
            server_.Call([&] { ok = pred(server_); });
            if (ok) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    RobotClientOptions Client(int chair, bool act = true) const {
        RobotClientOptions o;
        o.port = server_.Port();
        o.tableNo = 0;
        o.chair = chair;
        o.userId = 100 + chair;
        o.name = "机器人客户" + std::to_string(chair);
        o.packetKey = DefaultPacketKey();
        o.act = act;
        return o;
    }
    // A looker-on of chair, who does not act, under userId (none of the seated people's ids).
    RobotClientOptions Looker(int chair, int userId = 300) const {
        RobotClientOptions o = Client(chair, false);
        o.userId = userId;
        o.lookOn = true;
        return o;
    }

  private:
    CTableServer server_;
    bool started_ = false;
    std::thread loop_;
};

// The invariants of round index i over what the four clients (by chair) saw; empty when they hold.
inline std::string CheckRound(const std::vector<const CRobotClient*>& clients, size_t i, CVuSkRule& model) {
    auto fail = [&](const std::string& what) { return "round " + std::to_string(i + 1) + ": " + what; };
    const CRobotClient::Round* r[4];
    for (int c = 0; c < 4; ++c) {
        if (clients[static_cast<size_t>(c)]->Rounds().size() <= i) return fail("a client missed the round");
        r[c] = &clients[static_cast<size_t>(c)]->Rounds()[i];
        if (!r[c]->finished) return fail("a client saw no result");
    }
    const int banker = r[0]->banker;
    // Every card once: the four hands and the bottom; then the plays and the buried cards.
    std::multiset<int> dealt(r[0]->bottom.begin(), r[0]->bottom.end());
    for (int c = 0; c < 4; ++c)
        dealt.insert(r[c]->hand.begin(), r[c]->hand.end());
    if (dealt.size() != 162 || std::set<int>(dealt.begin(), dealt.end()).size() != 162)
        return fail("the deal does not hold every card once");
    if (banker < 0 || banker > 3 || r[banker]->buried.size() != r[0]->bottom.size())
        return fail("the banker's client did not see its bury");
    std::multiset<int> seen(r[banker]->buried.begin(), r[banker]->buried.end());
    int playedPoints = 0;
    for (int c = 0; c < 4; ++c) {
        if (r[c]->banker != banker || r[c]->bid != r[0]->bid) return fail("clients disagree on the auction");
        if (r[c]->plays.size() != r[0]->plays.size()) return fail("clients saw different numbers of plays");
        for (size_t p = 0; p < r[0]->plays.size(); ++p)
            if (r[c]->plays[p].chair != r[0]->plays[p].chair || r[c]->plays[p].ids != r[0]->plays[p].ids)
                return fail("clients saw different plays");
    }
    std::multiset<int> byChair[4];
    for (const CRobotClient::Play& p : r[0]->plays) {
        if (p.chair < 0 || p.chair > 3 || p.ids.empty()) return fail("a bad play");
        for (int id : p.ids) {
            seen.insert(id);
            byChair[p.chair].insert(id);
            playedPoints += model.CardPoints(id);
        }
    }
    if (seen.size() != 162 || std::set<int>(seen.begin(), seen.end()).size() != 162)
        return fail("plays and bury do not hold every card once");
    for (int c = 0; c < 4; ++c) {
        std::multiset<int> held(r[c]->hand.begin(), r[c]->hand.end());
        if (c == banker) {
            held.insert(r[0]->bottom.begin(), r[0]->bottom.end());
            for (int id : r[banker]->buried)
                held.erase(held.find(id));
        }
        if (held != byChair[c]) return fail("chair " + std::to_string(c) + " played cards it did not hold");
    }
    if (r[0]->trickWinners.size() * 4 != r[0]->plays.size()) return fail("plays and trick ends disagree");
    int buriedPoints = 0;
    for (int id : r[banker]->buried)
        buriedPoints += model.CardPoints(id);
    if (playedPoints + buriedPoints != 300) return fail("the deck does not hold 300 points");
    int captured = 0;
    for (int c = 0; c < 4; ++c)
        captured += r[0]->captured[c];
    if (captured != playedPoints) return fail("captured points differ from the played point cards");
    // The result, as the scoring rules say.
    const GAME_RESULT& g = r[0]->result;
    bool defendersLast = r[0]->trickWinners.back() != banker;
    int bankerPoints = r[0]->captured[banker] + (defendersLast ? 0 : buriedPoints);
    if (g.trickPoints[banker] != bankerPoints) return fail("the banker's points in the result are wrong");
    int scoreSum = 0;
    for (int c = 0; c < 4; ++c) {
        scoreSum += g.scoreChange[c];
        if (g.chairLevels[c] != 9) return fail("a level moved");
    }
    if (scoreSum != 0) return fail("the scores do not settle to zero");
    bool bankerWon = bankerPoints >= r[0]->bid;
    if (g.endKind != (bankerWon ? END_KIND_BANKER_WON : END_KIND_DEFENDERS_WON))
        return fail("wrong end kind");
    if (g.nextBanker != (bankerWon ? banker : (banker + 3) % 4)) return fail("wrong next banker");
    if (clients[0]->Rounds().size() > i + 1 && clients[0]->Rounds()[i + 1].firstBidder != g.nextBanker)
        return fail("the next round does not start with the banker the result named");
    return {};
}
