// The sound's own threads, for a render to a file. The machine's thread only
// notes what the syntheses are told (the speaker's segments, the FM driver's
// note events, and where a chunk of samples is rendered); a synthesis thread
// carries the notes out in the same order, so the samples are the same,
// sample for sample, as when everything runs on one thread; and a third
// thread writes the samples to the file. Work goes from thread to thread in
// batches through a Pipe, in which at most a few batches wait: the sender
// waits when the receiver falls that far behind.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "front/sound/synth.h"
#include "system/host/fmdriver.h"

namespace front {

// What the syntheses are told, in order. One of three kinds, each with what
// it needs alone, so that a note is small: the notes of a whole render go
// from thread to thread.
struct SoundNote {
    enum Kind : uint8_t {
        kTone,    // the speaker's segment `tone` begins
        kFm,      // the FM driver's note event `fm`
        kRender,  // the samples up to tick `tick` are rendered and written
    };
    static SoundNote begin(const ToneSegment& tone) {
        SoundNote note(kTone);
        note.tone = tone;
        return note;
    }
    static SoundNote event(const host::FmNoteEvent& fm) {
        SoundNote note(kFm);
        note.fm = fm;
        return note;
    }
    static SoundNote render(uint64_t tick, bool with_fm = false) {
        SoundNote note(kRender);
        note.tick = tick;
        note.with_fm = with_fm;
        return note;
    }

    Kind kind;
    bool with_fm = false;  // a render: the FM voices are added (front/sound/fm_threads.h)
    union {
        ToneSegment tone;      // kTone
        host::FmNoteEvent fm;  // kFm
        uint64_t tick;         // kRender
    };

private:
    explicit SoundNote(Kind k) : kind(k), tick(0) {}
};

// Items handed from one thread to a worker thread of its own, which runs
// `run` on each batch of them, batch after batch, in order. A batch is a
// vector of items (`Batch`, of any allocator); the worker may change it in
// place, as it is the worker's from then on.
template <class Item, class Batch = std::vector<Item>>
class Pipe {
public:
    using Setup = std::function<void()>;
    using Run = std::function<void(Batch&)>;
    // Batches that may wait for the worker: enough that neither side waits
    // for the other often, few enough that a render's memory stays a few
    // batches whatever its length (the FM voices' threads, whose batches
    // follow the notes', run that far ahead at most).
    static constexpr size_t kMaxWaiting = 4;

    Pipe() = default;
    ~Pipe() { finish(); }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    // The worker runs `setup` first, then `run` for each batch.
    void start(Setup setup, Run run) {
        setup_ = std::move(setup);
        run_ = std::move(run);
        done_ = false;
        worker_ = std::thread([this] { work(); });
    }
    bool running() const { return worker_.joinable(); }

    // The batch being filled.
    Batch& batch() { return batch_; }
    // Hands the batch to the worker (waiting while kMaxWaiting batches wait).
    void send() {
        if (batch_.empty()) {
            return;
        }
        Batch next;
        bool wake = false;
        {
            std::unique_lock lock(mutex_);
            while (waiting_.size() >= kMaxWaiting) {
                sender_waits_ = true;
                changed_.wait(lock);
            }
            sender_waits_ = false;
            waiting_.push_back(std::move(batch_));
            if (!spare_.empty()) {
                next = std::move(spare_.back());
                spare_.pop_back();
            }
            wake = worker_idle_;
        }
        if (wake) {
            changed_.notify_all();
        }
        batch_ = std::move(next);
        batch_.clear();
    }
    // Sends the rest, waits until the worker has run every batch, and ends it.
    void finish() {
        if (!worker_.joinable()) {
            return;
        }
        send();
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }

private:
    void work() {
        setup_();
        Batch batch;
        for (;;) {
            bool wake = false;
            {
                std::unique_lock lock(mutex_);
                if (batch.capacity() != 0) {
                    batch.clear();
                    spare_.push_back(std::move(batch));
                }
                while (waiting_.empty() && !done_) {
                    worker_idle_ = true;
                    changed_.wait(lock);
                }
                worker_idle_ = false;
                if (waiting_.empty()) {
                    return;  // done, and every batch run
                }
                batch = std::move(waiting_.front());
                waiting_.pop_front();
                wake = sender_waits_;
            }
            if (wake) {
                changed_.notify_all();
            }
            run_(batch);
        }
    }

    Setup setup_;
    Run run_;
    Batch batch_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> waiting_;  // oldest first
    std::vector<Batch> spare_;   // emptied batches, for reuse
    bool worker_idle_ = false;   // the worker waits for a batch
    bool sender_waits_ = false;  // the sender waits for room
    bool done_ = false;          // no more batches come
    std::thread worker_;
};

// A queue between two threads that take from it one at a time: put() never
// waits (how far the putting side runs ahead is bounded elsewhere), take()
// waits for an item.
template <class Item>
class Handover {
public:
    void put(Item item) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
    }
    Item take() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !items_.empty(); });
        Item item = std::move(items_.front());
        items_.pop_front();
        return item;
    }
    // Takes an item into `item` if one is there, without waiting.
    bool try_take(Item& item) {
        std::lock_guard lock(mutex_);
        if (items_.empty()) {
            return false;
        }
        item = std::move(items_.front());
        items_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Item> items_;
};

}  // namespace front
