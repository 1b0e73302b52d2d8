// The game's sounds: a file for every id the program plays, short ones where
// the table waits for them, and the Silence setting muting every play of the
// program, the game's and the shell's own.

#include "GameFixture.h"

#include "framework/GameHelpers.h"
#include "framework/controls/SkinButton.h"
#include "platform/SoundPlayer.h"
#include "protocol/FrameworkCodes.h"
#include "protocol/GameCodes.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>

namespace {

// The ids of the program's sounds.
std::set<int> SoundIds() {
    std::set<int> ids;
    for (int id = 2000; id <= 2019; ++id)
        if (id != 2014) ids.insert(id);
    for (int id = 29000; id <= 29015; ++id)
        ids.insert(id);
    return ids;
}

// The table waits for these (played synchronously for another chair's play,
// a corrected play, the trick points): a trick must not stall on them.
const std::set<int> kWaitedFor = {2001, 2005, 2011, 2016, 2017, 2018, 2019};

bool ReadClip(const std::filesystem::path& path, SoundClip& clip) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseWave(bytes.data(), bytes.size(), clip);
}

TEST(GameSounds, EverySoundIsAShortWaveInTheSourcesAndBesideTheProgram) {
    for (const std::string& folder :
         {std::string(VUSK_SOURCE_DIR) + "/res/sounds/", std::string(VUSK_BINARY_DIR) + "/game/sounds/"}) {
        for (int id : SoundIds()) {
            SCOPED_TRACE(folder + std::to_string(id));
            SoundClip clip;
            ASSERT_TRUE(ReadClip(folder + std::to_string(id) + ".wav", clip));
            EXPECT_GT(clip.LengthMs(), 0);
            EXPECT_LE(clip.LengthMs(), kWaitedFor.count(id) ? 300 : 1000);
        }
    }
}

// Every literal id the game and the shell hand to a play is one of the sounds.
TEST(GameSounds, EveryIdTheSourcesPlayHasASound) {
    const std::regex play(R"((?:[Pp]laySound(?:Res|ResEx)?\(\s*|Sound\s*=\s*)(\d{4,5})\b)");
    const std::set<int> ids = SoundIds();
    int found = 0;
    for (const char* top : {"game", "framework"}) {
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(std::string(VUSK_SOURCE_DIR) + "/" + top)) {
            if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (std::sregex_iterator m(text.begin(), text.end(), play), end; m != end; ++m) {
                ++found;
                EXPECT_TRUE(ids.count(std::stoi((*m)[1]))) << entry.path() << ": " << (*m)[0];
            }
        }
    }
    EXPECT_GT(found, 20); // the scan sees the plays at all
}

using SilenceTest = HearingClientTest;

TEST_F(SilenceTest, SilenceMutesTheGamesAndTheShellsPlays) {
    CSkinButton button;
    button.SetSounds(0, 0, 29010, Snd::kAsync);
    std::vector<uint8_t> called(20, 0);
    PutI32(called, 16, 1001); // the own user is called
    std::vector<uint8_t> trump(24, 0);
    PutI32(trump, 8, 10);
    struct Row {
        const char* name;
        std::function<void()> play;
        int id;
    };
    const Row rows[] = {
        {"the game's sound operation, waited for", [&] { app->PlaySound(2001, 4); }, 2001},
        {"a click of the table", [&] { view->PlaySound(29010, 5); }, 29010},
        {"a push of the game (trump called)", [&] { Push(EV_TRUMP_CALLED, trump); }, 2006},
        {"a push of the shell (I am called)", [&] { Push(EV_USER_CALLED, called); }, 29012},
        {"the shell's helper (a message box's sound)", [] { PlaySoundRes(29014); }, 29014},
        {"a skinned button's click sound", [&] { button.click(); }, 29010},
    };
    for (bool silent : {false, true}) {
        app->SetSilence(silent);
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (silent ? ", silent" : ""));
            Forget(); // a no-stop play must not be dropped for the last row's sound
            r.play();
            if (silent) {
                EXPECT_TRUE(events.empty());
            } else {
                ASSERT_EQ(events.size(), 1u);
                EXPECT_EQ(events[0].kind, SoundEvent::kPlayed);
                EXPECT_EQ(events[0].id, r.id);
            }
        }
        // The game's own sound operation says a play kept quiet on purpose went well.
        if (silent) {
            EXPECT_TRUE(app->PlaySound(2005, 5));
        }
    }
}

} // namespace
