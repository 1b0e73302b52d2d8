#pragma once
// The panes' world: a test application at a table of the enter data, with a
// connection to the scripted server, so that what a pane sends is read off
// the wire.

#include "TestWorld.h"

#include "support/TextCodec.h"
#include "tests/common/Bodies.h"

#include <cstring>

class PaneTest : public testing::Test {
  protected:
    static constexpr int kMe = 1001;

    void SetUp() override {
        server.SetHandler(answers.Handler());
        ASSERT_TRUE(server.Start());
    }
    // Seats (user id, chair, UTF-8 name) and lookers-on (user id, watched chair,
    // name); the user is kMe at table 3.
    struct Who {
        int id, chair;
        std::string name;
    };
    void Enter(const std::vector<Who>& seats, const std::vector<Who>& lookOns = {}, int roomOption = 0,
               int roomType = 0, bool meLookOn = false) {
        EnterFixture f;
        f.table.tableNo = 3;
        f.room.roomOption = roomOption;
        f.room.roomType = roomType;
        std::strncpy(f.room.roomName, Utf8ToGbk("新手房").c_str(), sizeof f.room.roomName - 1);
        std::strncpy(f.room.location, Utf8ToGbk("大厅").c_str(), sizeof f.room.location - 1);
        int myChair = -1;
        for (const Who& w : seats) {
            f.players.push_back(MakeUser(w.id, w.chair, Utf8ToGbk(w.name)));
            f.players.back().tableNo = 3;
            f.players.back().silver = 1000 + w.id;
            f.players.back().points = w.id % 100;
            if (w.id == kMe) myChair = w.chair;
        }
        for (const Who& w : lookOns) {
            f.lookOns.push_back(MakeUser(w.id, w.chair, Utf8ToGbk(w.name), 1));
            if (w.id == kMe) myChair = w.chair;
        }
        app.SetIdentity(kMe, 3, myChair, meLookOn ? 1 : 0);
        const auto enter = BuildEnterInfo(f);
        ASSERT_TRUE(app.SetEnterInfo(enter.data(), enter.size()));
        app.SetRoomBits(roomType, roomOption);
    }
    void Connect() {
        app.connection.SetPacketCipher();
        int proxyFailed = 0;
        ASSERT_TRUE(app.connection.Connect("", "127.0.0.1", server.Port(), proxyFailed));
    }
    // Little-endian ints at 4-byte steps, then room for texts.
    static std::vector<uint8_t> Body(std::initializer_list<int32_t> ints, size_t size = 0) {
        return proto::IntsBody(ints, size);
    }
    static void PutI32(std::vector<uint8_t>& b, size_t off, int32_t v) { testbody::PutI32(b, off, v); }
    static void PutText(std::vector<uint8_t>& b, size_t off, const std::string& utf8) {
        testbody::PutGbkBytes(b, off, utf8);
    }

    TestWorld world;
    FrameworkScript script;
    CFrameworkAnswerer answers;
    CPeerServer server{GetGameSettings().packetKey.data(), 128};
    TestApp app;
};
