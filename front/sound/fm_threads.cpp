// The FM voices' workers: their notes in, their samples out a batch at a
// time, added up in the voices' order.
#include "front/sound/fm_threads.h"

#include <algorithm>
#include <thread>

namespace front {

int FmWorkers::workers_for_this_machine() {
    // The machine, the beeper's synthesis and the file have a thread each;
    // the voices share what is left, one at least.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 1, FmSynth::kVoices);
}

void FmWorkers::start(uint32_t clock_hz, uint32_t sample_rate, int workers) {
    clock_ = clock_hz;
    rate_ = sample_rate;
    wanted_ = std::clamp(workers, 1, FmSynth::kVoices);
}

void FmWorkers::event(const host::FmNoteEvent& e) {
    if (count_ == 0) {
        // The voices begin where the last render ended: what was rendered
        // before is silent.
        count_ = wanted_;
        for (int w = 0; w < count_; ++w) {
            Worker& worker = workers_[static_cast<size_t>(w)];
            worker.notes.start(
                [this, &worker, w, from = last_render_] {
                    for (int v = w; v < FmSynth::kVoices; v += count_) {
                        worker.voices.emplace_back(clock_, rate_);
                        worker.voices.back().start_at(from);
                    }
                },
                [this, &worker](const std::vector<SoundNote>& notes) { run(worker, notes); });
        }
    }
    owner(e.voice % FmSynth::kVoices).notes.batch().push_back(SoundNote::event(e));
}

bool FmWorkers::note_render(uint64_t tick) {
    last_render_ = tick;
    for (int w = 0; w < count_; ++w) {
        workers_[static_cast<size_t>(w)].notes.batch().push_back(SoundNote::render(tick));
    }
    return count_ != 0;
}

void FmWorkers::send() {
    for (int w = 0; w < count_; ++w) {
        workers_[static_cast<size_t>(w)].notes.send();
    }
}

void FmWorkers::finish() {
    for (int w = 0; w < count_; ++w) {
        workers_[static_cast<size_t>(w)].notes.finish();
    }
}

// On the worker's thread: a batch of notes carried out, and the samples of
// its renders handed on.
void FmWorkers::run(Worker& worker, const std::vector<SoundNote>& notes) {
    Batch& batch = worker.filling;
    for (const SoundNote& note : notes) {
        if (note.kind == SoundNote::kFm) {
            worker.voices[static_cast<size_t>(note.fm.voice % FmSynth::kVoices / count_)].event(
                note.fm);
            continue;
        }
        for (FmVoice& voice : worker.voices) {
            const size_t count = voice.samples_until(note.tick);
            if (batch.samples.size() < batch.used + count) {
                batch.samples.resize(std::max(batch.samples.size() * 2, batch.used + count));
            }
            if (voice.render(count, batch.samples.data() + batch.used)) {
                batch.pieces.push_back(batch.used);
                batch.used += count;
            } else {
                batch.pieces.push_back(Batch::kSilent);
            }
        }
    }
    if (batch.pieces.empty()) {
        return;
    }
    worker.done.put(std::move(batch));
    if (!worker.spare.try_take(batch)) {
        batch = Batch{};
    }
    batch.used = 0;
    batch.pieces.clear();
}

size_t FmWorkers::next(const float** sounding) {
    size_t count = 0;
    for (int v = 0; v < FmSynth::kVoices; ++v) {
        Worker& worker = owner(v);
        // A worker's pieces come in the order of its voices, which is the
        // voices' order.
        if (worker.next_piece == worker.taken.pieces.size()) {
            if (!worker.taken.samples.empty()) {
                worker.spare.put(std::move(worker.taken));
            }
            worker.taken = worker.done.take();
            worker.next_piece = 0;
        }
        const size_t at = worker.taken.pieces[worker.next_piece++];
        if (at != Batch::kSilent) {
            sounding[count++] = worker.taken.samples.data() + at;
        }
    }
    return count;
}

}  // namespace front
