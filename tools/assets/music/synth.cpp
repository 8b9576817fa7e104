// Instrument synthesis.
//   helpers: noise, envelopes of the data, conversion to 16-bit, tuning search
//   drums:   kick, snare, hats, crash (one-shot, 33452 Hz)
//   voices:  bass, pad, lead (looped whole cycles), bell (one-shot FM)
#include "tools/assets/music/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace synth {
namespace {

constexpr double Pi = std::numbers::pi;
constexpr double MiddleC = 261.6255653005986;
constexpr double C4Rate = 8363.0; // frames per second a sample plays at on C-4, untuned

// Deterministic white noise in -1..1.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed) {}
    double Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483647.5 - 1.0;
    }

private:
    uint32_t state_;
};

size_t Frames(double seconds) {
    return static_cast<size_t>(seconds * OneShotRate);
}

double Time(size_t i) {
    return static_cast<double>(i) / OneShotRate;
}

// Linear ramps over the first and last frames, so a one-shot starts and ends at zero.
void Ramp(std::vector<double>& x, size_t in, size_t out) {
    for (size_t i = 0; i < in && i < x.size(); ++i) {
        x[i] *= static_cast<double>(i) / static_cast<double>(in);
    }
    for (size_t i = 0; i < out && i < x.size(); ++i) {
        x[x.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(out);
    }
}

// Scales so that the largest magnitude is `peak` of full scale, and rounds to 16 bits.
std::vector<int16_t> ToPcm(const std::vector<double>& x, double peak) {
    double top = 0.0;
    for (double v : x) {
        top = std::max(top, std::fabs(v));
    }
    const double scale = top > 0.0 ? peak * 32767.0 / top : 0.0;
    std::vector<int16_t> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        out[i] = static_cast<int16_t>(std::lround(std::clamp(x[i] * scale, -32767.0, 32767.0)));
    }
    return out;
}

// A second-order high-pass by repeated differencing, for the bright drums.
std::vector<double> Brighten(const std::vector<double>& x) {
    std::vector<double> y(x.size());
    double p1 = 0.0, p2 = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        y[i] = x[i] - 2.0 * p1 + p2;
        p2 = p1;
        p1 = x[i];
    }
    return y;
}

// The "metal" of the cymbals: six square waves at unrelated pitches.
double Metal(double t, double scale) {
    static constexpr double PartialHz[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double sum = 0.0;
    for (double f : PartialHz) {
        sum += std::sin(2.0 * Pi * f * scale * t) >= 0.0 ? 1.0 : -1.0;
    }
    return sum / 6.0;
}

xm::Instrument OneShot(const char* name, std::vector<int16_t> frames, uint8_t volume,
                       uint8_t panning) {
    xm::Instrument ins;
    ins.name = name;
    ins.sample.name = name;
    ins.sample.frames = std::move(frames);
    ins.sample.volume = volume;
    ins.sample.relativeNote = 24;
    ins.sample.finetune = 0;
    ins.sample.panning = panning;
    // A held level with a short fade, so a key-off releases without a click.
    ins.volumeEnvelope.points = {{0, 64}, {1, 64}};
    ins.volumeEnvelope.sustain = 1;
    ins.fadeout = 0x800;
    return ins;
}

std::vector<int16_t> Cymbal(double seconds, double decay, double noiseMix, double scale,
                            uint32_t seed) {
    Noise noise(seed);
    std::vector<double> x(Frames(seconds));
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = Time(i);
        x[i] = (Metal(t, scale) * (1.0 - noiseMix) + noise.Next() * noiseMix);
    }
    x = Brighten(x);
    double lp = 0.0; // takes the edge off the very top
    for (size_t i = 0; i < x.size(); ++i) {
        lp += 0.7 * (x[i] - lp);
        x[i] = lp * std::exp(-Time(i) / decay);
    }
    Ramp(x, 12, x.size() / 8);
    return ToPcm(x, 0.9);
}

// A loop of `cycles` whole cycles of `period` frames: partial h of a voice at `c` cycles per
// loop has h * c cycles in it, so the end joins the start exactly.
struct Partial {
    int voiceCycles;
    int harmonic;
    double amplitude;
};

std::vector<int16_t> Loop(int period, int cycles, const std::vector<Partial>& partials) {
    const size_t n = static_cast<size_t>(period) * static_cast<size_t>(cycles);
    std::vector<double> x(n, 0.0);
    for (const Partial& p : partials) {
        const size_t m = static_cast<size_t>(p.voiceCycles * p.harmonic); // cycles in the loop
        for (size_t i = 0; i < n; ++i) {
            // The phase wraps on whole cycles, so the seam is exact and the argument small.
            const double phase = static_cast<double>((i * m) % n) / static_cast<double>(n);
            x[i] += p.amplitude * std::sin(2.0 * Pi * phase);
        }
    }
    return ToPcm(x, 0.9);
}

// The period within [lo, hi] whose tuning error is the smallest.
int BestPeriod(int lo, int hi) {
    int best = lo;
    for (int p = lo; p <= hi; ++p) {
        if (std::fabs(TuneCycle(p).cents) < std::fabs(TuneCycle(best).cents)) {
            best = p;
        }
    }
    return best;
}

xm::Instrument Looped(const char* name, int period, int cycles, std::vector<Partial> partials,
                      uint8_t volume, uint8_t panning) {
    xm::Instrument ins;
    ins.name = name;
    ins.sample.name = name;
    ins.sample.frames = Loop(period, cycles, partials);
    ins.sample.loopStart = 0;
    ins.sample.loopLength = static_cast<uint32_t>(ins.sample.frames.size());
    ins.sample.volume = volume;
    ins.sample.panning = panning;
    const Tuning t = TuneCycle(period);
    ins.sample.relativeNote = t.relativeNote;
    ins.sample.finetune = t.finetune;
    return ins;
}

} // namespace

Tuning TuneCycle(double framesPerCycle) {
    const double semis = 12.0 * std::log2(MiddleC * framesPerCycle / C4Rate);
    const long steps = std::lround(semis * 16.0); // sixteenths of a semitone
    const long rel = static_cast<long>(std::floor((static_cast<double>(steps) + 8.0) / 16.0));
    const long fine = steps - rel * 16; // -8..7
    Tuning t;
    t.relativeNote = static_cast<int8_t>(rel);
    t.finetune = static_cast<int8_t>(fine * 8);
    t.cents = (static_cast<double>(steps) / 16.0 - semis) * 100.0;
    return t;
}

xm::Instrument Kick() {
    std::vector<double> x(Frames(0.42));
    double phase = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = Time(i);
        const double hz = 44.0 + 120.0 * std::exp(-t / 0.032);
        const double body = std::sin(phase) * std::exp(-t / 0.2);
        const double beater = std::sin(2.0 * Pi * 1400.0 * t) * std::exp(-t / 0.003) * 0.25;
        x[i] = std::tanh(1.8 * (body + beater));
        phase += 2.0 * Pi * hz / OneShotRate;
    }
    Ramp(x, 8, x.size() / 6);
    return OneShot("kick", ToPcm(x, 0.95), 64, 128);
}

xm::Instrument Snare() {
    Noise noise(0x5A11D);
    std::vector<double> x(Frames(0.32));
    double lp = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = Time(i);
        const double tone =
            (std::sin(2.0 * Pi * 188.0 * t) + 0.6 * std::sin(2.0 * Pi * 334.0 * t)) *
            std::exp(-t / 0.045);
        lp += 0.55 * (noise.Next() - lp);
        x[i] = 0.55 * tone + lp * std::exp(-t / 0.085);
    }
    Ramp(x, 16, x.size() / 5);
    return OneShot("snare", ToPcm(x, 0.9), 56, 128);
}

xm::Instrument ClosedHat() {
    return OneShot("closed hat", Cymbal(0.11, 0.022, 0.5, 1.9, 0xC105ED), 36, 150);
}

xm::Instrument OpenHat() {
    return OneShot("open hat", Cymbal(0.5, 0.15, 0.5, 1.9, 0x09E11), 30, 150);
}

xm::Instrument Crash() {
    return OneShot("crash", Cymbal(1.2, 0.35, 0.7, 2.6, 0xC7A5), 34, 110);
}

xm::Instrument Bass() {
    std::vector<Partial> partials;
    for (int h = 1; h <= 40; ++h) {
        const double lowpass = 1.0 / (1.0 + std::pow(h / 7.0, 2.0));
        partials.push_back({1, h, (h == 1 ? 1.6 : 1.0) / h * lowpass});
    }
    xm::Instrument ins = Looped("bass", BestPeriod(224, 320), 1, partials, 46, 128);
    // Plucked attack falling to a held body; a short release.
    ins.volumeEnvelope.points = {{0, 0}, {1, 64}, {8, 46}, {40, 36}, {46, 0}};
    ins.volumeEnvelope.sustain = 3;
    ins.fadeout = 0x400;
    return ins;
}

xm::Instrument Pad(const char* name, uint8_t panning) {
    // Three detuned saws at 128, 129 and 126 cycles per loop, of unequal strength, so that
    // their beating swirls slowly instead of pulsing.
    struct Voice {
        int cycles;
        double level;
    };
    std::vector<Partial> partials;
    for (const Voice v : {Voice{128, 1.0}, Voice{129, 0.5}, Voice{126, 0.3}}) {
        for (int h = 1; h <= 12; ++h) {
            const double lowpass = 1.0 / (1.0 + std::pow(h / 4.0, 2.0));
            partials.push_back({v.cycles, h, v.level * lowpass / h});
        }
    }
    const int period = BestPeriod(112, 160);
    xm::Instrument ins = Looped(name, period, 128, partials, 30, panning);
    ins.volumeEnvelope.points = {{0, 0}, {6, 50}, {16, 64}, {40, 56}, {90, 0}};
    ins.volumeEnvelope.sustain = 3;
    ins.fadeout = 0x200;
    return ins;
}

xm::Instrument Lead() {
    // Brass: a saw with its second to fifth harmonics lifted.
    std::vector<Partial> partials;
    for (int h = 1; h <= 14; ++h) {
        const double lift = (h >= 2 && h <= 5) ? 1.35 : 1.0;
        const double lowpass = 1.0 / (1.0 + std::pow(h / 9.0, 2.0));
        partials.push_back({1, h, lift * lowpass / h});
    }
    xm::Instrument ins = Looped("lead", BestPeriod(96, 160), 1, partials, 46, 128);
    ins.volumeEnvelope.points = {{0, 0}, {1, 48}, {3, 64}, {9, 52}, {50, 44}, {56, 0}};
    ins.volumeEnvelope.sustain = 4;
    ins.fadeout = 0x600;
    ins.vibratoSweep = 0x30;
    ins.vibratoDepth = 3;
    ins.vibratoRate = 10;
    return ins;
}

xm::Instrument Bell() {
    // Glass bell: FM with a falling index, and a bright inharmonic partial that dies first.
    std::vector<double> x(Frames(1.8));
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = Time(i);
        const double w = 2.0 * Pi * MiddleC * t;
        const double index = 1.8 * std::exp(-t / 0.2) + 0.25;
        x[i] = std::sin(w + index * std::sin(2.0 * w)) * std::exp(-t / 0.6) +
               0.3 * std::sin(4.07 * w) * std::exp(-t / 0.12);
    }
    Ramp(x, 8, x.size() / 10);
    return OneShot("bell", ToPcm(x, 0.9), 34, 100);
}

} // namespace synth
