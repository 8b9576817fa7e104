// The sound library's core: mark ring, sample FIFO, renderer and player.
#include "platform/sound_core.h"

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/sound.h"

namespace platform::sound::detail {

namespace {

uint64_t Pack(const Label& l) {
    return uint64_t(l.position & 0xFFFF) | uint64_t(l.pattern & 0xFFFF) << 16 |
           uint64_t(l.row & 0xFFFF) << 32 | uint64_t(l.playId & 0xFFFF) << 48;
}

Label Unpack(uint64_t packed, uint32_t loopCount) {
    Label l;
    l.position = uint32_t(packed & 0xFFFF);
    l.pattern = uint32_t(packed >> 16 & 0xFFFF);
    l.row = uint32_t(packed >> 32 & 0xFFFF);
    l.playId = uint32_t(packed >> 48 & 0xFFFF);
    l.loopCount = loopCount;
    return l;
}
} // namespace

uint64_t FramesIn(int64_t ns, int rate) {
    if (ns <= 0) {
        return 0;
    }
    // 128 bits: hours of nanoseconds times the rate do not fit in 64.
    return uint64_t((__int128(ns) * rate) / 1000000000);
}

// ---- MarkRing -------------------------------------------------------------

void MarkRing::Push(const Mark& mark) {
    const uint64_t n = count_.load(std::memory_order_relaxed);
    Slot& slot = slots_[n % Size];
    slot.sequence.store(2 * n + 1, std::memory_order_relaxed);
    slot.frame.store(mark.frame, std::memory_order_release);
    slot.packed.store(Pack(mark.label), std::memory_order_release);
    slot.loopCount.store(mark.label.loopCount, std::memory_order_release);
    slot.sequence.store(2 * n + 2, std::memory_order_release);
    count_.store(n + 1, std::memory_order_release);
}

bool MarkRing::LabelAt(uint64_t frame, Label* label) const {
    const uint64_t count = count_.load(std::memory_order_acquire);
    const uint64_t oldest = count > Size ? count - Size : 0;
    for (uint64_t n = count; n-- > oldest;) {
        const Slot& slot = slots_[n % Size];
        const uint64_t before = slot.sequence.load(std::memory_order_acquire);
        const uint64_t slotFrame = slot.frame.load(std::memory_order_acquire);
        const uint64_t packed = slot.packed.load(std::memory_order_acquire);
        const uint32_t loops = slot.loopCount.load(std::memory_order_acquire);
        const uint64_t after = slot.sequence.load(std::memory_order_acquire);
        if (before != 2 * n + 2 || after != before) {
            return false; // overwritten while we read: far older than anything heard
        }
        if (slotFrame <= frame) {
            *label = Unpack(packed, loops);
            return true;
        }
    }
    return false;
}

// ---- SampleFifo -----------------------------------------------------------

SampleFifo::SampleFifo(size_t capacityFrames)
    : capacity_(std::max<size_t>(capacityFrames, 64)), samples_(capacity_ * OutputChannels) {}

int16_t* SampleFifo::WriteSpan(size_t* frames) {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    const uint64_t tail = tail_.load(std::memory_order_acquire);
    const size_t free = capacity_ - size_t(head - tail);
    const size_t at = size_t(head % capacity_);
    *frames = std::min(free, capacity_ - at);
    return samples_.data() + at * OutputChannels;
}

void SampleFifo::Commit(size_t frames) {
    head_.store(head_.load(std::memory_order_relaxed) + frames, std::memory_order_release);
}

void SampleFifo::Unwrite() {
    head_.store(tail_.load(std::memory_order_relaxed), std::memory_order_release);
}

size_t SampleFifo::Pop(int16_t* out, size_t frames) {
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    const uint64_t head = head_.load(std::memory_order_acquire);
    const size_t take = std::min(frames, size_t(head - tail));
    if (out) {
        const size_t at = size_t(tail % capacity_);
        const size_t first = std::min(take, capacity_ - at);
        std::memcpy(out, samples_.data() + at * OutputChannels,
                    first * OutputChannels * sizeof(int16_t));
        std::memcpy(out + first * OutputChannels, samples_.data(),
                    (take - first) * OutputChannels * sizeof(int16_t));
    }
    tail_.store(tail + take, std::memory_order_release);
    return take;
}

// ---- Renderer -------------------------------------------------------------

void Renderer::Start(openmpt::module* module, bool loop, uint32_t playId) {
    module_ = module;
    loop_ = loop;
    ended_ = false;
    emptyReads_ = 0;
    haveLabel_ = false;
    label_ = Label{};
    label_.playId = playId;
    // The song end is ours to handle: "continue" goes on from the restart
    // position on the next read, "stop" renders nothing more.
    module->set_repeat_count(0);
    module->ctl_set_text("play.at_end", loop ? "continue" : "stop");
    module->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, interpolation_);
    module->ctl_set_integer("dither", 0); // the same module gives the same samples
    played_ = 0;
    module->set_position_order_row(0, 0);
}

size_t Renderer::ChunkFrames() const {
    // At most 1 ms, so that a row change is placed to within 1 ms; and at most
    // one tick (2.5 / tempo seconds), so that no chunk holds two of them.
    const int tempo = std::max(1, module_->get_current_tempo());
    const size_t tick = size_t(rate_) * 5 / (2 * size_t(tempo));
    return std::max<size_t>(1, std::min<size_t>(size_t(rate_) / 1000, tick));
}

size_t Renderer::NextPiece() const {
    return module_ && !ended_ ? ChunkFrames() - size_t(played_ % ChunkFrames()) : 0;
}

size_t Renderer::Render(int16_t* out, size_t frames, uint64_t frame, MarkRing& marks) {
    const size_t asked = frames;
    while (frames > 0) {
        if (!module_ || ended_) {
            std::memset(out, 0, frames * OutputChannels * sizeof(int16_t));
            return asked;
        }
        // Pieces on a grid from the play's start: a tick that is a whole
        // number of chunks then begins exactly at a piece. A piece is read
        // whole or not at all, so that where the output's buffer happens to
        // end moves neither a sample nor a label.
        const size_t want = NextPiece();
        if (want > frames) {
            break;
        }
        const size_t got = module_->read_interleaved_stereo(rate_, want, out);
        if (got == want) {
            // After a read the module stands on the tick of the piece's last
            // frame; labelling the piece with it places a row change at most
            // one chunk early, and exactly when ticks are whole chunks.
            Label now = label_;
            now.position = uint32_t(module_->get_current_order());
            now.pattern = uint32_t(module_->get_current_pattern());
            now.row = uint32_t(module_->get_current_row());
            if (!haveLabel_ || !(now == label_)) {
                label_ = now;
                haveLabel_ = true;
                marks.Push({frame, label_});
            }
            emptyReads_ = 0;
        }
        // A short read is the song's end: what it rendered still belongs to
        // the last row, and the module now reads back the restart position,
        // so that is not taken as a label.
        out += got * OutputChannels;
        frames -= got;
        frame += got;
        played_ += got;
        if (got == 0) {
            // The song's end: the next read of a looped song goes on from the
            // restart position; a song played once ends here, its label kept
            // for ever (the end latch). A module that renders nothing ends too.
            if (!loop_ || ++emptyReads_ > 1) {
                ended_ = true;
                continue;
            }
            ++label_.loopCount;
            played_ = 0;
        }
    }
    return asked - frames;
}

// ---- Player ---------------------------------------------------------------

Player::Player(int rate, int interpolation, size_t fifoFrames) : rate_(rate), fifo_(fifoFrames) {
    renderer_.SetFormat(rate, interpolation);
}

uint64_t Player::Post(const Command& command) {
    std::lock_guard<std::mutex> lock(commandLock_);
    commands_.push_back(command);
    return ++posted_;
}

uint64_t Player::PostPlay(openmpt::module* module, bool loop, uint32_t playId) {
    return Post({module, loop, playId});
}

uint64_t Player::PostedSequence() {
    std::lock_guard<std::mutex> lock(commandLock_);
    return posted_;
}

uint64_t Player::PostStop() {
    return Post({nullptr, false, 0});
}

void Player::ApplyCommands() {
    std::vector<Command> commands;
    uint64_t posted;
    {
        std::lock_guard<std::mutex> lock(commandLock_);
        commands.swap(commands_);
        posted = posted_;
    }
    for (const Command& c : commands) {
        if (c.module) {
            renderer_.Start(c.module, c.loop, c.playId);
        } else {
            renderer_.Stop();
        }
    }
    applied_.store(posted, std::memory_order_release);
}

size_t Player::Fill(size_t most) {
    size_t done = 0;
    while (done < most) {
        size_t frames = 0;
        int16_t* span = fifo_.WriteSpan(&frames);
        if (frames == 0) {
            break;
        }
        if (staged_ > 0) { // the rest of a piece that did not fit
            const size_t n = std::min(frames, staged_);
            std::memcpy(span, staging_.data() + stagedAt_ * OutputChannels,
                        n * OutputChannels * sizeof(int16_t));
            fifo_.Commit(n);
            stagedAt_ += n;
            staged_ -= n;
            done += n;
            continue;
        }
        // The limit is never less than a piece, so that it splits none.
        const size_t room = std::min(frames, std::max(most - done, renderer_.NextPiece()));
        const size_t n = renderer_.Render(span, room, fifo_.Head(), marks_);
        if (n > 0) {
            fifo_.Commit(n);
            done += n;
            continue;
        }
        // The next piece is longer than the span (at the ring's end, or with
        // the FIFO nearly full): it is read whole aside and handed on in parts.
        const size_t piece = renderer_.NextPiece();
        staging_.resize(piece * OutputChannels);
        staged_ = renderer_.Render(staging_.data(), piece, fifo_.Head(), marks_);
        stagedAt_ = 0;
    }
    return done;
}

void Player::DropRenderedAhead() {
    fifo_.Unwrite();
    staged_ = 0;
}

size_t Player::Hand(int16_t* out, size_t frames) {
    const size_t got = Paused() ? 0 : fifo_.Pop(out, frames);
    if (out && got < frames) {
        std::memset(out + got * OutputChannels, 0,
                    (frames - got) * OutputChannels * sizeof(int16_t));
    }
    return got;
}

void Player::Publish(uint32_t queued, int64_t nowNs) {
    const uint64_t s = timingSequence_.load(std::memory_order_relaxed);
    timingSequence_.store(s + 1, std::memory_order_relaxed);
    timingHanded_.store(fifo_.Tail(), std::memory_order_release);
    timingQueued_.store(queued, std::memory_order_release);
    timingStampNs_.store(nowNs, std::memory_order_release);
    timingSequence_.store(s + 2, std::memory_order_release);
}

uint64_t Player::HeardAt(int64_t nowNs, int64_t aheadNs) const {
    uint64_t handed;
    uint32_t queued;
    int64_t stamp;
    for (;;) {
        const uint64_t before = timingSequence_.load(std::memory_order_acquire);
        handed = timingHanded_.load(std::memory_order_acquire);
        queued = timingQueued_.load(std::memory_order_acquire);
        stamp = timingStampNs_.load(std::memory_order_acquire);
        const uint64_t after = timingSequence_.load(std::memory_order_acquire);
        if (before == after && (before & 1) == 0) {
            break;
        }
        std::this_thread::yield(); // the writer was caught mid-way; let it finish
    }
    const uint64_t waiting = std::min<uint64_t>(queued, handed);
    const uint64_t played = std::min<uint64_t>(FramesIn(nowNs - stamp, rate_), waiting);
    const uint64_t heard = handed - waiting + played;
    if (aheadNs >= 0) {
        return heard + FramesIn(aheadNs, rate_);
    }
    return heard - std::min(heard, FramesIn(-aheadNs, rate_));
}

} // namespace platform::sound::detail
