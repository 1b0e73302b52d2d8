// Who hears what outside a round: seating, chat and its echo, relays, looker-on asks and grants, leaving.
// Bodies that name a sender carry the sender's own head, whatever the request claimed.
#include <gtest/gtest.h>

#include "tests/tableserver/ServerFixture.h"
#include "tests/common/Bodies.h"

namespace {

using proto::Bytes;
using testbody::GetI32;
using testbody::PutI32;

std::vector<CRobotClient::Push> Heard(CRobotClient& c, int32_t code) {
    c.Pump(120); // long enough for a loopback push, also under the sanitizers
    std::vector<CRobotClient::Push> all = c.TakePushes(), out;
    for (auto& p : all)
        if (p.code == code) out.push_back(p);
    return out;
}

TEST(PushRouting, OutsideARound) {
    TableSettings s = QuickSettings(2, 8);
    s.robotDelayMs = 1000000; // the robots never get ready: no round starts
    CRunningServer server(s);
    CRobotClient c0(server.Client(0, false)), c1(server.Client(1, false));
    std::string error;
    ASSERT_TRUE(c0.Join(&error)) << error;
    ASSERT_TRUE(c1.Join(&error)) << error;
    auto seated = Heard(c0, EV_PLAYER_SEATED);
    ASSERT_EQ(seated.size(), 1u);
    EXPECT_EQ(GetI32(seated[0].data, 0), 101);
    EXPECT_EQ(GetI32(seated[0].data, 16), 1);
    EXPECT_TRUE(Heard(c1, EV_PLAYER_SEATED).empty()) << "the newcomer's own seat is not pushed to it";

    // Chat that claims another sender; the plain kind echoes to the sender too.
    Bytes chat = proto::HeadBody(kTableChatBody, {999, 0, 1, 3});
    std::memcpy(chat.data() + 48, "hello", 5);
    ASSERT_TRUE(c0.Request(REQ_TABLE_CHAT, chat, false, nullptr, nullptr));
    auto toOther = Heard(c1, EV_TABLE_CHAT);
    ASSERT_EQ(toOther.size(), 1u);
    EXPECT_EQ(GetI32(toOther[0].data, 0), 100);
    EXPECT_EQ(GetI32(toOther[0].data, 12), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(toOther[0].data.data() + 48)), "hello");
    EXPECT_TRUE(Heard(c0, EV_TABLE_CHAT).empty());
    ASSERT_TRUE(c0.Request(REQ_TABLE_CHAT2, chat, false, nullptr, nullptr));
    EXPECT_EQ(Heard(c0, EV_TABLE_CHAT).size(), 1u);
    EXPECT_EQ(Heard(c1, EV_TABLE_CHAT).size(), 1u);

    // A relay goes to the others with the sender's head.
    Bytes relay = proto::HeadBody(kRelayInfoBase, {999, 0, 1, 2});
    PutI32(relay, 16, -1);
    PutI32(relay, 24, 19840328);
    ASSERT_TRUE(c1.Request(REQ_RELAY, relay, false, nullptr, nullptr));
    auto relayed = Heard(c0, EV_TABLE_RELAY);
    ASSERT_EQ(relayed.size(), 1u);
    EXPECT_EQ(GetI32(relayed[0].data, 0), 101);
    EXPECT_EQ(GetI32(relayed[0].data, 24), 19840328);
    // Whatever a sender puts behind the relay's data stays with the server.
    relay.resize(4096, 0xAB);
    ASSERT_TRUE(c1.Request(REQ_RELAY, relay, false, nullptr, nullptr));
    relayed = Heard(c0, EV_TABLE_RELAY);
    ASSERT_EQ(relayed.size(), 1u);
    EXPECT_EQ(relayed[0].data.size(), kRelayInfoBase);

    // A looker-on of chair 0 asks to see the cards; chair 0 allows it.
    RobotClientOptions lo = server.Looker(0);
    CRobotClient looker(lo);
    ASSERT_TRUE(looker.Join(&error)) << error;
    ASSERT_TRUE(looker.Request(REQ_LOOK_ASK, looker.HeadBody(kHeadOnlyBody), false, nullptr, nullptr));
    auto asks = Heard(c0, EV_LOOK_ASK);
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(GetI32(asks[0].data, 0), 300);
    Bytes grant = c0.HeadBody(kTwoValueBody);
    PutI32(grant, 16, 300);
    PutI32(grant, 20, 1);
    ASSERT_TRUE(c0.Request(REQ_LOOK_GRANT, grant, false, nullptr, nullptr));
    looker.Pump(120);
    std::vector<CRobotClient::Push> got = looker.TakePushes();
    auto answer = std::find_if(got.begin(), got.end(), [](auto& p) { return p.code == EV_LOOK_ANSWER; });
    ASSERT_NE(answer, got.end());
    EXPECT_EQ(GetI32(answer->data, 16), 300);
    EXPECT_EQ(GetI32(answer->data, 20), 1);
    EXPECT_NE(std::find_if(got.begin(), got.end(), [](auto& p) { return p.code == EV_WATCHED_HAND; }),
              got.end());
    // A looker-on cannot act for the chair it watches.
    int32_t code = 0;
    Bytes bid = looker.HeadBody(kTwoValueBody);
    ASSERT_TRUE(looker.Request(REQ_BID, bid, true, &code, nullptr));
    EXPECT_EQ(code, REPLY_REFUSED);

    // Leaving outside a round empties the chair at once; the others hear of it.
    ASSERT_TRUE(c1.Request(REQ_LEAVE_GAME, c1.HeadBody(96), true, &code, nullptr));
    EXPECT_EQ(code, REPLY_OK);
    auto left = Heard(c0, EV_PLAYER_LEFT);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(GetI32(left[0].data, 0), 101);
    EXPECT_EQ(GetI32(left[0].data, 4), 1);
    EXPECT_EQ(GetI32(left[0].data, 28), 0); // the first table is 0
}

// The player-back and dropped notices are the server's own: relayed by anyone at the table they would show a
// false drop and reset the named chair's clock at every other client. A client relays only its clock probes.
TEST(PushRouting, RelaysCarryOnlyTheClientsOwnSubCodes) {
    TableSettings s = QuickSettings(2, 8);
    s.robotDelayMs = 1000000;
    CRunningServer server(s);
    CRobotClient c0(server.Client(0, false)), c1(server.Client(1, false));
    RobotClientOptions lo = server.Looker(0);
    CRobotClient looker(lo);
    std::string error;
    for (CRobotClient* c : {&c0, &c1, &looker})
        ASSERT_TRUE(c->Join(&error)) << error;
    for (CRobotClient* c : {&c0, &c1, &looker}) {
        c->Pump(120);
        c->TakePushes();
    }
    auto relay = [](const CRobotClient& from, int32_t subCode) {
        const int32_t chair = 0;
        return proto::RelayBody(from.Head(), 0, subCode, true, &chair, 4);
    };
    struct Sender {
        const char* name;
        CRobotClient* client;
    };
    for (Sender from : {Sender{"a seated person", &c1}, Sender{"a looker-on", &looker}}) {
        for (int32_t subCode : {RELAY_PLAYER_OFFLINE, RELAY_PLAYER_BACK}) {
            int32_t code = 0;
            ASSERT_TRUE(from.client->Request(REQ_RELAY, relay(*from.client, subCode), true, &code, nullptr));
            EXPECT_EQ(code, REPLY_REFUSED) << from.name << " relays " << subCode;
            for (CRobotClient* c : {&c0, &c1, &looker})
                EXPECT_TRUE(Heard(*c, EV_TABLE_RELAY).empty()) << from.name << " relays " << subCode;
        }
        // A probe goes on to everyone else.
        for (int32_t subCode : {RELAY_PROBE, RELAY_PROBE_END, RELAY_PROBE_ANSWER}) {
            int32_t code = 0;
            ASSERT_TRUE(from.client->Request(REQ_RELAY, relay(*from.client, subCode), true, &code, nullptr));
            EXPECT_EQ(code, REPLY_OK) << from.name << " relays " << subCode;
            for (CRobotClient* c : {&c0, &c1, &looker}) {
                auto heard = Heard(*c, EV_TABLE_RELAY);
                if (c == from.client) {
                    EXPECT_TRUE(heard.empty()) << "not back to the sender";
                    continue;
                }
                ASSERT_EQ(heard.size(), 1u) << from.name << " relays " << subCode;
                EXPECT_EQ(GetI32(heard[0].data, 24), subCode);
                EXPECT_EQ(GetI32(heard[0].data, 0), from.client->UserId());
            }
        }
    }
}

} // namespace
