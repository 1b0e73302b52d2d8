#include "platform/SoundPlayer.h"

#include "platform/Paths.h"
#include "platform/UiWait.h"
#include "support/QelLog.h"

// ALSA rather than Qt Multimedia: QSoundEffect loads and starts through Qt's
// event loop, which the UI thread's one wait deliberately never runs, so a
// synchronous play could neither start nor end inside it; and without a
// device it reports errors of its own. ALSA is fed here from a thread of ours,
// a missing device is a failed open we can keep quiet, and the length of a
// sound comes from its header, so a synchronous play waits for just that.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// Our sounds are a fraction of a second; anything far larger is not one of them.
constexpr std::streamoff kMaxFileBytes = 8 << 20;

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The sound device, fed from a worker thread so that the UI thread never
// waits on it. Start replaces what plays; the old sound's buffered tail is
// dropped. Without a device (the open fails) every sound is dropped quietly.
class CAlsaOutput {
  public:
    ~CAlsaOutput() {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_quit = true;
            ++m_generation;
        }
        m_cv.notify_all();
        if (m_worker.joinable()) m_worker.join();
    }

    void Start(std::shared_ptr<const SoundClip> clip) {
        if (!m_worker.joinable()) m_worker = std::thread([this] { Run(); });
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_pending = std::move(clip);
            ++m_generation;
        }
        m_cv.notify_all();
    }

    void Stop() {
        if (!m_worker.joinable()) return;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_pending.reset();
            ++m_generation;
        }
        m_cv.notify_all();
    }

  private:
    void Run() {
        unsigned long seen = 0;
        for (;;) {
            std::shared_ptr<const SoundClip> clip;
            {
                std::unique_lock<std::mutex> g(m_lock);
                m_cv.wait(g, [&] { return m_quit || m_generation != seen; });
                if (m_quit) break;
                seen = m_generation;
                clip = std::move(m_pending);
            }
            if (!clip) {
                if (m_pcm) snd_pcm_drop(m_pcm);
                continue;
            }
            if (Open(*clip)) Write(*clip, seen);
        }
        if (m_pcm) snd_pcm_close(m_pcm);
        m_pcm = nullptr;
    }

    bool Changed(unsigned long seen) {
        std::lock_guard<std::mutex> g(m_lock);
        return m_quit || m_generation != seen;
    }

    bool Open(const SoundClip& clip) {
        if (m_noDevice) return false;
        if (m_pcm && clip.rate == m_rate && clip.channels == m_channels && clip.bitsPerSample == m_bits) {
            snd_pcm_drop(m_pcm);
            snd_pcm_prepare(m_pcm);
            return true;
        }
        if (m_pcm) {
            snd_pcm_close(m_pcm);
            m_pcm = nullptr;
        }
        // ALSA prints its own complaints to stderr; without a card they are expected.
        snd_lib_error_set_handler(&QuietAlsa);
        const char* env = std::getenv("VUSK_SOUND_DEVICE");
        const char* name = env && *env ? env : "default";
        // Non-blocking open: a busy device must not hold the worker; writes block again below.
        int rc = snd_pcm_open(&m_pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (rc < 0) {
            m_pcm = nullptr;
            m_noDevice = true;
            LogPrintf("sound: no device \"%s\" (%s); sounds stay silent\r\n", name, snd_strerror(rc));
            return false;
        }
        snd_pcm_nonblock(m_pcm, 0);
        const snd_pcm_format_t format = clip.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
        rc = snd_pcm_set_params(m_pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(clip.channels),
                                static_cast<unsigned>(clip.rate), 1, 60000);
        if (rc < 0) {
            LogPrintf("sound: the device refuses %d Hz, %d channels, %d bits (%s)\r\n", clip.rate, clip.channels,
                      clip.bitsPerSample, snd_strerror(rc));
            snd_pcm_close(m_pcm);
            m_pcm = nullptr;
            return false;
        }
        m_rate = clip.rate;
        m_channels = clip.channels;
        m_bits = clip.bitsPerSample;
        return true;
    }

    // Writes in slices of 20 ms so that a new sound or a stop cuts in at once.
    void Write(const SoundClip& clip, unsigned long seen) {
        const size_t frameBytes = static_cast<size_t>(clip.channels * clip.bitsPerSample / 8);
        const size_t slice = static_cast<size_t>(std::max(1, clip.rate / 50));
        const size_t total = clip.FrameCount();
        size_t done = 0;
        while (done < total && !Changed(seen)) {
            const size_t n = std::min(slice, total - done);
            snd_pcm_sframes_t wrote = snd_pcm_writei(m_pcm, clip.frames.data() + done * frameBytes, n);
            if (wrote < 0) {
                // An underrun or a suspend: recover once, else give this sound up.
                if (snd_pcm_recover(m_pcm, static_cast<int>(wrote), 1) < 0) return;
                continue;
            }
            done += static_cast<size_t>(wrote);
        }
        // The tail in the device's buffer plays out by itself; the next Open drops it.
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::shared_ptr<const SoundClip> m_pending;
    unsigned long m_generation = 0;
    bool m_quit = false;
    std::thread m_worker;
    // Worker thread only:
    snd_pcm_t* m_pcm = nullptr;
    bool m_noDevice = false;
    int m_rate = 0, m_channels = 0, m_bits = 0;
};

} // namespace

size_t SoundClip::FrameCount() const {
    const size_t frameBytes = static_cast<size_t>(channels * bitsPerSample / 8);
    return frameBytes ? frames.size() / frameBytes : 0;
}

int SoundClip::LengthMs() const {
    if (rate <= 0) return 0;
    return static_cast<int>((FrameCount() * 1000 + static_cast<size_t>(rate) - 1) / static_cast<size_t>(rate));
}

bool ParseWave(const uint8_t* data, size_t size, SoundClip& out) {
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    int rate = 0, channels = 0, bits = 0;
    const uint8_t* samples = nullptr;
    size_t sampleBytes = 0;
    size_t pos = 12;
    while (size - pos >= 8) {
        const uint8_t* chunk = data + pos;
        const size_t length = Le32(chunk + 4);
        const size_t have = size - pos - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || length > have) return false;
            if (Le16(chunk + 8) != 1) return false; // PCM only
            channels = Le16(chunk + 10);
            rate = static_cast<int>(Le32(chunk + 12));
            bits = Le16(chunk + 22);
            if (channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate < 8000 || rate > 96000)
                return false;
            if (Le16(chunk + 20) != channels * bits / 8) return false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            samples = chunk + 8;
            // Some writers leave the length of a cut file as it was meant to be.
            sampleBytes = std::min(length, have);
            if (haveFormat) break;
        }
        if (length >= have) break;
        pos += 8 + length + (length & 1); // chunks are padded to an even length
    }
    if (!haveFormat || !samples) return false;
    out.rate = rate;
    out.channels = channels;
    out.bitsPerSample = bits;
    const size_t frameBytes = static_cast<size_t>(channels * bits / 8);
    out.frames.assign(samples, samples + sampleBytes / frameBytes * frameBytes);
    return true;
}

struct CSoundPlayer::Impl {
    using Clock = std::chrono::steady_clock;
    std::string folder;
    bool folderSet = false;
    // Loaded sounds by id; null for an id without a playable file (looked at once).
    std::unordered_map<int, std::shared_ptr<const SoundClip>> clips;
    SoundRecorder recorder;
    std::unique_ptr<CAlsaOutput> device;
    // The one voice: the sound started last, until its length has passed.
    unsigned long voice = 0;
    bool playing = false;
    Clock::time_point end{};
};

CSoundPlayer& CSoundPlayer::Get() {
    static CSoundPlayer player;
    return player;
}

CSoundPlayer::CSoundPlayer() : m(std::make_unique<Impl>()) {}
CSoundPlayer::~CSoundPlayer() = default;

void CSoundPlayer::SetFolder(const std::string& folder) {
    m->folderSet = !folder.empty();
    m->folder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    m->clips.clear();
}

const std::string& CSoundPlayer::Folder() {
    // Followed while none was set: tests name the program folder anew.
    if (!m->folderSet) {
        std::string folder = GetProgramFolder() + "sounds/";
        if (folder != m->folder) {
            m->folder = std::move(folder);
            m->clips.clear();
        }
    }
    return m->folder;
}

void CSoundPlayer::SetRecorder(SoundRecorder recorder) {
    m->recorder = std::move(recorder);
}

void CSoundPlayer::Tell(SoundEvent::Kind kind, int id, uint32_t flags, int lengthMs) {
    if (m->recorder) m->recorder(SoundEvent{kind, id, flags, lengthMs});
}

bool CSoundPlayer::IsPlaying() const {
    return m->playing && Impl::Clock::now() < m->end;
}

std::shared_ptr<const SoundClip> CSoundPlayer::Load(int id) {
    if (auto it = m->clips.find(id); it != m->clips.end()) return it->second;
    const std::string path = Folder() + std::to_string(id) + ".wav";
    std::shared_ptr<SoundClip> clip;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (in) {
        const std::streamoff size = in.tellg();
        if (size > 0 && size <= kMaxFileBytes) {
            std::vector<uint8_t> bytes(static_cast<size_t>(size));
            in.seekg(0);
            if (in.read(reinterpret_cast<char*>(bytes.data()), size)) {
                clip = std::make_shared<SoundClip>();
                if (!ParseWave(bytes.data(), bytes.size(), *clip)) clip.reset();
            }
        }
    }
    if (!clip) LogPrintf("sound: %s is missing or not a PCM wave; sound %d stays silent\r\n", path.c_str(), id);
    m->clips[id] = clip;
    return clip;
}

bool CSoundPlayer::Play(int id, uint32_t flags) {
    if (id <= 0) {
        Stop();
        Tell(SoundEvent::kStopped, id, flags, 0);
        return true;
    }
    if ((flags & Snd::kNoStop) && IsPlaying()) {
        Tell(SoundEvent::kDropped, id, flags, 0);
        return false;
    }
    std::shared_ptr<const SoundClip> clip = Load(id);
    if (!clip) {
        Tell(SoundEvent::kMissing, id, flags, 0);
        return false;
    }
    const int length = clip->LengthMs();
    const unsigned long mine = ++m->voice;
    m->playing = true;
    m->end = Impl::Clock::now() + std::chrono::milliseconds(length);
    if (!m->recorder) {
        if (!m->device) m->device = std::make_unique<CAlsaOutput>();
        m->device->Start(clip);
    }
    Tell(SoundEvent::kPlayed, id, flags, length);
    if (flags & Snd::kAsync) return true;
    // Synchronous: the caller waits the sound's length; the wait dialog keeps ticking meanwhile.
    UiWait::WaitUntil([&] { return m->voice != mine || Impl::Clock::now() >= m->end; }, length);
    if (m->voice == mine) m->playing = false;
    return true;
}

void CSoundPlayer::Stop() {
    ++m->voice;
    m->playing = false;
    if (m->device) m->device->Stop();
}

bool PlaySoundId(int id, uint32_t flags) {
    return CSoundPlayer::Get().Play(id, flags);
}

void StopSound() {
    CSoundPlayer::Get().Stop();
}
