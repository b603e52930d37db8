// The sound device, through SDL: mono samples queued for playing in a ring
// (front/sound/ring.h) that SDL's callback empties on the device's own thread
// into a small device buffer, with the amount queued reported, the pulls
// that found the ring short counted, the device's own clock (what it has
// played, from the time of its pulls) for a real-time caller to keep its
// pace by (front/sound/pacing.h), and a wait for the queue to play down.
// This header does not need SDL; without SDL at build time the sink only
// reports that it cannot open.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "front/sound/ring.h"

namespace front {

struct SdlLibrary;

class SdlAudioSink {
public:
    struct Options {
        uint32_t sample_rate = 48000;
        // How much sound the caller keeps queued ahead of the device: the
        // device's own buffer (device_buffer_ms) is chosen from it.
        std::chrono::milliseconds latency{8};
        // SDL's audio driver ("alsa", "pulseaudio", "dummy", "disk" ...);
        // empty: SDL's own choice, which SDL_AUDIODRIVER may set.
        std::string driver;
    };

    SdlAudioSink() = default;
    ~SdlAudioSink();  // closes the device, dropping what is queued
    SdlAudioSink(const SdlAudioSink&) = delete;
    SdlAudioSink& operator=(const SdlAudioSink&) = delete;

    // True when the program was built with SDL.
    static bool available();
    // The device's own buffer for a latency, in milliseconds: 2, 5, 10, 21
    // or 42, the largest that leaves at least a millisecond of the latency
    // over and is at most half of it above 5. SDL's dummy and disk drivers
    // wait the buffer's whole milliseconds for a buffer rounded up to a
    // power of two; of these sizes that is the buffer's own time, so that
    // their clock keeps near the sample rate (a 4 ms buffer would play at
    // four fifths of it there).
    static int device_buffer_ms(int latency_ms);

    // Opens the default device for 32-bit float mono at the sample rate (SDL
    // converts if the device wants another format), paused: the first
    // queue() starts it, so that it never starts on an empty queue. False, with
    // error(), when there is no device (or SDL's library cannot be loaded:
    // it is loaded on the first open); nothing is left open then. While
    // open() and close() run, standard error goes to /dev/null: the sound
    // libraries print lines of their own while they look for a device.
    bool open(const Options& options);
    void close();
    bool is_open() const { return device_ != 0; }
    // Why open() or queue() failed: one line, without the line end.
    const std::string& error() const { return error_; }
    // The audio driver in use ("" when closed).
    std::string driver_name() const;

    // Queues samples behind those already queued and starts the device if
    // it is not playing yet. False, with error(), when the device does not
    // take them all (a queue of more than a second).
    bool queue(std::span<const float> samples);

    // Samples queued and not yet taken into the device's buffer.
    size_t queued_samples() const;
    // The device's own buffer, in samples (0 when closed): what it takes
    // from the queue at once.
    size_t device_samples() const { return device_frames_; }
    // How often, since open(), the device came for a buffer and the queue
    // had less than a buffer (the rest played as silence).
    uint64_t dry_pulls() const { return dry_pulls_.load(std::memory_order_relaxed); }
    // The target: `latency` in samples.
    size_t target_samples() const { return target_; }
    // The device's clock, in nanoseconds since it started: where it is in
    // playing what it took from the queue, from the time of its last pull,
    // each buffer's samples in their time (the pulls themselves come a
    // little early or late). The samples a pull found missing take no time,
    // so that the queue's lead stays what it was. Where the device has not
    // come for a buffer for a while (kStallNs) as the caller kept asking, the
    // host's monotonic clock keeps the time until it comes again; a process
    // stopped and continued is no stall (the device stood with it). Never
    // goes back. For one thread at a time (the machine's): it keeps its last
    // answer.
    int64_t clock_ns();
    static constexpr int64_t kStallNs = 200000000;
    // The device's next pull on that clock: when its buffer, as the clock
    // counts it, will have played.
    int64_t next_pull_ns();
    // The queue and the device's buffer at one moment: the samples queued,
    // the time its buffer has still to play, and whether it has played it
    // by the host's clock without the device coming for the next (it is
    // late: its clock stands meanwhile).
    struct Lead {
        size_t queued = 0;
        int64_t until_pull_ns = 0;
        bool overdue = false;
    };
    Lead lead_now() const;

    // Sleeps until no more than `samples` are queued, or for at most
    // `timeout`, or until the device stops playing. True when the queue got
    // there.
    bool wait_until_queued_at_most(size_t samples, std::chrono::milliseconds timeout);
    // Plays out what is queued (at most `timeout`), then closes.
    void drain_and_close(std::chrono::milliseconds timeout);

private:
    // SDL's callback, on the device's thread: the device's buffer from the queue.
    static void pull(void* sink, uint8_t* stream, int bytes);

    const SdlLibrary* sdl_ = nullptr;  // set by the first open() that loads SDL
    uint32_t device_ = 0;              // SDL's device id; 0 when closed
    uint32_t rate_ = 0;
    size_t target_ = 0;
    uint32_t device_frames_ = 0;        // the device's own buffer, in samples
    bool subsystem_ = false;            // SDL's audio subsystem was started by open()
    bool started_ = false;              // the device plays (the first queue() unpaused it)
    std::unique_ptr<SampleRing> ring_;  // made by open(), for the sink's whole life
    std::atomic<uint64_t> dry_pulls_{0};
    // The last pull, written by the callback under a sequence count (odd
    // while it writes): the samples taken before it, those it took, and
    // when. Read by clock_ns().
    std::atomic<uint32_t> pull_seq_{0};
    std::atomic<uint64_t> taken_before_{0};
    std::atomic<uint32_t> taken_{0};
    std::atomic<int64_t> pull_at_ns_{0};
    struct Pull {
        uint64_t before;
        uint32_t taken;
        int64_t at_ns;
    };
    // The last pull, and with `queued` what the queue held at that moment.
    Pull last_pull(size_t* queued = nullptr) const;
    int64_t samples_ns(uint64_t samples) const;
    // clock_ns()'s own: its last answer, when it gave it, and what it adds
    // to the device's count to go on from a stall without going back.
    int64_t clock_last_ns_ = 0;
    int64_t clock_last_at_ns_ = 0;
    int64_t clock_offset_ns_ = 0;
    int64_t clock_pull_seen_ns_ = 0;  // the last pull it saw
    int64_t stood_ns_ = 0;            // how long the device has stood since
    std::string error_;
};

}  // namespace front
