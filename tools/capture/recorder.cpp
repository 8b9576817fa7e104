// The run's recorder: trace lines with their pictures' hashes, frames,
// the audio of the excerpt, the video's frame times, figures and progress.
#include "tools/capture/recorder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/clock.h"
#include "platform/sound.h"

namespace fs = std::filesystem;

namespace capture {

namespace {

constexpr double PassesPerSecond = 1000.0 / 30.0;
constexpr uint32_t RowsPerPosition = 64;

uint64_t AudioFrameAt(uint64_t micros) {
    return micros * platform::sound::OfflineRate / 1000000;
}

uint64_t Origin() {
    return platform::sound::OfflineOriginTicks();
}

// Only files of ours: an output named /dev/null or /dev/full stays.
void RemoveFile(const std::string& path) {
    std::error_code ec;
    if (!path.empty() && fs::is_regular_file(fs::symlink_status(path, ec))) {
        fs::remove(path, ec);
    }
}

} // namespace

Recorder::~Recorder() = default;

void Recorder::Fail(const std::string& message) {
    std::fprintf(stderr, "sandglass-capture: %s\n", message.c_str());
    failed_ = true;
}

bool Recorder::Open() {
    const Options& o = options_;
    if (!o.framesDir.empty()) {
        std::error_code ec;
        fs::create_directories(o.framesDir, ec);
        if (ec) {
            std::fprintf(stderr, "sandglass-capture: cannot create '%s': %s\n", o.framesDir.c_str(),
                         ec.message().c_str());
            return false;
        }
    }
    if (!o.videoFile.empty() && !FfmpegAvailable()) {
        std::fprintf(stderr, "sandglass-capture: --video needs ffmpeg, which is not installed "
                             "(apt-get install ffmpeg)\n");
        return false;
    }
    if (!o.traceFile.empty()) {
        File file = OpenForWriting(o.traceFile);
        if (!file) {
            return false;
        }
        trace_.emplace(std::move(file));
    }
    wavPath_ = o.wavFile;
    if (wavPath_.empty() && !o.videoFile.empty()) {
        wavPath_ = o.videoFile + ".audio.wav";
        wavIsTemporary_ = true;
    }
    if (!wavPath_.empty()) {
        File file = OpenForWriting(wavPath_);
        if (!file) {
            RemoveFile(o.traceFile);
            return false;
        }
        wav_ = std::make_unique<WavWriter>(std::move(file), platform::sound::OfflineRate);
    }
    if (!o.videoFile.empty()) {
        video_ = std::make_unique<VideoEncoder>(
            VideoSettings{o.videoFile, o.videoWidth, o.videoHeight, o.fps, o.crf});
        if (!video_->Ok()) {
            video_.reset();
            wav_.reset();
            RemoveFile(wavPath_);
            RemoveFile(o.traceFile);
            return false;
        }
        frameTimes_ = FrameTimes(o.fps);
    }
    // Times are known now; a pass is known only when the show reaches it.
    audioStarted_ = !o.from || !o.from->isPass;
    if (o.from && !o.from->isPass) {
        audioFirst_ = AudioFrameAt(o.from->micros);
    }
    if (o.until && !o.until->isPass) {
        audioEnd_ = AudioFrameAt(o.until->micros);
    }
    progress_ = isatty(2) != 0;
    return true;
}

// ---- The trace ------------------------------------------------------------

void Recorder::EndLine() {
    if (trace_) {
        const Line& l = *current_;
        trace_->Line(l.pass, l.ms, l.position, l.row, l.drawn, l.hash);
    }
    current_.reset();
}

void Recorder::BeforeFrameService() {
    if (current_) {
        EndLine();
        ++pass_;
    }
}

bool Recorder::EscapeDue() {
    if (!options_.escapeAt || *options_.escapeAt != pass_) {
        return false;
    }
    if (progress_ && shownPercent_ >= 0) {
        std::fputc('\n', stderr);
        progress_ = false;
    }
    return true;
}

void Recorder::AfterFrameService(int drawn, uint32_t timeNow, uint32_t position, uint32_t row,
                                 int part) {
    current_ = Line{pass_, timeNow, position, row, drawn};
    if (drawn && options_.stats) {
        drawing_ = true;
        drawStart_ = Clock::now();
        drawingPart_ = std::clamp(part, 1, 5);
    }
    const uint64_t ticks = platform::clock::VirtualTicks();
    CheckTimePoints(ticks);
    const Options& o = options_;
    if (o.from && o.from->isPass && o.from->pass == pass_ && !frameTimes_.Started()) {
        // A pass that draws begins the excerpt with its own picture.
        if (drawn) {
            startAtNextPicture_ = true;
        } else {
            StartExcerptAt(ticks);
        }
    }
    if (o.until && o.until->isPass && o.until->pass + 1 == pass_) {
        EndExcerptAt(ticks);
    }
    ShowProgress(position, row);
}

void Recorder::Presented(const void* picture, size_t bytes, int pixelBytes) {
    if (trace_) {
        current_->hash = PictureHash(picture, bytes);
    }
    if (options_.raw && WantFrame()) {
        File file = OpenForWriting(FramePath("raw"));
        // Frame pixels are stored little-endian whatever the host.
        std::vector<uint8_t> le(bytes);
        const auto* p = static_cast<const uint8_t*>(picture);
        for (size_t i = 0; i < bytes; i += size_t(pixelBytes)) {
            uint32_t v = 0;
            std::memcpy(&v, p + i, size_t(pixelBytes));
            for (int b = 0; b < pixelBytes; ++b) {
                le[i + size_t(b)] = uint8_t(v >> (8 * b));
            }
        }
        if (!file || std::fwrite(le.data(), 1, bytes, file.get()) != bytes) {
            Fail("cannot write '" + FramePath("raw") + "'");
        }
    }
}

bool Recorder::WantFrame() const {
    return !options_.framesDir.empty() && (!options_.passes || options_.passes->Contains(pass_));
}

std::string Recorder::FramePath(const char* extension) const {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05u.%s", pass_, extension);
    return (fs::path(options_.framesDir) / name).string();
}

// ---- Pictures on screen and the video ----------------------------------------

void Recorder::SurfaceShown(const platform::FrameView& view) {
    if (drawing_) {
        const double us =
            std::chrono::duration<double, std::micro>(Clock::now() - drawStart_).count();
        drawMicros_[drawingPart_ - 1].push_back(us);
        drawing_ = false;
    }
    const SurfaceView surface{view.address, view.width, view.height,
                              view.pitch,   view.bits,  view.rgb555};
    if (!options_.raw && WantFrame()) {
        const std::string path = FramePath("png");
        if (!WritePng(path, ToRgb(surface))) {
            RemoveFile(path);
            failed_ = true;
        }
    }
    if (!video_) {
        return;
    }
    const uint64_t ticks = platform::clock::VirtualTicks();
    CheckTimePoints(ticks);
    if (startAtNextPicture_) {
        startAtNextPicture_ = false;
        StartExcerptAt(ticks);
    }
    VideoUpTo(ticks);
    // The same buffer every time: one copy per picture, no allocation.
    onScreen_.Assign(surface);
    haveOnScreen_ = true;
}

void Recorder::VideoUpTo(uint64_t ticks) {
    if (!video_ || !frameTimes_.Started() || videoEnded_) {
        return;
    }
    const uint32_t due = frameTimes_.TakeDueBefore(std::min(ticks, videoEndTicks_));
    if (due == 0) {
        return;
    }
    SurfacePicture picture;
    if (haveOnScreen_) {
        picture = onScreen_;
    } else { // before the first picture the screen is black
        picture.width = 4;
        picture.height = 3;
        picture.pitch = 8;
        picture.bytes.assign(24, 0);
    }
    if (!video_->Add(std::move(picture), due)) {
        Fail("ffmpeg stopped taking frames");
        video_.reset(); // removes its files
    }
}

void Recorder::StartExcerptAt(uint64_t ticks) {
    if (video_) {
        frameTimes_.Start(ticks);
    }
    if (!audioStarted_) {
        audioFirst_ = std::max(AudioFrameAt(ticks - Origin()), audioFrames_);
        audioStarted_ = true;
    }
}

void Recorder::EndExcerptAt(uint64_t ticks) {
    if (videoEnded_) {
        return;
    }
    VideoUpTo(ticks);
    videoEnded_ = true;
    videoEndTicks_ = ticks;
    audioEnd_ = std::min(audioEnd_, AudioFrameAt(ticks - Origin()));
}

void Recorder::CheckTimePoints(uint64_t ticks) {
    const Options& o = options_;
    if (!frameTimes_.Started() && video_) {
        if (!o.from) {
            StartExcerptAt(Origin());
        } else if (!o.from->isPass && ticks >= Origin() + o.from->micros) {
            StartExcerptAt(Origin() + o.from->micros);
        }
    }
    if (o.until && !o.until->isPass && ticks >= Origin() + o.until->micros) {
        EndExcerptAt(Origin() + o.until->micros);
    }
}

void Recorder::Audio(const int16_t* samples, size_t frames) {
    const uint64_t first = audioFrames_;
    audioFrames_ += frames;
    if (!wav_ || !audioStarted_) {
        return;
    }
    const uint64_t from = std::max(first, audioFirst_);
    const uint64_t to = std::min(audioFrames_, audioEnd_);
    if (from < to) {
        wav_->Append(samples + 2 * (from - first), size_t(to - from));
    }
}

// ---- Figures and progress ---------------------------------------------------

void Recorder::ShowProgress(uint32_t position, uint32_t row) {
    if (!progress_) {
        return;
    }
    const uint64_t all = uint64_t(std::max<uint32_t>(endPosition_, 1)) * RowsPerPosition;
    const uint64_t done = std::min<uint64_t>(uint64_t(position) * RowsPerPosition + row, all);
    const int percent = int(done * 100 / all);
    const Clock::time_point now = Clock::now();
    if (percent == shownPercent_ ||
        (now - lastProgress_ < std::chrono::milliseconds(200) && percent != 100)) {
        return;
    }
    shownPercent_ = percent;
    lastProgress_ = now;
    const double elapsed = std::chrono::duration<double>(now - runStart_).count();
    char left[32] = "";
    if (percent >= 2) {
        const int seconds = int(elapsed * (100 - percent) / percent + 0.5);
        std::snprintf(left, sizeof left, ", %d:%02d left", seconds / 60, seconds % 60);
    }
    std::fprintf(stderr, "\rsandglass-capture: %3d%%, position %2u of %u%s   ", percent, position,
                 endPosition_, left);
}

void Recorder::PrintStats(int showCode) const {
    static const char* const names[5] = {"one", "two", "three", "four", "five"};
    std::fprintf(stderr, "sandglass-capture: drawing and presenting per drawn pass:\n");
    double allMicros = 0;
    for (int part = 0; part < 5; ++part) {
        std::vector<double> v = drawMicros_[part];
        if (v.empty()) {
            continue;
        }
        for (const double us : v) {
            allMicros += us;
        }
        std::sort(v.begin(), v.end());
        const double median = v[v.size() / 2];
        const double p99 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
        std::fprintf(stderr, "  part %-5s %6zu passes  median %8.1f us  99th %8.1f us\n",
                     names[part], v.size(), median, p99);
    }
    const double real = std::chrono::duration<double>(Clock::now() - runStart_).count();
    const double shown = (pass_ + 1) / PassesPerSecond;
    std::fprintf(stderr, "  %u passes, %.1f s of show in %.2f s: %.1f x real time\n", pass_ + 1,
                 shown, real, real > 0 ? shown / real : 0.0);
    std::fprintf(stderr, "  drawing and presenting in all: %.3f s\n", allMicros / 1e6);
    std::fprintf(stderr, "  the show's own exit code: %d\n", showCode);
}

// ---- The end ------------------------------------------------------------------

void Recorder::Discard() {
    trace_.reset();
    wav_.reset();
    video_.reset();
    RemoveFile(options_.traceFile);
    RemoveFile(wavPath_);
}

int Recorder::Finish(int showCode, bool mainReturned) {
    if (current_) {
        EndLine();
    }
    if (progress_ && shownPercent_ >= 0) {
        std::fputc('\n', stderr);
    }
    const Options& o = options_;
    const bool showOk = mainReturned || (showCode == 0 && o.escapeAt);
    if (mainReturned && o.escapeAt && *o.escapeAt > pass_) {
        std::fprintf(stderr,
                     "sandglass-capture: --escape-at %u was not reached: the show ended at pass "
                     "%u\n",
                     *o.escapeAt, pass_);
    }
    if (showOk && (o.from && !audioStarted_)) {
        Fail("--from was not reached: the show ended at pass " + std::to_string(pass_));
    }
    if (video_ && showOk && !failed_) {
        EndExcerptAt(platform::clock::VirtualTicks());
    }
    if (trace_ && !trace_->Close()) {
        Fail("cannot write '" + o.traceFile + "'");
        RemoveFile(o.traceFile);
    }
    trace_.reset();
    if (wav_ && !wav_->Close()) {
        Fail("cannot write '" + wavPath_ + "'");
        RemoveFile(wavPath_);
    }
    wav_.reset();
    if (video_ && showOk && !failed_ && !video_->Finish(wavPath_)) {
        failed_ = true;
    }
    video_.reset(); // unfinished: removes its files
    if (wavIsTemporary_) {
        RemoveFile(wavPath_);
    }
    if (!showOk) {
        // Nothing of a failed show is complete.
        RemoveFile(o.traceFile);
        RemoveFile(o.wavFile);
        std::fprintf(stderr,
                     "sandglass-capture: the show ended with a failure (its exit code %d); "
                     "the files begun are removed\n",
                     showCode);
    }
    if (o.stats) {
        PrintStats(showCode);
    }
    if (failed_) {
        std::fprintf(stderr, "sandglass-capture: some output could not be written\n");
    }
    return showOk && !failed_ ? 0 : 1;
}

} // namespace capture
