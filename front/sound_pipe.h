// The sound's own thread, for a render to a file: the machine's thread only
// notes what the syntheses are told (the speaker's segments, the FM
// driver's note events, and where a chunk of samples is rendered), and a
// worker thread carries the notes out in the same order, so the samples are
// the same, sample for sample, as when both run on one thread. The notes go
// over in batches, and at most a few batches wait: the machine's thread waits
// when the worker falls that far behind.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "front/synth.h"
#include "system/host/fmdriver.h"

namespace front {

struct SoundNote {
    enum Kind : uint8_t {
        kTone,    // the speaker's segment `tone` begins
        kFm,      // the FM driver's note event `fm`
        kRender,  // the samples up to tick `tick` are rendered and written
    };
    Kind kind;
    ToneSegment tone;
    host::FmNoteEvent fm;
    uint64_t tick;
};

class SoundPipe {
public:
    // Runs on the worker: first `setup`, then `run` for each note, in order.
    using Setup = std::function<void()>;
    using Run = std::function<void(const SoundNote&)>;

    SoundPipe() = default;
    ~SoundPipe() { finish(); }
    SoundPipe(const SoundPipe&) = delete;
    SoundPipe& operator=(const SoundPipe&) = delete;

    void start(Setup setup, Run run);
    bool running() const { return worker_.joinable(); }

    void tone(const ToneSegment& s) { batch_.push_back(SoundNote{SoundNote::kTone, s, {}, 0}); }
    void fm(const host::FmNoteEvent& e) { batch_.push_back(SoundNote{SoundNote::kFm, {}, e, 0}); }
    void render(uint64_t tick) {
        batch_.push_back(SoundNote{SoundNote::kRender, {}, {}, tick});
        if (++renders_ >= kRendersPerBatch) {
            send();
        }
    }
    // Hands over what is noted, waits until the worker has carried out
    // every note, and ends it.
    void finish();

    // Renders in a batch (of about 20 ms of machine time each), and batches
    // that may wait for the worker.
    static constexpr int kRendersPerBatch = 16;
    static constexpr size_t kMaxWaiting = 8;

private:
    void send();
    void work();

    Setup setup_;
    Run run_;
    std::vector<SoundNote> batch_;
    int renders_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<SoundNote>> waiting_;  // oldest first
    std::vector<std::vector<SoundNote>> spare_;   // emptied batches, for reuse
    bool worker_idle_ = false;                    // the worker waits for a batch
    bool producer_waits_ = false;                 // the machine's thread waits for room
    bool done_ = false;                           // no more batches come
    std::thread worker_;
};

}  // namespace front
