#include "platform/SoundPlayer.h"

#include "platform/Paths.h"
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
#include <dlfcn.h>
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

// The sound library, opened at the first sound: a client that plays none
// never maps it, and one that does pays for it on the sound worker.
struct AlsaLibrary {
    decltype(&snd_pcm_open) pcm_open = nullptr;
    decltype(&snd_pcm_close) pcm_close = nullptr;
    decltype(&snd_pcm_drop) pcm_drop = nullptr;
    decltype(&snd_pcm_drain) pcm_drain = nullptr;
    decltype(&snd_pcm_prepare) pcm_prepare = nullptr;
    decltype(&snd_pcm_nonblock) pcm_nonblock = nullptr;
    decltype(&snd_pcm_set_params) pcm_set_params = nullptr;
    decltype(&snd_pcm_writei) pcm_writei = nullptr;
    decltype(&snd_pcm_recover) pcm_recover = nullptr;
    decltype(&snd_strerror) strerror = nullptr;
    decltype(&snd_lib_error_set_handler) lib_error_set_handler = nullptr;
};

// The library's functions, or null when it cannot be opened (no sounds then).
// Opened once for the process and never closed.
const AlsaLibrary* Alsa() {
    static const AlsaLibrary* const alsa = []() -> const AlsaLibrary* {
        void* handle = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            LogPrintf("sound: no sound library (%s); sounds stay silent\r\n", ::dlerror());
            return nullptr;
        }
        static AlsaLibrary lib;
        bool ok = true;
        const auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(handle, name));
            ok = ok && fn;
        };
        get(lib.pcm_open, "snd_pcm_open");
        get(lib.pcm_close, "snd_pcm_close");
        get(lib.pcm_drop, "snd_pcm_drop");
        get(lib.pcm_drain, "snd_pcm_drain");
        get(lib.pcm_prepare, "snd_pcm_prepare");
        get(lib.pcm_nonblock, "snd_pcm_nonblock");
        get(lib.pcm_set_params, "snd_pcm_set_params");
        get(lib.pcm_writei, "snd_pcm_writei");
        get(lib.pcm_recover, "snd_pcm_recover");
        get(lib.strerror, "snd_strerror");
        get(lib.lib_error_set_handler, "snd_lib_error_set_handler");
        if (!ok) LogPrintf("sound: the sound library lacks a function; sounds stay silent\r\n");
        return ok ? &lib : nullptr;
    }();
    return alsa;
}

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
            m_queue.clear();
            ++m_generation;
        }
        m_cv.notify_all();
    }

    // The sounds that follow the one that plays, each once the one before has
    // been written out whole; replaces the list given before.
    void Queue(std::vector<std::shared_ptr<const SoundClip>> next) {
        if (!m_worker.joinable()) m_worker = std::thread([this] { Run(); });
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_queue = std::move(next);
        }
        m_cv.notify_all();
    }

    void Stop() {
        if (!m_worker.joinable()) return;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_pending.reset();
            m_queue.clear();
            ++m_generation;
        }
        m_cv.notify_all();
    }

  private:
    void Run() {
        unsigned long seen = 0;
        bool follows = false; // the clip follows one written out whole: its tail must not be dropped
        for (;;) {
            std::shared_ptr<const SoundClip> clip;
            {
                std::unique_lock<std::mutex> g(m_lock);
                m_cv.wait(g, [&] { return m_quit || m_generation != seen || (follows && !m_queue.empty()); });
                if (m_quit) break;
                if (m_generation != seen) {
                    seen = m_generation;
                    clip = std::move(m_pending);
                    follows = false;
                } else {
                    clip = m_queue.front();
                    m_queue.erase(m_queue.begin());
                }
            }
            if (!clip) {
                if (m_pcm) m_alsa->pcm_drop(m_pcm);
                follows = false;
                continue;
            }
            follows = Open(*clip, follows) && Write(*clip, seen);
        }
        if (m_pcm) m_alsa->pcm_close(m_pcm);
        m_pcm = nullptr;
    }

    bool Changed(unsigned long seen) {
        std::lock_guard<std::mutex> g(m_lock);
        return m_quit || m_generation != seen;
    }

    // follows: the sound before was written out whole and is heard to its end.
    bool Open(const SoundClip& clip, bool follows) {
        if (m_noDevice) return false;
        if (!m_alsa) m_alsa = Alsa();
        if (!m_alsa) {
            m_noDevice = true;
            return false;
        }
        if (m_pcm && clip.rate == m_rate && clip.channels == m_channels && clip.bitsPerSample == m_bits) {
            if (!follows) {
                m_alsa->pcm_drop(m_pcm);
                m_alsa->pcm_prepare(m_pcm);
            }
            return true;
        }
        if (m_pcm) {
            if (follows) m_alsa->pcm_drain(m_pcm);
            m_alsa->pcm_close(m_pcm);
            m_pcm = nullptr;
        }
        // ALSA prints its own complaints to stderr; without a card they are expected.
        m_alsa->lib_error_set_handler(&QuietAlsa);
        const char* env = std::getenv("VUSK_SOUND_DEVICE");
        const char* name = env && *env ? env : "default";
        // Non-blocking open: a busy device must not hold the worker; writes block again below.
        int rc = m_alsa->pcm_open(&m_pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (rc < 0) {
            m_pcm = nullptr;
            m_noDevice = true;
            LogPrintf("sound: no device \"%s\" (%s); sounds stay silent\r\n", name, m_alsa->strerror(rc));
            return false;
        }
        m_alsa->pcm_nonblock(m_pcm, 0);
        const snd_pcm_format_t format = clip.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
        rc = m_alsa->pcm_set_params(m_pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(clip.channels),
                                static_cast<unsigned>(clip.rate), 1, 60000);
        if (rc < 0) {
            LogPrintf("sound: the device refuses %d Hz, %d channels, %d bits (%s)\r\n", clip.rate, clip.channels,
                      clip.bitsPerSample, m_alsa->strerror(rc));
            m_alsa->pcm_close(m_pcm);
            m_pcm = nullptr;
            return false;
        }
        m_rate = clip.rate;
        m_channels = clip.channels;
        m_bits = clip.bitsPerSample;
        return true;
    }

    // Writes in slices of 20 ms so that a new sound or a stop cuts in at once;
    // true when the sound was written whole.
    bool Write(const SoundClip& clip, unsigned long seen) {
        const size_t frameBytes = static_cast<size_t>(clip.channels * clip.bitsPerSample / 8);
        const size_t slice = static_cast<size_t>(std::max(1, clip.rate / 50));
        const size_t total = clip.FrameCount();
        size_t done = 0;
        while (done < total && !Changed(seen)) {
            const size_t n = std::min(slice, total - done);
            snd_pcm_sframes_t wrote = m_alsa->pcm_writei(m_pcm, clip.frames.data() + done * frameBytes, n);
            if (wrote < 0) {
                // An underrun or a suspend: recover once, else give this sound up.
                if (m_alsa->pcm_recover(m_pcm, static_cast<int>(wrote), 1) < 0) return false;
                continue;
            }
            done += static_cast<size_t>(wrote);
        }
        // The tail in the device's buffer plays out by itself; the next Open drops it
        // unless that sound follows this one.
        return done >= total;
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::shared_ptr<const SoundClip> m_pending;
    std::vector<std::shared_ptr<const SoundClip>> m_queue;
    unsigned long m_generation = 0;
    bool m_quit = false;
    std::thread m_worker;
    // Worker thread only:
    const AlsaLibrary* m_alsa = nullptr; // set by the first Open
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
    bool held = false; // started by a synchronous play: later plays wait for its end
    Clock::time_point end{};
    // Plays made while a held sound sounds, each to start when the one
    // before it ends.
    struct Waiting {
        std::shared_ptr<const SoundClip> clip;
        bool held;
    };
    std::vector<Waiting> waiting;

    // Starts the waiting plays whose turn has come, on the player's clock.
    void Advance(Clock::time_point now) {
        while (!waiting.empty() && now >= end) {
            const Waiting next = waiting.front();
            waiting.erase(waiting.begin());
            ++voice;
            playing = true;
            held = next.held;
            end += std::chrono::milliseconds(next.clip->LengthMs());
        }
        if (playing && now >= end && waiting.empty()) playing = held = false;
    }
    bool Holding(Clock::time_point now) const { return !waiting.empty() || (playing && held && now < end); }
    void TellDevice() {
        if (!device) return;
        std::vector<std::shared_ptr<const SoundClip>> next;
        for (const Waiting& w : waiting)
            next.push_back(w.clip);
        device->Queue(std::move(next));
    }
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
    m->Advance(Impl::Clock::now());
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
    const Impl::Clock::time_point now = Impl::Clock::now();
    m->Advance(now);
    const bool holding = m->Holding(now);
    if (id <= 0) {
        // A held sound is one the caller would still be waiting for: it is heard out.
        if (holding) {
            m->waiting.clear();
            m->TellDevice();
        } else {
            Stop();
        }
        Tell(SoundEvent::kStopped, id, flags, 0);
        return true;
    }
    // Behind a held sound a no-stop play waits its turn like any other: the
    // caller of the held one would only have got here once it had ended.
    if ((flags & Snd::kNoStop) && !holding && IsPlaying()) {
        Tell(SoundEvent::kDropped, id, flags, 0);
        return false;
    }
    std::shared_ptr<const SoundClip> clip = Load(id);
    if (!clip) {
        Tell(SoundEvent::kMissing, id, flags, 0);
        return false;
    }
    const int length = clip->LengthMs();
    const bool sync = !(flags & Snd::kAsync);
    if (!m->recorder && !m->device) m->device = std::make_unique<CAlsaOutput>();
    if (holding) {
        // An asynchronous play waiting last would be cut at once by this one.
        if (!m->waiting.empty() && !m->waiting.back().held) m->waiting.pop_back();
        // A flood of plays is not heard for ever after: the oldest waiting go.
        if (m->waiting.size() >= kMaxWaiting) m->waiting.erase(m->waiting.begin());
        m->waiting.push_back({clip, sync});
        m->TellDevice();
    } else {
        ++m->voice;
        m->playing = true;
        m->held = sync;
        m->end = now + std::chrono::milliseconds(length);
        if (m->device && !m->recorder) m->device->Start(clip);
    }
    Tell(SoundEvent::kPlayed, id, flags, length);
    return true;
}

void CSoundPlayer::Stop() {
    ++m->voice;
    m->playing = m->held = false;
    m->waiting.clear();
    if (m->device) m->device->Stop();
}

bool PlaySoundId(int id, uint32_t flags) {
    return CSoundPlayer::Get().Play(id, flags);
}

void StopSound() {
    CSoundPlayer::Get().Stop();
}
