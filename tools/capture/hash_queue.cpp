// The bounded picture queue and its hash workers.
#include "tools/capture/hash_queue.h"

#include <sched.h>

#include <algorithm>
#include <cstring>

#include "tools/capture/outputs.h"

namespace capture {

HashQueue::HashQueue(size_t pictureBytes, int workers)
    : bytes_(pictureBytes), batch_(std::min(MaxBatch, Fnv1a64BatchWidth())),
      depth_(WakeAt * 2 + batch_ * size_t(std::max(1, workers))), pictures_(depth_ * bytes_),
      hashes_(depth_), done_(depth_, false), repeat_(depth_, 0) {
    for (int i = 0; i < std::max(1, workers); ++i) {
        workers_.emplace_back([this] { Work(); });
    }
}

HashQueue::~HashQueue() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        closing_ = true;
    }
    work_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

uint64_t HashQueue::Push(const void* picture) {
    const uint64_t ticket = pushed_; // only this thread moves it
    const size_t slot = size_t(ticket % depth_);
    // A picture like the last one copied (a still scene) has its hash: it is
    // neither copied nor hashed again. That copy stays in place until a
    // different picture takes its place.
    const bool repeat =
        copied_ != NoSlot && std::memcmp(pictures_.data() + copied_ * bytes_, picture, bytes_) == 0;
    if (!repeat) {
        // The place is ours until pushed_ moves past it: no worker reads it yet.
        std::memcpy(pictures_.data() + slot * bytes_, picture, bytes_);
        copied_ = slot;
    }
    std::unique_lock<std::mutex> hold(lock_);
    repeat_[slot] = repeat;
    done_[slot] = repeat;
    ++pushed_;
    // Workers are woken for a good run of pictures, not for each batch: a
    // wake-up costs the show's thread more than copying a picture.
    if (idle_ > 0 && pushed_ - claimed_ == WakeAt) {
        hold.unlock();
        work_.notify_one();
    }
    return ticket;
}

bool HashQueue::TryTake(uint64_t ticket, uint64_t* hash) {
    std::lock_guard<std::mutex> hold(lock_);
    const size_t slot = size_t(ticket % depth_);
    if (ticket != taken_ || ticket >= pushed_ || !done_[slot]) {
        return false;
    }
    *hash = repeat_[slot] ? lastHash_ : hashes_[slot];
    lastHash_ = *hash;
    ++taken_;
    return true;
}

uint64_t HashQueue::Take(uint64_t ticket) {
    uint64_t hash = 0;
    std::unique_lock<std::mutex> hold(lock_);
    const size_t slot = size_t(ticket % depth_);
    waitingForHash_ = true;
    work_.notify_all(); // a partial batch is better than waiting for more pictures
    ready_.wait(hold, [&] { return ticket < pushed_ && done_[slot]; });
    waitingForHash_ = false;
    hash = repeat_[slot] ? lastHash_ : hashes_[slot];
    lastHash_ = hash;
    ++taken_;
    return hash;
}

bool HashQueue::ClaimableLocked() const {
    const uint64_t waiting = pushed_ - claimed_;
    return waiting >= WakeAt || (waiting > 0 && (waitingForHash_ || closing_));
}

void HashQueue::Work() {
    std::unique_lock<std::mutex> hold(lock_);
    bool running = false; // still working through a run: take on without waiting
    for (;;) {
        if (!running || pushed_ == claimed_) {
            ++idle_;
            work_.wait(hold,
                       [this] { return ClaimableLocked() || (closing_ && pushed_ == claimed_); });
            --idle_;
        }
        if (pushed_ == claimed_) {
            return; // closing, nothing left
        }
        const uint64_t first = claimed_;
        const size_t count = size_t(std::min<uint64_t>(batch_, pushed_ - claimed_));
        claimed_ += count;
        running = pushed_ - claimed_ > 0;
        if (pushed_ - claimed_ >= WakeAt && idle_ > 0) {
            work_.notify_one(); // more than one worker can take
        }
        hold.unlock();
        const void* pictures[MaxBatch] = {};
        size_t slots[MaxBatch] = {};
        size_t n = 0;
        for (size_t i = 0; i < count; ++i) {
            const size_t slot = size_t((first + i) % depth_);
            if (!repeat_[slot]) { // set before the claim, read under no lock after it
                slots[n] = slot;
                pictures[n++] = pictures_.data() + slot * bytes_;
            }
        }
        uint64_t hashes[MaxBatch] = {};
        Fnv1a64Batch(pictures, n, bytes_, hashes);
        hold.lock();
        for (size_t i = 0; i < n; ++i) {
            hashes_[slots[i]] = hashes[i];
            done_[slots[i]] = true;
        }
        ready_.notify_all();
    }
}

int DefaultHashWorkers() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(cpus - 1, 1, 4);
}

} // namespace capture
