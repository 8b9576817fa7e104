// The desktop's latency backend: the sound server's own latency of SDL's
// stream, for SDL's pulseaudio driver (a PulseAudio server, or PipeWire's).
//
// That driver writes a callback's frames to the server only as the server
// asks for them, and calls back as soon as the last of them is written. So at
// the start of a callback everything handed before is in the server and
// nothing of this callback is: the server's latency for the stream at that
// moment (what its queue holds plus its sink's own latency) is how long the
// first frame handed now waits. The server is asked on a connection of our
// own, from the callback, before SDL writes again; the answer comes in a few
// hundred microseconds.
//
// Implements: the stream's latency as the server reports it. Imitates
// nothing; other SDL drivers report none.
#include "platform/sound_latency.h"

#include <SDL.h>
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/sound_outputs.h"

namespace platform::sound::detail {

namespace {
constexpr int64_t ConnectWaitNs = 500'000'000;
constexpr int64_t QueryWaitNs = 2'000'000;
} // namespace

struct LatencyProbe {
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    uint32_t stream = PA_INVALID_INDEX; // SDL's stream, as the server's sink input
    pa_operation* pending = nullptr;    // a question not yet answered
    bool answered = false;
    bool broken = false; // the connection or the stream is gone: no more questions
    int64_t latencyUs = 0;

    LatencyProbe() = default;
    LatencyProbe(const LatencyProbe&) = delete;
    LatencyProbe& operator=(const LatencyProbe&) = delete;
    ~LatencyProbe() {
        if (pending) {
            pa_operation_cancel(pending);
            pa_operation_unref(pending);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop) {
            pa_mainloop_free(loop);
        }
    }

    // Runs the loop until `done` holds or `deadlineNs` passes; false when the
    // loop failed (the connection is lost).
    template <class Done> bool RunUntil(int64_t deadlineNs, Done done) {
        while (!done()) {
            const int64_t left = deadlineNs - NowNs();
            if (left <= 0) {
                return true;
            }
            if (pa_mainloop_prepare(loop, int(left / 1000)) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0) {
                return false;
            }
        }
        return true;
    }

    bool Finished(pa_operation* operation) const {
        return pa_operation_get_state(operation) != PA_OPERATION_RUNNING;
    }
    // Lets go of the question once it is answered; true when none is waiting.
    bool Settled() {
        if (pending && Finished(pending)) {
            pa_operation_unref(pending);
            pending = nullptr;
        }
        return pending == nullptr;
    }
};

void LatencyProbeClose::operator()(LatencyProbe* probe) const {
    delete probe;
}

namespace {

// The newest sink input of this process is SDL's stream: the program opens one device.
void OnListed(pa_context*, const pa_sink_input_info* info, int last, void* userdata) {
    auto* probe = static_cast<LatencyProbe*>(userdata);
    if (last != 0 || info == nullptr) {
        return;
    }
    const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (pid != nullptr && std::strtol(pid, nullptr, 10) == long(getpid()) &&
        (probe->stream == PA_INVALID_INDEX || info->index > probe->stream)) {
        probe->stream = info->index;
    }
}

void OnAnswer(pa_context*, const pa_sink_input_info* info, int last, void* userdata) {
    auto* probe = static_cast<LatencyProbe*>(userdata);
    if (last < 0) {
        probe->broken = true; // the stream is no longer there
        return;
    }
    if (last == 0 && info != nullptr) {
        probe->latencyUs = int64_t(info->buffer_usec) + int64_t(info->sink_usec);
        probe->answered = true;
    }
}

} // namespace

LatencyProbeHandle OpenLatencyProbe(uint32_t /*device*/, int /*rate*/) {
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver == nullptr || std::strcmp(driver, "pulseaudio") != 0) {
        return nullptr;
    }
    LatencyProbeHandle probe(new LatencyProbe);
    LatencyProbe& p = *probe;
    p.loop = pa_mainloop_new();
    if (p.loop == nullptr) {
        return nullptr;
    }
    p.context = pa_context_new(pa_mainloop_get_api(p.loop), "Sandglass latency");
    // The server SDL found is running: never start one of our own.
    if (p.context == nullptr ||
        pa_context_connect(p.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return nullptr;
    }
    const int64_t deadline = NowNs() + ConnectWaitNs;
    const bool settled = p.RunUntil(deadline, [&p] {
        const pa_context_state_t state = pa_context_get_state(p.context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!settled || pa_context_get_state(p.context) != PA_CONTEXT_READY) {
        return nullptr;
    }
    pa_operation* list = pa_context_get_sink_input_info_list(p.context, OnListed, &p);
    if (list == nullptr) {
        return nullptr;
    }
    const bool listed = p.RunUntil(deadline, [&] { return p.Finished(list); }) && p.Finished(list);
    pa_operation_unref(list);
    if (!listed || p.stream == PA_INVALID_INDEX) {
        return nullptr;
    }
    return probe;
}

bool QueryHeld(LatencyProbe& p, int64_t /*nowNs*/, HeldTime* held) {
    if (p.broken) {
        return false;
    }
    if (p.pending) { // last time's answer was late: take it now, ask again next time
        p.broken = pa_mainloop_iterate(p.loop, 0, nullptr) < 0;
        if (p.broken || !p.Settled()) {
            return false;
        }
    }
    p.answered = false;
    const int64_t asked = NowNs();
    p.pending = pa_context_get_sink_input_info(p.context, p.stream, OnAnswer, &p);
    p.broken = p.pending == nullptr ||
               !p.RunUntil(asked + QueryWaitNs, [&p] { return p.Finished(p.pending); });
    if (p.broken || !p.Settled() || !p.answered) {
        return false;
    }
    // The server took its figure somewhere between the question and the answer.
    const int64_t answeredAt = NowNs();
    held->atNs = asked + (answeredAt - asked) / 2;
    held->heldNs = p.latencyUs * 1000;
    return true;
}

} // namespace platform::sound::detail
