// The fake lobby itself: its enter data at the record offsets, its cipher
// against the client's, and its end of the link.
#include "framework/GameApp.h"
#include "framework/GameMessages.h"
#include "framework/GameSettings.h"
#include "platform/LobbyLink.h"
#include "platform/UiWait.h"
#include "tools/fakelobby/EnterInfo.h"
#include "tests/common/Bodies.h"
#include "tools/fakelobby/FakeLobby.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

int32_t At(const std::vector<uint8_t>& b, size_t off) {
    return testbody::GetI32(b, off);
}

TEST(EnterInfo, RecordsSitAtTheirOffsets) {
    EnterFixture f;
    f.room.notifyPeriod = 60;
    f.table.tableNo = 4;
    f.players = {MakeUser(11, 0, "a"), MakeUser(12, 1, "b")};
    f.lookOns = {MakeUser(13, 0, "c", 1)};
    f.levelNames = "x|y";
    f.rooms = {ROOM_ITEM{5, 1, 2, 3, 4, {}}};
    f.roomListMode = 1;
    const auto b = BuildEnterInfo(f);
    ASSERT_EQ(b.size(), 620u + 3 * 320 + 360 + 128 + 64);
    EXPECT_EQ(At(b, 280), 60);
    EXPECT_EQ(At(b, 320), 1);      // level-list flag
    EXPECT_EQ(At(b, 328), 1);      // room-list count
    EXPECT_EQ(At(b, 444), 4);      // table number
    EXPECT_EQ(At(b, 444 + 8), 2);  // players
    EXPECT_EQ(At(b, 444 + 12), 1); // lookers-on
    EXPECT_EQ(At(b, 620), 11);
    EXPECT_EQ(At(b, 620 + 320 + 144), 1); // second player's chair
    EXPECT_EQ(At(b, 620 + 640 + 148), 1); // the looker-on flag
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 620 + 960)), "x|y");
    const size_t head = 620 + 960 + 360;
    EXPECT_EQ(At(b, head + 8), 1);
    EXPECT_EQ(At(b, head + 12), 1);
    EXPECT_EQ(At(b, head + 128), 5);
}

TEST(FakeLobbyCipher, RecordsRoundTripInWholeBlocksUnderTheLobbyKey) {
    std::vector<uint8_t> plain(188);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i);
    const auto sealed = CFakeLobby::Encipher(plain);
    ASSERT_EQ(sealed.size(), 192u);
    EXPECT_NE(std::vector<uint8_t>(sealed.begin(), sealed.begin() + 188), plain);
    auto back = CFakeLobby::Decipher(sealed);
    back.resize(188);
    EXPECT_EQ(back, plain);
    // Exactly 160 bytes in, exactly 160 out, as the room switch needs.
    std::vector<uint8_t> rs(160, 7), out;
    ASSERT_TRUE(CGameApp::EncipherCopyData(160, rs.data(), out));
    EXPECT_EQ(out.size(), 160u);
}

TEST(FakeLobbyLink, AcceptsTheClientRepliesToSendsAndGoesAway) {
    char tmpl[] = "/tmp/vusk-fl-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    setenv("VUSK_LINK_DIR", tmpl, 1);
    {
        CFakeLobby lobby(555);
        ASSERT_TRUE(lobby.Listening());
        lobby.SetAnswer([](CFakeLobby&, const LinkPacket& p) -> std::optional<int32_t> {
            if (p.msg == WM_HALL_GAMEWND) return 42;
            return std::nullopt; // withheld
        });
        CLobbyLink link(555);
        LRESULT r = 0;
        EXPECT_EQ(link.Send(WM_HALL_GAMEWND, 0x1234, 3, 5000, &r), 1);
        EXPECT_EQ(r, 42);
        EXPECT_EQ(lobby.FrameHandle(), 0x1234u);
        EXPECT_TRUE(lobby.PeerChecked());
        EXPECT_EQ(link.Send(0x9999, 0, 0, 200, &r), 0);
        lobby.Close();
        for (int i = 0; i < 250 && link.IsWindow(); ++i)
            UiWait::Sleep(20);
        EXPECT_FALSE(link.IsWindow());
    }
    unsetenv("VUSK_LINK_DIR");
    std::filesystem::remove_all(tmpl);
}

} // namespace
