// The trace's picture hashes, computed off the show's thread: the show hands a
// copy of each presented picture to a bounded queue, and hash workers take the
// pictures in batches (of 4, or 16 with AVX-512), hashed in one interleaved loop
// (FNV-1a is one long multiply chain per picture; several keep the multiplier busy).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace capture {

class HashQueue {
public:
    // Pictures of `pictureBytes` each; `workers` threads (at least 1).
    HashQueue(size_t pictureBytes, int workers);
    ~HashQueue(); // waits for the pictures in hand, then joins the workers
    HashQueue(const HashQueue&) = delete;
    HashQueue& operator=(const HashQueue&) = delete;

    // Copies `picture` into the queue and returns its ticket (0, 1, 2 ... in
    // order). Only while InHand() < Depth(): the caller takes the oldest
    // first when the queue is full. Push, TryTake, Take, InHand: one thread
    // only (the show's).
    uint64_t Push(const void* picture);
    size_t InHand() const { return size_t(pushed_ - taken_); }
    size_t Depth() const { return depth_; }
    // The hash of `ticket` when it is done (true), else false at once. Tickets
    // are taken in order, each once; taking one frees its place in the queue.
    bool TryTake(uint64_t ticket, uint64_t* hash);
    // As TryTake, but waits until the hash is done.
    uint64_t Take(uint64_t ticket);

    static constexpr size_t MaxBatch = 16; // pictures a worker hashes in one loop, at most
    static constexpr size_t WakeAt = 16;   // pictures waiting when a sleeping worker is woken

private:
    void Work();
    bool ClaimableLocked() const;

    size_t bytes_;
    size_t batch_; // what Fnv1a64Batch takes here
    size_t depth_; // pictures held at most
    std::vector<uint8_t> pictures_;
    std::vector<uint64_t> hashes_;
    std::vector<bool> done_;
    std::vector<uint8_t> repeat_; // the same picture as the ticket before (bytes: read unlocked)
    static constexpr size_t NoSlot = size_t(-1);
    size_t copied_ = NoSlot; // where the last picture copied is (the show's thread)
    uint64_t lastHash_ = 0;  // of the last ticket taken

    std::mutex lock_;
    std::condition_variable work_;  // workers: pictures to claim, or the end
    std::condition_variable ready_; // the show: a hash done, or a place free
    uint64_t pushed_ = 0;
    uint64_t claimed_ = 0;
    uint64_t taken_ = 0;
    bool waitingForHash_ = false; // the show waits: claim what there is, not a full batch
    bool closing_ = false;
    int idle_ = 0; // workers waiting for pictures
    std::vector<std::thread> workers_;
};

// The number of hash workers for the processors this process may run on:
// one per processor beyond the show's own, at least one, at most four.
int DefaultHashWorkers();

} // namespace capture
