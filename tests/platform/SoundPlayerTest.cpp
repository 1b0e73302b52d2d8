#include "platform/SoundPlayer.h"
#include "platform/UiWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Byte by byte, as Put16: GCC 12 at -O2 takes a range insert into the empty
// vector for an overflow (a false stringop-overflow).
void Tag(std::vector<uint8_t>& b, const char* tag) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(tag[i]));
}

struct WaveSpec {
    int rate = 22050;
    int channels = 1;
    int bits = 16;
    int format = 1;
    int blockAlign = -1; // -1: as the format says
    size_t dataBytes = 0;
    int dataLengthExtra = 0; // the data chunk claims this many more bytes than follow
    bool oddChunkFirst = false;
    bool withFormat = true;
    bool withData = true;
};

std::vector<uint8_t> Wave(const WaveSpec& s) {
    std::vector<uint8_t> b;
    Tag(b, "RIFF");
    Put32(b, 0); // RIFF length: readers need not trust it
    Tag(b, "WAVE");
    if (s.oddChunkFirst) {
        Tag(b, "LIST");
        Put32(b, 3);
        b.insert(b.end(), {'a', 'b', 'c', 0}); // padded to an even length
    }
    if (s.withFormat) {
        Tag(b, "fmt ");
        Put32(b, 16);
        Put16(b, static_cast<uint32_t>(s.format));
        Put16(b, static_cast<uint32_t>(s.channels));
        Put32(b, static_cast<uint32_t>(s.rate));
        Put32(b, static_cast<uint32_t>(s.rate * s.channels * s.bits / 8));
        Put16(b, static_cast<uint32_t>(s.blockAlign >= 0 ? s.blockAlign : s.channels * s.bits / 8));
        Put16(b, static_cast<uint32_t>(s.bits));
    }
    if (s.withData) {
        Tag(b, "data");
        Put32(b, static_cast<uint32_t>(s.dataBytes + static_cast<size_t>(s.dataLengthExtra)));
        for (size_t i = 0; i < s.dataBytes; ++i)
            b.push_back(uint8_t(i * 37));
    }
    return b;
}

// A 22050 Hz mono 16-bit sound of ms milliseconds.
std::vector<uint8_t> WaveOfMs(int ms) {
    WaveSpec s;
    s.dataBytes = static_cast<size_t>(22050) * static_cast<size_t>(ms) / 1000 * 2;
    return Wave(s);
}

TEST(ParseWave, AcceptsPlainPcmAndRefusesTheRest) {
    struct Row {
        const char* name;
        WaveSpec spec;
        bool ok;
        int rate, channels, bits;
        size_t frames;
    };
    const auto spec = [](auto change) {
        WaveSpec s;
        s.dataBytes = 400;
        change(s);
        return s;
    };
    const Row rows[] = {
        {"16-bit mono", spec([](WaveSpec&) {}), true, 22050, 1, 16, 200},
        {"8-bit stereo", spec([](WaveSpec& s) { s.bits = 8, s.channels = 2, s.rate = 8000; }), true, 8000, 2, 8,
         200},
        {"a padded odd chunk before the format", spec([](WaveSpec& s) { s.oddChunkFirst = true; }), true, 22050,
         1, 16, 200},
        {"a cut file keeps what is there", spec([](WaveSpec& s) { s.dataLengthExtra = 1000; }), true, 22050, 1,
         16, 200},
        {"half a frame at the end is left out", spec([](WaveSpec& s) { s.dataBytes = 401; }), true, 22050, 1, 16,
         200},
        {"float samples", spec([](WaveSpec& s) { s.format = 3, s.bits = 32; }), false, 0, 0, 0, 0},
        {"24-bit", spec([](WaveSpec& s) { s.bits = 24; }), false, 0, 0, 0, 0},
        {"no channels", spec([](WaveSpec& s) { s.channels = 0; }), false, 0, 0, 0, 0},
        {"six channels", spec([](WaveSpec& s) { s.channels = 6; }), false, 0, 0, 0, 0},
        {"a rate of 0", spec([](WaveSpec& s) { s.rate = 0; }), false, 0, 0, 0, 0},
        {"a block size that is not the frame's", spec([](WaveSpec& s) { s.blockAlign = 3; }), false, 0, 0, 0, 0},
        {"no format", spec([](WaveSpec& s) { s.withFormat = false; }), false, 0, 0, 0, 0},
        {"no data", spec([](WaveSpec& s) { s.withData = false; }), false, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<uint8_t> bytes = Wave(r.spec);
        SoundClip clip;
        ASSERT_EQ(ParseWave(bytes.data(), bytes.size(), clip), r.ok);
        if (!r.ok) continue;
        EXPECT_EQ(clip.rate, r.rate);
        EXPECT_EQ(clip.channels, r.channels);
        EXPECT_EQ(clip.bitsPerSample, r.bits);
        EXPECT_EQ(clip.FrameCount(), r.frames);
    }
    // Every cut of a good file is either refused or read inside its bytes.
    const std::vector<uint8_t> good = Wave(spec([](WaveSpec& s) { s.oddChunkFirst = true; }));
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        SoundClip clip;
        if (ParseWave(cut.data(), cut.size(), clip)) {
            EXPECT_LE(clip.frames.size(), n);
        }
    }
    SoundClip clip;
    EXPECT_FALSE(ParseWave(nullptr, 0, clip));
}

TEST(ParseWave, LengthIsRoundedUp) {
    SoundClip c;
    c.rate = 22050, c.channels = 1, c.bitsPerSample = 16;
    c.frames.assign(22050 * 2, 0);
    EXPECT_EQ(c.LengthMs(), 1000);
    c.frames.resize(2 * 2205 + 2); // one frame past 100 ms
    EXPECT_EQ(c.LengthMs(), 101);
}

// The player with real files in a temporary folder; a recorder keeps the
// device out of it unless a test takes it away.
class SoundPlayerTest : public testing::Test {
  protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("vusk-sounds-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        Write(1, WaveOfMs(400));
        Write(2, WaveOfMs(400));
        Write(3, WaveOfMs(250));
        Write(4, WaveOfMs(100));
        std::ofstream(folder / "9.wav") << "not a wave at all";
        player.SetFolder(folder.string());
        player.SetRecorder([this](const SoundEvent& e) { events.push_back(e); });
    }
    void TearDown() override {
        player.Stop();
        player.SetRecorder({});
        player.SetFolder("");
        std::filesystem::remove_all(folder);
    }
    void Write(int id, const std::vector<uint8_t>& bytes) {
        std::ofstream out(folder / (std::to_string(id) + ".wav"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Milliseconds a play takes to return.
    long TimedPlay(int id, uint32_t flags, bool* result = nullptr) {
        const auto t0 = Clock::now();
        const bool r = player.Play(id, flags);
        if (result) *result = r;
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
    }

    CSoundPlayer& player = CSoundPlayer::Get();
    std::filesystem::path folder;
    std::vector<SoundEvent> events;
};

constexpr uint32_t kGameAsync = Snd::kAsync | Snd::kNoDefault | Snd::kMemory; // 7
constexpr uint32_t kNoStopAsync = 0x17;

TEST_F(SoundPlayerTest, AnAsynchronousPlayReturnsAtOnceAndReplacesTheSoundThatPlays) {
    EXPECT_LT(TimedPlay(1, kGameAsync), 200);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_TRUE(player.Play(2, kGameAsync));
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(events, (std::vector<SoundEvent>{{SoundEvent::kPlayed, 1, kGameAsync, 400},
                                               {SoundEvent::kPlayed, 2, kGameAsync, 400}}));
    // The voice ends with its length.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(player.IsPlaying());
}

TEST_F(SoundPlayerTest, ASynchronousPlayReturnsAtOnceAndLaterPlaysWaitForItsEnd) {
    player.Play(1, kGameAsync); // a synchronous play cuts what plays, as an asynchronous one does
    bool played = false;
    EXPECT_LT(TimedPlay(3, Snd::kSync | Snd::kNoDefault | Snd::kMemory, &played), 100);
    EXPECT_TRUE(played);
    EXPECT_TRUE(player.IsPlaying());
    // Behind it: a no-stop play waits rather than being dropped, and an
    // asynchronous play waiting last is replaced by the next play.
    EXPECT_TRUE(player.Play(4, kGameAsync));
    EXPECT_TRUE(player.Play(2, kNoStopAsync));
    // The flood's bound: no more than kMaxWaiting wait, however many come.
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(player.Play(4, Snd::kSync | Snd::kMemory));
    EXPECT_EQ(events.size(), 54u);
    EXPECT_EQ(events[1], (SoundEvent{SoundEvent::kPlayed, 3, 6, 250}));
    // 250 ms held, then three of 100 ms at most: heard out within about 600 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(player.IsPlaying());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(player.IsPlaying());
}

TEST_F(SoundPlayerTest, AStopBehindAHeldSoundDropsTheWaitingPlaysAndLetsItEnd) {
    player.Play(3, Snd::kSync | Snd::kMemory);
    player.Play(1, kGameAsync);
    EXPECT_TRUE(player.Play(0, kGameAsync));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(player.IsPlaying()); // the held 250 ms sound
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(player.IsPlaying()); // not the 400 ms one that waited
}

TEST_F(SoundPlayerTest, ANoStopPlayIsDroppedWhileASoundPlaysAndPlaysOnceItEnded) {
    player.Play(4, kGameAsync);
    bool played = true;
    EXPECT_LT(TimedPlay(1, kNoStopAsync, &played), 200);
    EXPECT_FALSE(played);
    // A no-stop synchronous play does not wait either.
    EXPECT_LT(TimedPlay(3, Snd::kNoStop | Snd::kMemory, &played), 200);
    EXPECT_FALSE(played);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(player.Play(1, kNoStopAsync));
    EXPECT_EQ(events, (std::vector<SoundEvent>{{SoundEvent::kPlayed, 4, kGameAsync, 100},
                                               {SoundEvent::kDropped, 1, kNoStopAsync, 0},
                                               {SoundEvent::kDropped, 3, 0x14, 0},
                                               {SoundEvent::kPlayed, 1, kNoStopAsync, 400}}));
}

TEST_F(SoundPlayerTest, APlayOfNoSoundAndStopSoundEndTheSoundThatPlays) {
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        events.clear();
        player.Play(1, kGameAsync);
        ASSERT_TRUE(player.IsPlaying());
        if (way == 0)
            EXPECT_TRUE(player.Play(0, kGameAsync));
        else
            StopSound();
        EXPECT_FALSE(player.IsPlaying());
        // Nothing plays, so a no-stop play is heard at once.
        EXPECT_TRUE(player.Play(2, kNoStopAsync));
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().kind, SoundEvent::kPlayed);
        if (way == 0) {
            EXPECT_EQ(events[1].kind, SoundEvent::kStopped);
        }
    }
}

TEST_F(SoundPlayerTest, AMissingOrBrokenSoundIsSilentAndLeavesTheSoundThatPlays) {
    player.Play(1, kGameAsync);
    for (int id : {77, 9, 77}) {
        SCOPED_TRACE(id);
        bool played = true;
        EXPECT_LT(TimedPlay(id, Snd::kSync | Snd::kMemory, &played), 200);
        EXPECT_FALSE(played);
        EXPECT_TRUE(player.IsPlaying());
    }
    EXPECT_EQ(events.back(), (SoundEvent{SoundEvent::kMissing, 77, 4, 0}));
    // A file that appears in another folder is found there.
    std::filesystem::create_directories(folder / "other");
    std::filesystem::copy_file(folder / "4.wav", folder / "other" / "77.wav");
    player.SetFolder((folder / "other").string());
    EXPECT_TRUE(player.Play(77, kGameAsync));
}

TEST_F(SoundPlayerTest, WithoutASoundDeviceTheRulesStayNothingWaitsAndNothingComplains) {
    // No recorder: the device is asked for, and this one does not exist.
    setenv("VUSK_SOUND_DEVICE", "vusk-no-such-device", 1);
    player.SetRecorder({});
    bool played = false;
    const long ms = TimedPlay(3, Snd::kSync | Snd::kMemory, &played);
    EXPECT_TRUE(played);
    EXPECT_LT(ms, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(player.Play(1, kGameAsync));
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_FALSE(player.Play(2, kNoStopAsync));
    EXPECT_TRUE(player.Play(2, kGameAsync));
    StopSound();
    EXPECT_FALSE(player.IsPlaying());
    unsetenv("VUSK_SOUND_DEVICE");
}

} // namespace
