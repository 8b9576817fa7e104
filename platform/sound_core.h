// The sound library's core, shared by every output:
//   Renderer    turns a libopenmpt module into samples in pieces of at most one
//               tick (and 1 ms), each read whole, and labels each piece with its
//               order, pattern, row and loop count.
//   SampleFifo  the rendered samples between the player and the output.
//   MarkRing    where each label change starts, as a global frame index.
//   Player      the three together, the commands from the main thread, and
//               the timing the output publishes, from which the main thread
//               computes the frame being heard now.
// Global frame index: every frame that ever passes the FIFO, silence included,
// counted from 0 when the Player is made. It is the output's timeline.
// Threads: one producer (the player: Fill, ApplyCommands), one consumer (the
// output: Hand, Publish), any number of readers (HeardAt, LabelAt).
// Everything they share is atomic or handed over through the FIFO's indices.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace openmpt {
class module;
}

namespace platform::sound::detail {

// What the status shows for one stretch of rendered music.
struct Label {
    uint32_t position = 0;
    uint32_t pattern = 0;
    uint32_t row = 0;
    uint32_t loopCount = 0;
    uint32_t playId = 0; // the play handle the music belongs to
    bool operator==(const Label&) const = default;
};

struct Mark {
    uint64_t frame; // global index of the first frame with this label
    Label label;
};

// Single producer, many readers; the newest 1024 label changes are kept.
class MarkRing {
public:
    void Push(const Mark& mark);
    // The label of the newest mark at or before `frame`; false when there is
    // none (nothing rendered yet, or everything that old has been overwritten).
    bool LabelAt(uint64_t frame, Label* label) const;

private:
    static constexpr size_t Size = 1024;
    struct Slot {
        std::atomic<uint64_t> sequence{0}; // 2n+1 while mark n is written, 2n+2 after
        std::atomic<uint64_t> frame{0};
        std::atomic<uint64_t> packed{0}; // position, pattern, row, playId: 16 bits each
        std::atomic<uint32_t> loopCount{0};
    };
    Slot slots_[Size];
    std::atomic<uint64_t> count_{0};
};

// Single producer, single consumer ring of interleaved stereo frames.
class SampleFifo {
public:
    explicit SampleFifo(size_t capacityFrames);
    size_t Capacity() const { return capacity_; }
    uint64_t Head() const { return head_.load(std::memory_order_acquire); } // frames written
    uint64_t Tail() const { return tail_.load(std::memory_order_acquire); } // frames taken

    // Producer: the longest contiguous free stretch (frames in *frames), then Commit.
    int16_t* WriteSpan(size_t* frames);
    void Commit(size_t frames);
    // Producer, only while no consumer runs: forgets what was not taken yet.
    void Unwrite();

    // Consumer: copies (or with null `out` drops) up to `frames`; returns how many.
    size_t Pop(int16_t* out, size_t frames);

private:
    size_t capacity_;
    std::vector<int16_t> samples_;
    std::atomic<uint64_t> head_{0};
    std::atomic<uint64_t> tail_{0};
};

// Renders one play of one module. Used by one thread at a time.
class Renderer {
public:
    void SetFormat(int rate, int interpolation) {
        rate_ = rate;
        interpolation_ = interpolation;
    }
    // Rewinds `module` to order 0, row 0; the next Render plays it. Loop: restart from the restart
    // position at the end; else stop there and keep the last label.
    void Start(openmpt::module* module, bool loop, uint32_t playId);
    void Stop() { module_ = nullptr; }
    bool Uses(const openmpt::module* module) const { return module_ && module_ == module; }

    // Writes as many whole pieces as fit in `frames` (all of them as silence
    // when stopped or ended) and pushes a mark wherever the label changes;
    // `frame` is the global index of out[0]. Returns the frames written: 0
    // when the next piece is longer than `frames`.
    size_t Render(int16_t* out, size_t frames, uint64_t frame, MarkRing& marks);
    // The frames of the next piece: to the next 1 ms grid point of the play
    // (at most a thousandth of the rate); 0 when stopped or ended.
    size_t NextPiece() const;

private:
    size_t ChunkFrames() const;
    openmpt::module* module_ = nullptr;
    int rate_ = 48000;
    int interpolation_ = 0;
    bool loop_ = false;
    bool ended_ = false;
    int emptyReads_ = 0;
    uint64_t played_ = 0; // frames since the start or the last restart
    bool haveLabel_ = false;
    Label label_;
};

class Player {
public:
    // `fifoFrames`: how far the player renders ahead of the output.
    Player(int rate, int interpolation, size_t fifoFrames);
    int Rate() const { return rate_; }
    size_t FifoCapacity() const { return fifo_.Capacity(); }

    // ---- Main thread: commands, applied by the player in order.
    // Returns the command's sequence number; AppliedSequence reaches it when done.
    uint64_t PostPlay(openmpt::module* module, bool loop, uint32_t playId);
    uint64_t PostStop();
    uint64_t PostedSequence();
    uint64_t AppliedSequence() const { return applied_.load(std::memory_order_acquire); }

    // ---- Player thread.
    void ApplyCommands();
    // Renders until the FIFO is full, or about `most` frames (a piece is
    // never split by it); returns the frames added.
    size_t Fill(size_t most = SIZE_MAX);
    bool Full() const { return Buffered() == FifoCapacity(); }
    // Single-threaded use only (offline): drops what was rendered ahead, so
    // that a play started now is heard from the next frame handed out.
    void DropRenderedAhead();

    // ---- Any thread: the viewer's pause. While paused the output takes
    // nothing (Hand gives silence), so the music goes on from the very next
    // frame on resume; the player keeps the FIFO full meanwhile.
    void SetPaused(bool paused) { paused_.store(paused, std::memory_order_release); }
    bool Paused() const { return paused_.load(std::memory_order_acquire); }

    // ---- Output (the FIFO's consumer).
    // Takes up to `frames` frames into `out` (null: drops them), silence where
    // the FIFO runs short or all of it while paused. Returns the frames taken
    // from the FIFO.
    size_t Hand(int16_t* out, size_t frames);
    // Publishes the timing: of the frames handed so far, `queued` are still
    // waiting in the output at `nowNs` and will be heard from then on, one
    // frame per sample period.
    void Publish(uint32_t queued, int64_t nowNs);
    uint64_t Handed() const { return fifo_.Tail(); }
    size_t Buffered() const { return size_t(fifo_.Head() - fifo_.Tail()); }

    // ---- Any thread.
    // The global frame being heard at `nowNs`: handed minus queued, advanced
    // at the rate since the last publication, never past what was handed;
    // then moved by `aheadNs` at the rate (forward beyond what was handed,
    // into what the player has rendered ahead; back at most to frame 0).
    uint64_t HeardAt(int64_t nowNs, int64_t aheadNs = 0) const;
    bool LabelAt(uint64_t frame, Label* label) const { return marks_.LabelAt(frame, label); }

private:
    struct Command {
        openmpt::module* module; // null: stop
        bool loop;
        uint32_t playId;
    };
    uint64_t Post(const Command& command);

    int rate_;
    SampleFifo fifo_;
    MarkRing marks_;
    Renderer renderer_;
    // A piece read whole that the FIFO could not take at once (player thread).
    std::vector<int16_t> staging_;
    size_t stagedAt_ = 0;
    size_t staged_ = 0;

    std::mutex commandLock_;
    std::vector<Command> commands_;
    uint64_t posted_ = 0; // under commandLock_
    std::atomic<uint64_t> applied_{0};
    std::atomic<bool> paused_{false};

    // The timing, written by the output, read by anyone, as a sequence lock.
    std::atomic<uint64_t> timingSequence_{0};
    std::atomic<uint64_t> timingHanded_{0};
    std::atomic<uint32_t> timingQueued_{0};
    std::atomic<int64_t> timingStampNs_{0};
};

// Frames at `rate` in `ns` nanoseconds, truncated; 0 for negative spans.
uint64_t FramesIn(int64_t ns, int rate);

} // namespace platform::sound::detail
