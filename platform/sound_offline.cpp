// The offline output: the frame heard is exactly the next one handed out.
// The music is rendered on the caller's thread, or ahead on a thread of its
// own (AheadRenderer) while the caller takes it.
#include <algorithm>

#include "platform/sound.h"
#include "platform/sound_outputs.h"

namespace platform::sound::detail {

void AheadRenderer::Start(Player& player) {
    if (Running()) {
        return;
    }
    player_ = &player;
    quit_ = false;
    thread_ = std::thread([this] { Loop(); });
}

void AheadRenderer::Stop() {
    if (!Running()) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void AheadRenderer::Loop() {
    Player& player = *player_;
    const size_t half = player.FifoCapacity() / 2;
    for (;;) {
        // In steps, so that a consumer waiting for a few frames has them
        // without waiting for the whole FIFO to fill.
        player.Fill(Step);
        std::unique_lock<std::mutex> hold(lock_);
        wake_.notify_all(); // a consumer may wait for these frames
        if (!quit_ && player.Full()) {
            // Sleeps above half, unless a consumer waits for more than is there.
            wake_.wait(hold, [&] { return quit_ || player.Buffered() < std::max(half, wanted_); });
        }
        if (quit_) {
            return;
        }
    }
}

void AheadRenderer::WaitFor(size_t frames) {
    frames = std::min(frames, player_->FifoCapacity());
    if (player_->Buffered() >= frames) {
        return;
    }
    std::unique_lock<std::mutex> hold(lock_);
    wanted_ = frames;
    wake_.notify_all(); // the thread may sleep above half; it must fill now
    wake_.wait(hold, [&] { return player_->Buffered() >= frames; });
    wanted_ = 0;
}

void AheadRenderer::Taken() {
    if (player_->Buffered() < player_->FifoCapacity() / 2) {
        // Under the lock, so that the thread cannot miss it between its test and its wait.
        std::lock_guard<std::mutex> hold(lock_);
        wake_.notify_all();
    }
}

void RenderThrough(Player& player, uint64_t frame, AheadRenderer* ahead) {
    const uint64_t handed = player.Handed();
    if (frame < handed) {
        return; // rendered long ago
    }
    const size_t frames = size_t(std::min<uint64_t>(frame - handed + 1, player.FifoCapacity()));
    if (ahead != nullptr && ahead->Running()) {
        ahead->WaitFor(frames);
    } else if (player.Buffered() < frames) {
        player.Fill();
    }
}

void RenderOfflineFrames(Player& player, int16_t* out, size_t frames, AheadRenderer* ahead) {
    const bool threaded = ahead != nullptr && ahead->Running();
    while (frames > 0) {
        // Keep one frame rendered beyond what is handed out, so that the
        // label of the next frame is known when the status is asked for.
        if (threaded) {
            ahead->WaitFor(std::min(frames, player.FifoCapacity() - 1) + 1);
        } else {
            player.Fill();
        }
        const size_t n = std::min(frames, player.Buffered() - 1);
        player.Hand(out, n);
        player.Publish(0, 0);
        if (threaded) {
            ahead->Taken();
        }
        if (out) {
            out += n * OutputChannels;
        }
        frames -= n;
    }
}

} // namespace platform::sound::detail
