// The sound's worker thread and the bounded queue of batches that feeds it.
#include "front/sound_pipe.h"

#include <utility>

namespace front {

// Passes batches of notes from the sending thread to one worker, which runs them in order. send()
// moves the filled batch into a bounded queue and takes back an emptied one, while work() runs
// each batch outside the lock. After start(), finish() sends the remainder and joins the worker.
void SoundPipe::start(Setup setup, Run run) {
    setup_ = std::move(setup);
    run_ = std::move(run);
    done_ = false;
    worker_ = std::thread([this] { work(); });
}

void SoundPipe::send() {
    renders_ = 0;
    if (batch_.empty()) {
        return;
    }
    std::vector<SoundNote> next;
    bool wake = false;
    {
        std::unique_lock lock(mutex_);
        while (waiting_.size() >= kMaxWaiting) {
            producer_waits_ = true;
            changed_.wait(lock);
        }
        producer_waits_ = false;
        waiting_.push_back(std::move(batch_));
        if (!spare_.empty()) {
            next = std::move(spare_.back());
            spare_.pop_back();
        }
        // Read under the mutex: a worker not yet idle checks the queue before it sleeps, so
        // skipping the notification loses nothing.
        wake = worker_idle_;
    }
    if (wake) {
        changed_.notify_all();
    }
    batch_ = std::move(next);
    batch_.clear();
}

void SoundPipe::work() {
    setup_();
    std::vector<SoundNote> batch;
    for (;;) {
        bool wake = false;
        {
            std::unique_lock lock(mutex_);
            // On the first pass the batch has no capacity, so nothing goes to the spares.
            if (!batch.empty() || batch.capacity() != 0) {
                batch.clear();
                spare_.push_back(std::move(batch));
            }
            while (waiting_.empty() && !done_) {
                worker_idle_ = true;
                changed_.wait(lock);
            }
            worker_idle_ = false;
            // Tests the queue, not done_, so batches still waiting at finish() run first.
            if (waiting_.empty()) {
                return;  // done, and everything carried out
            }
            batch = std::move(waiting_.front());
            waiting_.pop_front();
            wake = producer_waits_;
        }
        if (wake) {
            changed_.notify_all();
        }
        for (const SoundNote& note : batch) {
            run_(note);
        }
    }
}

void SoundPipe::finish() {
    if (!worker_.joinable()) {
        return;
    }
    // Before done_ is set, or the worker could exit without the last batch.
    send();
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

}  // namespace front
