// The FM voices of a render to a file on threads of their own. The voices
// are independent of each other, so each worker makes the samples of the
// voices it owns (one each when the processor has the cores, all on one
// otherwise), and the thread that mixes adds them up in the voices' order:
// the samples are the same, bit for bit, however many workers there are.
// A worker hands its samples over a batch of renders at a time, so the
// threads seldom wait for each other. The workers start with the first note
// event: until then every voice is silent, and a song without FM costs the
// renders nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "front/sound/fmsynth.h"
#include "front/sound/samples.h"
#include "front/sound/sound_pipe.h"
#include "system/host/fmdriver.h"

namespace front {

class FmWorkers {
public:
    FmWorkers() = default;
    ~FmWorkers() { finish(); }
    FmWorkers(const FmWorkers&) = delete;
    FmWorkers& operator=(const FmWorkers&) = delete;

    // `workers` threads (1..FmSynth::kVoices) for voices at `sample_rate`
    // from a tone clock of `clock_hz`, started with the first note event.
    void start(uint32_t clock_hz, uint32_t sample_rate, int workers);
    // The number of workers that suits this processor.
    static int workers_for_this_machine();

    // On the machine's thread, in order: a note event, and the end of a
    // render at `tick`, true when the voices' samples up to it are made (the
    // workers have started), false when they are all silent. send() hands
    // each worker what it was told so far.
    void event(const host::FmNoteEvent& e);
    bool note_render(uint64_t tick);
    void send();
    // Sends the rest, waits until every worker is done, and ends them.
    void finish();

    // On the thread that mixes, for each render for which note_render() was
    // true, in order: where the sounding voices' samples of the render are,
    // in the voices' order, into voices[] (room for FmSynth::kVoices); their
    // number. front::add_voices adds them to the render's samples.
    size_t next(const float** voices);

private:
    // A worker's samples of a batch of renders: for each render and each of
    // the worker's voices, where in `samples` its samples begin, or kSilent.
    struct Batch {
        static constexpr size_t kSilent = SIZE_MAX;
        Samples samples;  // grown unfilled, never shrunk: reused batches are not cleared
        size_t used = 0;
        std::vector<size_t> pieces;
    };
    struct Worker {
        Pipe<SoundNote> notes;
        Handover<Batch> done;   // to the thread that mixes
        Handover<Batch> spare;  // back, for reuse
        // The worker's own.
        std::vector<FmVoice> voices;
        Batch filling;
        // The mixing thread's.
        Batch taken;
        size_t next_piece = 0;
    };
    void run(Worker& worker, const std::vector<SoundNote>& notes);
    Worker& owner(int voice) { return workers_[static_cast<size_t>(voice % count_)]; }

    std::array<Worker, FmSynth::kVoices> workers_;
    uint32_t clock_ = 0;
    uint32_t rate_ = 0;
    int wanted_ = 0;  // workers to start
    int count_ = 0;   // workers started
    uint64_t last_render_ = 0;
};

}  // namespace front
