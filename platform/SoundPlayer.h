#pragma once
// The program's sound player: the stand-in for sndPlaySound with sounds taken
// by resource id from "<program folder>/sounds/<id>.wav".
//
// One voice. An asynchronous play replaces the sound that plays; a synchronous
// play does the same and then blocks the caller for the sound's length (in the
// one wait primitive, so the wait dialog keeps painting); a no-stop play is
// dropped while a sound plays; a play of no sound (id 0 or below) stops the
// current one. "Plays" is the player's own clock, taken from the file's
// header, not the device's: without a sound device the rules and the waits
// are the same, only nothing is heard, and nothing ever shows an error.
//
// UI thread only; the device is fed by a worker thread of the player.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The flags of the Windows call, with their values there.
namespace Snd {
constexpr uint32_t kSync = 0x0000;
constexpr uint32_t kAsync = 0x0001;
// Without it a missing sound plays the system's default; we have none, so a
// missing sound is silent either way.
constexpr uint32_t kNoDefault = 0x0002;
// The sound is a resource in memory; ours are always taken by id.
constexpr uint32_t kMemory = 0x0004;
constexpr uint32_t kNoStop = 0x0010;
} // namespace Snd

// The PCM samples of a WAVE file.
struct SoundClip {
    int rate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    std::vector<uint8_t> frames;

    size_t FrameCount() const;
    int LengthMs() const; // rounded up
};

// Uncompressed PCM (format 1) of 8 or 16 bits, 1 or 2 channels, 8000 to
// 96000 Hz; false for anything else, a short or a cut file. A data chunk
// longer than the file is cut to what is there.
bool ParseWave(const uint8_t* data, size_t size, SoundClip& out);

// What the player did with one play; a test's recorder gets one per call.
struct SoundEvent {
    enum Kind {
        kPlayed,  // started (told before a synchronous play waits)
        kDropped, // a no-stop play while a sound plays
        kMissing, // no sound file of that id, or not one we can play
        kStopped, // a play of no sound
    };
    Kind kind;
    int id;
    uint32_t flags;
    int lengthMs; // the sound's length for kPlayed, else 0
    bool operator==(const SoundEvent&) const = default;
};
using SoundRecorder = std::function<void(const SoundEvent&)>;

class CSoundPlayer {
  public:
    static CSoundPlayer& Get();
    ~CSoundPlayer();

    // The folder of the <id>.wav files (ends in '/'); empty: "sounds/" of
    // the program folder, the default. A change forgets the loaded sounds.
    void SetFolder(const std::string& folder);
    const std::string& Folder();

    // Plays sound id with the flags above; true when it started (a
    // synchronous play returns after its length). id 0 or below stops.
    bool Play(int id, uint32_t flags);
    void Stop();
    // A sound started and its length has not passed (and it was not stopped
    // or replaced since).
    bool IsPlaying() const;

    // Tests: every play is told to the recorder, and while one is set the
    // sound device is left alone (the rules and the waits stay the same).
    // Empty: the device again.
    void SetRecorder(SoundRecorder recorder);

  private:
    CSoundPlayer();
    std::shared_ptr<const SoundClip> Load(int id);
    void Tell(SoundEvent::Kind kind, int id, uint32_t flags, int lengthMs);

    struct Impl;
    std::unique_ptr<Impl> m;
};

// CSoundPlayer::Get().Play and .Stop.
bool PlaySoundId(int id, uint32_t flags);
void StopSound();
