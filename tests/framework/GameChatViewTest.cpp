// The chat pane against the scripted server: what it sends (cut at a whole
// GBK character within 61 bytes, held back by the flood rule), what it
// echoes, and the lines it writes for the events, with bodies good, short
// and hostile.
#include "PaneFixture.h"

#include "framework/GameChatView.h"
#include "framework/GameMessages.h"
#include "framework/GamePlayerView.h"
#include "framework/controls/ChatEdit.h"
#include "framework/controls/FaceWnd.h"
#include "framework/controls/SkinButton.h"

#include <QComboBox>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdint>
#include <utility>

namespace {

// Every test here starts with the user in chair 2, one other seated player and one looker-on
// already in the roster, and with a live connection. Tests therefore call the pane's handlers
// directly, or type and send, and compare the whole output with Out().
class GameChatViewTest : public PaneTest {
  protected:
    void SetUp() override {
        PaneTest::SetUp();
        Enter({{kMe, 2, "我自己"}, {1002, 0, "张三"}}, {{1500, 0, "看客"}});
        Connect();
        chat.resize(300, 200);
        // The pane asks for the time through this function at each use, so a test moves the clock
        // by adding to now, and the flood rule is tested without waiting.
        chat.SetTickSource([this] { return now; });
    }
    // The output's text; a closing line end leaves an empty last line, dropped here.
    std::string Out() const {
        std::string text = chat.Output()->toPlainText().toStdString();
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    void Type(const std::string& text) { chat.SetInputText(text); }
    // The text field starts at byte 48, and a body under 128 bytes gives an empty string instead
    // of a read past its end. 128 - 48 leaves 80 bytes, room for the longest text of 61 and its
    // NUL. Last() returns the newest packet received so far, so a test that sends the same code
    // twice must first wait for the second to arrive.
    std::string SentText(int32_t code) {
        EXPECT_TRUE(answers.WaitFor(code, std::chrono::seconds(5))) << code;
        const auto m = answers.Last(code);
        if (!m || m->data.size() < 128) return {};
        return GbkToUtf8(reinterpret_cast<const char*>(m->data.data() + 48));
    }

    // Declared before chat and so destroyed after it: the tick source refers to this member for as
    // long as the pane lives.
    uint32_t now = 50000;
    CGameChatView chat;
};

TEST_F(GameChatViewTest, TextIsCutAtTheLastWholeCharacterWithin61GbkBytes) {
    const std::string a70(70, 'a');
    std::string han40;
    for (int i = 0; i < 40; ++i)
        han40 += "中";
    // gbkBytes counts the cut text after conversion to GBK. The same character takes three bytes
    // in UTF-8 and two in GBK, so a limit counted on the typed string would cut too early.
    struct Case {
        std::string typed;
        size_t gbkBytes;
    } cases[] = {
        {a70, 61},          // one-byte characters: cut at the limit
        {"a" + han40, 61},  // 1 + 30 x 2 fills it exactly
        {han40, 60},        // the 31st character would end at byte 62
        {"ab" + han40, 60}, // 2 + 29 x 2; half a character is never sent
        {"短句", 4},
    };
    for (const Case& c : cases) {
        const std::string cut = CGameChatView::CutChatText(c.typed);
        EXPECT_EQ(Utf8ToGbk(cut).size(), c.gbkBytes) << c.typed;
        // The length alone would also fit a text taken from the middle or altered on the way
        // through GBK.
        EXPECT_EQ(c.typed.compare(0, cut.size(), cut), 0) << "a prefix of what was typed";
    }
}

TEST_F(GameChatViewTest, EchoedSendGoesOutCutAndIsEchoedInTheChatColour) {
    std::string han40;
    for (int i = 0; i < 40; ++i)
        han40 += "中";
    Type(han40);
    chat.SendInputWithEcho();
    const std::string sent = SentText(201210);
    EXPECT_EQ(Utf8ToGbk(sent).size(), 60u);
    // The echo, the packet and the history entry below hold the same cut text of 30 characters, so
    // the user sees what really went out and not the 40 he typed.
    EXPECT_EQ(Out(), " 我说：" + sent);
    EXPECT_EQ(chat.GetInputText(), "");
    ASSERT_EQ(chat.Input()->count(), 1);
    EXPECT_EQ(chat.Input()->itemText(0).toStdString(), sent);
    // The text itself is drawn in 0x808040 (BGR): r 0x40, g 0x80, b 0x80.
    const QTextBlock block = chat.Output()->document()->firstBlock();
    // The lead-in and the text have different formats and so lie in different fragments. The flag
    // stays false if no fragment holds exactly the sent text, so a lost or merged fragment fails
    // the test too.
    bool coloured = false;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().text().toStdString() == sent)
            coloured = it.fragment().charFormat().foreground().color() == QColor(0x40, 0x80, 0x80);
    EXPECT_TRUE(coloured);
}

TEST_F(GameChatViewTest, EnterSendsWithoutEchoAndTheFloodRuleHoldsTheSecondSend) {
    Type("first");
    chat.SendInput();
    EXPECT_EQ(SentText(201211), "first");
    EXPECT_EQ(Out(), "");

    // 1999 ticks after the first send both ways of sending are held, and at 2000 the next one
    // passes. As that is one tick after the held attempts, it also shows that a held attempt does
    // not start the wait again.
    now += 1999;
    Type("second");
    chat.SendInput();
    chat.SendInputWithEcho();
    EXPECT_EQ(chat.GetInputText(), "second") << "a held send keeps its text";
    now += 1;
    chat.SendInput();
    // Until the second packet arrives, Last() would still give "first", so the count is awaited
    // before the text is read.
    ASSERT_TRUE(PumpUntil([&] { return answers.Count(201211) == 2; }));
    EXPECT_EQ(SentText(201211), "second");
    // The echoing send made at 1999 ticks left no packet either: both ways share one flood rule.
    EXPECT_EQ(answers.Count(201210), 0);

    // The clock is moved well past the flood limit, leaving the empty input as the only reason for
    // the silence.
    now += 5000;
    Type("");
    chat.SendInputWithEcho();
    EXPECT_EQ(Out(), "") << "an empty input sends nothing";
}

TEST_F(GameChatViewTest, ChosenFaceIsSentAndShownInTheUsersOwnLine) {
    chat.SetFaceFolder(VUSK_SOURCE_DIR "/res/faces/");
    // As the picker does: a face sent to the pane's window.
    EXPECT_EQ(SendMessage(chat.Handle(), WM_CHAT_FACE, 12, 0), 12);
    EXPECT_EQ(SentText(201210), "<><z=12>");
    // rfind with position 0 tests the prefix only. The rest of the line is a picture, which plain
    // text cannot show, so the HTML is searched for its name.
    EXPECT_EQ(Out().rfind(" 我说：", 0), 0u);
    EXPECT_NE(chat.Output()->toHtml().indexOf("chatface:12"), -1) << "the picture is in the line";
}

TEST_F(GameChatViewTest, EventLinesNameTheirUsersAndUnknownOnesAreQuiet) {
    // The sender's id is at offset 0 and the text at 48, which matches the offset SentText reads
    // in the outgoing packet.
    auto chatBody = Body({1002}, 128);
    PutText(chatBody, 48, "你好");
    chat.OnTableChat(chatBody.data(), static_cast<int32_t>(chatBody.size()));
    EXPECT_EQ(Out(), " 张三说：你好");
    // 4242 is neither seated nor looking on, so there is no name to put in front of the text and
    // the line is left out.
    PutI32(chatBody, 0, 4242);
    chat.OnTableChat(chatBody.data(), static_cast<int32_t>(chatBody.size()));
    EXPECT_EQ(Out(), " 张三说：你好") << "an unknown sender writes nothing";

    chat.ClearText();
    // The third number lies at offset 8 and is the kind of the message; the text starts at 36.
    auto sys = Body({kMe, 0, 8}, 64);
    PutText(sys, 36, "abc");
    chat.OnSystemChat(sys.data(), static_cast<int32_t>(sys.size()));
    // The caller is at offset 0 and the called user at 16. The temporary body lives until the end
    // of the full expression, so its pointer holds for the whole call, but a handler must not keep
    // it.
    chat.OnCallUser(Body({1002, 0, 0, 0, kMe}).data(), 20);
    EXPECT_EQ(Out(), " 我说：abc 张三呼叫 我自己") << "kind 8 has no line end of its own";

    chat.ClearText();
    // 1500 is a known user, so it is his place among the lookers-on that keeps this line out, not
    // a failed search.
    chat.OnNewClothes(Body({1500}).data(), 4);
    chat.OnNewClothes(Body({kMe}).data(), 4);
    chat.OnMemberChange(Body({1002, 0, 1}).data(), 12);
    EXPECT_EQ(Out(), " 我穿上了一件新服装! \n 张三成为了会员 ") << "a looker-on's clothes are nobody's news";
}

TEST_F(GameChatViewTest, ShortAndUnterminatedBodiesGiveNoLineAndNoOverread) {
    // fullLength is the least size at which the handler has its fixed fields. For handlers with a
    // text at the end, that is where the text starts.
    struct Case {
        const char* what;
        void (CGameChatView::*handler)(const uint8_t*, int32_t);
        int32_t fullLength;
    } cases[] = {
        {"201210", &CGameChatView::OnTableChat, 48},        {"211200", &CGameChatView::OnSystemChat, 36},
        {"201200", &CGameChatView::OnCallUser, 20},         {"211900", &CGameChatView::OnMemberCharm, 68},
        {"211420", &CGameChatView::OnSafeBoxNotice, 28},    {"230000", &CGameChatView::OnRechargeNotice, 44},
        {"230002", &CGameChatView::OnGameResultNotice, 16}, {"60031", &CGameChatView::OnSystemNotice, 16},
        {"214100", &CGameChatView::OnLotteryInfo, 40},      {"214102", &CGameChatView::OnLotteryResult, 48},
        {"214103", &CGameChatView::OnLotteryBroadcast, 52},
    };
    for (const Case& c : cases) {
        // Exactly one byte short, on the heap, so ASan sees any read past it.
        std::vector<uint8_t> shortBody(static_cast<size_t>(c.fullLength - 1), 0x41);
        (chat.*c.handler)(shortBody.data(), c.fullLength - 1);
        EXPECT_EQ(Out(), "") << c.what;
    }
    // Texts with no NUL before the body ends are read to the end and no further.
    std::vector<uint8_t> notice(20, 'x');
    chat.OnSystemNotice(notice.data(), 20);
    EXPECT_EQ(Out(), "【系统】xxxx");
    chat.ClearText();
    auto broadcast = Body({0, 0, 0, 0, 1}, 60);
    // The sender field covers bytes 20 to 51 and the message 52 to 59. With no NUL in between, the
    // sender must stop at its 32 bytes and the message gets the remaining 8.
    std::memset(broadcast.data() + 20, 'n', 40); // the 32-byte sender runs into the message
    chat.OnLotteryBroadcast(broadcast.data(), 60);
    EXPECT_EQ(Out(),
              "【系统】收到广播[抽奖]\n来自:" + std::string(32, 'n') + ", 信息:" + std::string(8, 'n'));
}

TEST_F(GameChatViewTest, RandomTableRoomHidesSeatMovesAndWelcomesWithoutTable) {
    // Bit 3 of the second word makes this a room with random tables, where a line about a seat
    // would give away who sits where.
    app.SetRoomBits(0, 1 << 3);
    const TablePlayer* other = app.FindPlayer(1002);
    ASSERT_NE(other, nullptr);
    chat.OnUserEnterTable(*other);
    chat.OnUserLeaveTable(*other);
    EXPECT_EQ(Out(), "");
    SendMessage(chat.Handle(), WM_GAME_ENTERED, 0, 0);
    // The pane itself is not shown in this test, so isVisible() would be false; isVisibleTo() asks
    // whether the input would appear along with the pane.
    EXPECT_TRUE(chat.Input()->isVisibleTo(&chat));
    EXPECT_EQ(Out(), " 欢迎来到新手房\n 您的位置：大厅 ");

    chat.ClearText();
    // With the bit cleared the same calls name the table, so the silence above came from the room
    // option.
    app.SetRoomBits(0, 0);
    chat.OnUserLeaveTable(*app.FindPlayer(kMe));
    SendMessage(chat.Handle(), WM_GAME_ENTERED, 0, 0);
    EXPECT_EQ(Out(), " 您离开第4桌 \n 欢迎来到新手房\n 您的位置：大厅 第4桌");
}

// The shown number is the table index plus one. 2147483647 + 1 does not fit an int32_t, so the sum
// has to be made in a wider type: the upper end gives 2147483648 and the lower -2147483647.
TEST_F(GameChatViewTest, TableNumbersAtTheEndsOfAnIntAreShownWithoutOverflow) {
    for (const auto& [tableNo, shown] :
         {std::pair{INT32_MAX, "2147483648"}, std::pair{INT32_MIN, "-2147483647"}}) {
        chat.ClearText();
        // A copy, so the extreme number does not enter the roster that later lookups use.
        TablePlayer p = *app.FindPlayer(1002);
        p.tableNo = tableNo;
        chat.OnUserEnterTable(p);
        EXPECT_EQ(Out(), std::string(" 张三进入第") + shown + "桌 ");
    }
}

// A server that floods the chat: the output keeps its newest whole lines
// within its bound, however many come.
TEST_F(GameChatViewTest, AFloodOfLinesKeepsOnlyTheNewestWithinTheBound) {
    // The texts carry their own line end, so every message forms a separate line.
    auto sys = Body({kMe, 0, 2}, 64);
    for (int n = 0; n < 20000; ++n) {
        PutText(sys, 36, "line " + std::to_string(n) + "\r\n");
        chat.OnSystemChat(sys.data(), static_cast<int32_t>(sys.size()));
    }
    QTextDocument* doc = chat.Output()->document();
    // characterCount() includes the document's closing paragraph separator, hence the - 1 in these
    // checks.
    EXPECT_LE(doc->characterCount() - 1, CGameChatView::kMaxOutputChars);
    // A line here has at most 10 characters and its line end, so dropping whole lines from the top
    // leaves fewer than 20 characters unused.
    EXPECT_GT(doc->characterCount() - 1, CGameChatView::kMaxOutputChars - 20)
        << "no more is dropped than a line";
    const std::string text = Out();
    EXPECT_EQ(text.substr(text.size() - 10), "line 19999");
    EXPECT_EQ(text.substr(0, 5), "line ") << "the oldest line left is whole";
    // An undo history would keep the dropped text in memory, and the bound would then limit only
    // what is seen.
    EXPECT_FALSE(doc->isUndoAvailable());

    // Links flood the same way: what the control keeps for them goes with their lines.
    chat.ClearText();
    CChatEdit& out = *chat.Output();
    // The dots make each link 46 to 49 characters long, so that far fewer than 5000 fit, and the
    // number keeps each text unique, as links are looked up by their text.
    const auto linkText = [](int n) { return "link " + std::to_string(n) + std::string(40, '.'); };
    for (int n = 0; n < 5000; ++n)
        chat.AppendRichText("<e=l,l=http://example.com/" + std::to_string(n) + ">" + linkText(n));
    EXPECT_LT(out.LinkSegmentCount(), 5000u / 4);
    // A stored target without a segment would be a leak, one for each link that scrolled out.
    EXPECT_EQ(out.StoredLinkCount(), out.LinkSegmentCount());
    EXPECT_EQ(out.LookupLink(linkText(4999), nullptr), "http://example.com/4999");
    EXPECT_EQ(out.LookupLink(linkText(0), nullptr), "") << "its text is gone";
    chat.ClearText();
    EXPECT_EQ(out.LinkSegmentCount(), 0u);
    EXPECT_EQ(out.StoredLinkCount(), 0u);

    // A single line longer than the bound keeps its end.
    chat.ClearText();
    // There is no line end to cut at, so the cut falls inside the line: of kMaxOutputChars + 103
    // characters the first 103 go.
    chat.AppendText(std::string(CGameChatView::kMaxOutputChars + 100, 'a') + "end");
    EXPECT_EQ(doc->characterCount() - 1, CGameChatView::kMaxOutputChars);
    EXPECT_EQ(Out().substr(Out().size() - 3), "end");
}

TEST_F(GameChatViewTest, LeavingLookerOnIsNamedByTheChatBeforeTheListFreesHisSlot) {
    CGamePlayerView players;
    SendMessage(players.Handle(), WM_GAME_ENTERED, 0, 0);
    ASSERT_GE(players.RowOfUser(1500), 0);
    // A copy, because the list's handler frees the roster slot, and a pointer into it would no
    // longer describe the user who left.
    const TablePlayer leaving = *app.FindPlayer(1500);
    // The dispatch's order for 211020.
    chat.OnLookOnLeave(leaving);
    players.OnLookOnLeave(leaving);
    EXPECT_EQ(Out(), " 看客退出旁观 ");
    EXPECT_EQ(players.RowOfUser(1500), -1);
    EXPECT_EQ(app.FindPlayer(1500), nullptr) << "the slot is free for the next looker-on";
    USER_INFO next = MakeUser(1600, 1, "next", 1);
    EXPECT_TRUE(app.AddLookOn(next));
    // 1500 was the only looker-on and held slot 0, so the next one gets that slot.
    EXPECT_EQ(app.GetLookOnPlayer(0)->userId, 1600);
}

TEST_F(GameChatViewTest, NoticeTextAloneMayCarryLinksAndTheClickReachesTheOpener) {
    std::vector<std::pair<std::string, int>> opened;
    // The opener only records its calls, so each click can be checked by its target and flag.
    chat.SetLinkOpener([&](const std::string& target, int flag) { opened.emplace_back(target, flag); });
    chat.AppendText("<l=http://example.org/a,e=l>chat link<>\r\n");
    EXPECT_EQ(chat.Output()->LookupLink("chat link", nullptr), "") << "table chat cannot make a link";
    chat.AppendRichText("<l=http://example.org/notice,e=lp>notice link<>\r\n");
    // The size cap and the ban on links hold again once the notice is written, so table chat that
    // follows it gains nothing from it.
    EXPECT_EQ(chat.Output()->GetSizeCap(), CGameChatView::kChatSizeCap);
    EXPECT_FALSE(chat.Output()->LinksEnabled());
    chat.OnOpenLink("notice link", 0);
    // No stored link has this text, so the text itself, without its outer blanks, becomes the
    // target, with flag 0.
    chat.OnOpenLink("  www.example.org ", 0);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], std::make_pair(std::string("http://example.org/notice"), 1));
    EXPECT_EQ(opened[1], std::make_pair(std::string("www.example.org"), 0));
}

TEST_F(GameChatViewTest, PaneLaysOutOutputInputAndASquareFaceButton) {
    chat.show();
    ASSERT_TRUE(PumpUntil([&] { return chat.Output()->width() == 300; }));
    // The pane is 300 by 200. The bottom row is 20 high, its last 20 pixels go to the button, and
    // the output gets the remaining 180.
    EXPECT_EQ(chat.Output()->geometry(), QRect(0, 0, 300, 180));
    EXPECT_EQ(chat.Input()->geometry(), QRect(0, 180, 280, 20));
    EXPECT_EQ(chat.FaceButton()->geometry(), QRect(280, 180, 20, 20));
    chat.ShowFaceButton(false);
    // Hiding the button gives its 20 pixels back to the input at once, without another resize.
    EXPECT_EQ(chat.Input()->geometry(), QRect(0, 180, 300, 20));
    EXPECT_EQ(chat.FaceButton()->size(), QSize(0, 0));
    // The text goes as a bare pointer, which is enough because SendMessage returns only after the
    // pane has read it.
    SendMessage(chat.Handle(), WM_CHAT_SETINPUT, 0, reinterpret_cast<LPARAM>("张三,"));
    EXPECT_EQ(chat.GetInputText(), "张三,");
    // A posted line carries its text as an owned payload.
    ASSERT_TRUE(PostMessage(chat.Handle(), WM_CHAT_APPEND, 0, 0, MakeMsgData(std::string(" posted\r\n"))));
    EXPECT_TRUE(PumpUntil([&] { return Out() == " posted"; }));
}

} // namespace
