// The SDL sound device, through SDL's library loaded on the first open
// (front/sdl_library.h); built without SDL (WARBLOOM_HAVE_SDL2 not set) the
// sink opens nothing and says why.
#include "front/sound/audio_sdl.h"

#include <algorithm>
#include <array>
#include <thread>

#if WARBLOOM_HAVE_SDL2
#include <fcntl.h>
#include <unistd.h>

#include "front/sdl_library.h"
#endif

#include "system/host/time_base.h"

namespace front {

SdlAudioSink::~SdlAudioSink() {
    close();
}

#if WARBLOOM_HAVE_SDL2

namespace {

constexpr std::chrono::milliseconds kLongestNap{20};  // a waiting caller looks again this often

// Standard error sent to /dev/null for as long as this lives. The sound
// libraries under SDL (ALSA above all) print lines of their own while they
// look for a device; the caller reports a failure in one line of its own.
class QuietStderr {
public:
    QuietStderr() : saved_(::dup(STDERR_FILENO)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) {
            ::dup2(null, STDERR_FILENO);
        }
        if (null >= 0) {
            ::close(null);
        }
    }
    ~QuietStderr() {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

}  // namespace

bool SdlAudioSink::available() {
    return true;
}

bool SdlAudioSink::open(const Options& options) {
    close();
    error_.clear();
    const QuietStderr quiet;
    std::string why;
    if (sdl_ == nullptr && (sdl_ = sdl_library(why)) == nullptr) {
        error_ = "no sound device: " + why;
        return false;
    }
    if (!options.driver.empty()) {
        sdl_->SetHintWithPriority(SDL_HINT_AUDIODRIVER, options.driver.c_str(), SDL_HINT_OVERRIDE);
    }
    const int started = sdl_->InitSubSystem(SDL_INIT_AUDIO);
    if (!options.driver.empty()) {
        sdl_->ResetHint(SDL_HINT_AUDIODRIVER);
    }
    if (started != 0) {
        error_ = std::string("no sound device: ") + sdl_->GetError();
        return false;
    }
    subsystem_ = true;

    SDL_AudioSpec want{};
    want.freq = static_cast<int>(options.sample_rate);
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    const int ms = device_buffer_ms(static_cast<int>(options.latency.count()));
    want.samples = static_cast<uint16_t>(options.sample_rate * static_cast<uint32_t>(ms) / 1000);
    want.callback = &SdlAudioSink::pull;
    want.userdata = this;
    if (!ring_) {
        // A second of sound: far more than any lead kept (at most 500 ms).
        ring_ = std::make_unique<SampleRing>(65536);
    }
    while (ring_->size() != 0) {  // left by a device closed before it played it
        std::array<float, 1024> drop;
        ring_->take(drop);
    }
    dry_pulls_.store(0, std::memory_order_relaxed);
    taken_before_.store(0, std::memory_order_relaxed);
    taken_.store(0, std::memory_order_relaxed);
    clock_last_ns_ = 0;
    clock_pull_seen_ns_ = 0;
    stood_ns_ = 0;
    clock_offset_ns_ = 0;
    started_ = false;
    SDL_AudioSpec have{};
    device_ = sdl_->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        error_ = std::string("no sound device: ") + sdl_->GetError();
        close();
        return false;
    }
    rate_ = options.sample_rate;
    device_frames_ = have.samples;
    target_ = static_cast<size_t>(rate_ * options.latency.count() / 1000);
    return true;
}

void SdlAudioSink::pull(void* sink, uint8_t* stream, int bytes) {
    auto* s = static_cast<SdlAudioSink*>(sink);
    // The pull's time, taken first: should this thread be held up before
    // it notes the pull, the clock runs early rather than late, and the
    // device never comes for a buffer before the clock says.
    const int64_t at = host::monotonic_ns();
    const std::span<float> out(reinterpret_cast<float*>(stream),
                               static_cast<size_t>(bytes) / sizeof(float));
    // The sequence count is odd from before the take until the pull is
    // noted, so that a reader sees the queue and the pull of one moment.
    const uint32_t seq = s->pull_seq_.load(std::memory_order_relaxed);
    s->pull_seq_.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    const size_t got = s->ring_->take(out);
    if (got < out.size()) {
        std::fill(out.begin() + static_cast<ptrdiff_t>(got), out.end(), 0.0f);
        s->dry_pulls_.fetch_add(1, std::memory_order_relaxed);
    }
    const uint64_t before = s->taken_before_.load(std::memory_order_relaxed) +
                            s->taken_.load(std::memory_order_relaxed);
    s->taken_before_.store(before, std::memory_order_relaxed);
    s->taken_.store(static_cast<uint32_t>(got), std::memory_order_relaxed);
    s->pull_at_ns_.store(at, std::memory_order_relaxed);
    s->pull_seq_.store(seq + 2, std::memory_order_release);
}

SdlAudioSink::Pull SdlAudioSink::last_pull(size_t* queued) const {
    for (;;) {
        const uint32_t seq = pull_seq_.load(std::memory_order_acquire);
        if (queued != nullptr) {
            *queued = device_ != 0 ? ring_->size() : 0;
        }
        const Pull p{taken_before_.load(std::memory_order_relaxed),
                     taken_.load(std::memory_order_relaxed),
                     pull_at_ns_.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((seq & 1) == 0 && pull_seq_.load(std::memory_order_relaxed) == seq) {
            return p;
        }
    }
}

void SdlAudioSink::close() {
    if (device_ == 0 && !subsystem_) {
        return;
    }
    const QuietStderr quiet;
    if (device_ != 0) {
        sdl_->CloseAudioDevice(device_);  // the callback has returned for good
        device_ = 0;
        device_frames_ = 0;
    }
    if (subsystem_) {
        sdl_->QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
    }
}

std::string SdlAudioSink::driver_name() const {
    const char* name = device_ != 0 ? sdl_->GetCurrentAudioDriver() : nullptr;
    return name != nullptr ? name : "";
}

bool SdlAudioSink::queue(std::span<const float> samples) {
    if (device_ == 0) {
        return false;
    }
    const size_t put = ring_->put(samples);
    if (!started_) {
        started_ = true;
        // The clock starts here: until the first pull, it stands at 0.
        pull_at_ns_.store(host::monotonic_ns(), std::memory_order_relaxed);
        clock_last_at_ns_ = host::monotonic_ns();
        sdl_->PauseAudioDevice(device_, 0);
    }
    if (put < samples.size()) {
        error_ = "sound device: more than a second of sound queued";
        return false;
    }
    return true;
}

size_t SdlAudioSink::queued_samples() const {
    return device_ != 0 ? ring_->size() : 0;
}

int64_t SdlAudioSink::clock_ns() {
    if (device_ == 0 || !started_) {
        return clock_last_ns_;
    }
    const Pull p = last_pull();
    const int64_t now = host::monotonic_ns();
    // How long the device has stood while the caller kept asking: a gap
    // between two questions (the whole process was stopped, the device with
    // it) is no stall.
    if (p.at_ns != clock_pull_seen_ns_) {
        clock_pull_seen_ns_ = p.at_ns;
        stood_ns_ = 0;
    } else if (now - clock_last_at_ns_ < kStallNs / 4) {
        stood_ns_ += now - clock_last_at_ns_;
    }
    int64_t at;
    if (stood_ns_ > kStallNs) {
        at = clock_last_ns_ +
             (now - clock_last_at_ns_);  // the device stands: the wall clock goes on
    } else {
        at = samples_ns(p.before) + std::min(now - p.at_ns, samples_ns(p.taken)) + clock_offset_ns_;
        if (at < clock_last_ns_ - samples_ns(device_frames_)) {
            // Back from a stall, the device's count is behind the time kept
            // meanwhile: go on from there.
            clock_offset_ns_ += clock_last_ns_ - at;
            at = clock_last_ns_;
        }
    }
    clock_last_ns_ = std::max(clock_last_ns_, at);
    clock_last_at_ns_ = now;
    return clock_last_ns_;
}

int64_t SdlAudioSink::next_pull_ns() {
    const Pull p = last_pull();
    return samples_ns(p.before + p.taken) + clock_offset_ns_;
}

SdlAudioSink::Lead SdlAudioSink::lead_now() const {
    size_t queued = 0;
    const Pull p = last_pull(&queued);
    const int64_t left = samples_ns(p.taken) - (host::monotonic_ns() - p.at_ns);
    return Lead{queued, std::max<int64_t>(left, 0), left < 0};
}

int64_t SdlAudioSink::samples_ns(uint64_t samples) const {
    return rate_ == 0 ? 0 : static_cast<int64_t>(samples * 1000000000 / rate_);
}

bool SdlAudioSink::wait_until_queued_at_most(size_t samples, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const size_t queued = queued_samples();
        if (queued <= samples) {
            return true;
        }
        if (!started_ || sdl_->GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING) {
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        // Sleep for the time the excess takes to play, in naps short enough
        // to notice a device that stops.
        const auto excess = std::chrono::microseconds((queued - samples) * 1000000 / rate_);
        const auto nap =
            std::min({std::chrono::duration_cast<std::chrono::microseconds>(excess),
                      std::chrono::duration_cast<std::chrono::microseconds>(kLongestNap),
                      std::chrono::duration_cast<std::chrono::microseconds>(deadline - now)});
        std::this_thread::sleep_for(std::max(nap, std::chrono::microseconds(500)));
    }
}

#else  // built without SDL

int64_t SdlAudioSink::clock_ns() {
    return 0;
}

int64_t SdlAudioSink::next_pull_ns() {
    return 0;
}

SdlAudioSink::Lead SdlAudioSink::lead_now() const {
    return Lead{};
}

bool SdlAudioSink::available() {
    return false;
}

bool SdlAudioSink::open(const Options&) {
    error_ = "no sound device: built without SDL";
    return false;
}

void SdlAudioSink::close() {}

std::string SdlAudioSink::driver_name() const {
    return "";
}

bool SdlAudioSink::queue(std::span<const float>) {
    return false;
}

size_t SdlAudioSink::queued_samples() const {
    return 0;
}

bool SdlAudioSink::wait_until_queued_at_most(size_t, std::chrono::milliseconds) {
    return true;
}

#endif

int SdlAudioSink::device_buffer_ms(int latency_ms) {
    int ms = 2;
    for (const int size : {5, 10, 21, 42}) {
        if (size <= latency_ms - 1 && (size <= 5 || size * 2 <= latency_ms)) {
            ms = size;
        }
    }
    return ms;
}

void SdlAudioSink::drain_and_close(std::chrono::milliseconds timeout) {
    if (is_open() && started_ && wait_until_queued_at_most(0, timeout) && rate_ != 0) {
        // The queue is empty; the device's own buffer still plays.
        std::this_thread::sleep_for(
            std::chrono::microseconds(uint64_t{device_frames_} * 1000000 / rate_));
    }
    close();
}

}  // namespace front
