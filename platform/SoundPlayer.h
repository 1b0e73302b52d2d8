#pragma once
// The program's sound player: the stand-in for sndPlaySound with sounds taken
// by resource id from "<program folder>/sounds/<id>.wav".
//
// One voice. An asynchronous play replaces the sound that plays; a no-stop
// play is dropped while a sound plays; a play of no sound (id 0 or below)
// stops the current one. A synchronous play never blocks its caller (a server
// can ask for its sounds faster than they play): it returns at once, but its
// sound is heard out as if the caller had waited: plays made meanwhile wait
// their turn behind it, in order, each as the one before ends (an asynchronous
// play waiting last is replaced by the next play, as it would have been cut at
// once; a play of no sound drops the waiting ones; at most kMaxWaiting wait,
// the oldest going first). "Plays" is the player's own clock, taken from the
// file's header, not the device's: without a sound device the rules are the
// same, only nothing is heard, and nothing ever shows an error.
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
        kPlayed,  // started, or waiting its turn behind a synchronous play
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

    // Plays that may wait behind a synchronous one: about a second of the
    // game's short sounds.
    static constexpr size_t kMaxWaiting = 3;

    // Plays sound id with the flags above; true when it started or waits its
    // turn. id 0 or below stops.
    bool Play(int id, uint32_t flags);
    // Ends every sound now, the held one and the waiting ones too.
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
