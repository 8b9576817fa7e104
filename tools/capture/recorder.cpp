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
#include "tools/capture/cleanup.h"

namespace fs = std::filesystem;

namespace capture {

namespace {

// One pass per 30 ms, about 33.3 a second.
constexpr double PassesPerSecond = 1000.0 / 30.0;
constexpr uint32_t RowsPerPosition = 64;

// Multiplies before dividing, so only the final result is rounded down to a whole stereo frame.
uint64_t AudioFrameAt(uint64_t micros) {
    return micros * platform::sound::OfflineRate / 1000000;
}

// The virtual clock's tick at the show's first audio sample. Ticks count microseconds, so ticks
// minus this is a time of the show, and this plus a ShowPoint's micros is a tick.
uint64_t Origin() {
    return platform::sound::OfflineOriginTicks();
}

// Only files of ours: an output named /dev/null or /dev/full stays.
void RemoveFile(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links, so an output reached through a symbolic link is left
    // alone too.
    if (!path.empty() && fs::is_regular_file(fs::symlink_status(path, ec))) {
        fs::remove(path, ec);
    }
    cleanup::Forget(path);
}

// An absolute path keeps naming the same file if the working folder changes during the run. Empty
// stays empty, since it means that the output was not asked for.
std::string Absolute(const std::string& path) {
    return path.empty() ? path : fs::absolute(path).lexically_normal().string();
}

} // namespace

// The paths are made from options_, not from the parameter, which has been moved from by then.
Recorder::Recorder(Options options, uint32_t endPosition, std::optional<uint64_t> endMicros)
    : options_(std::move(options)), endPosition_(endPosition), endMicros_(endMicros),
      tracePath_(Absolute(options_.traceFile)), framesDir_(Absolute(options_.framesDir)),
      videoPath_(Absolute(options_.videoFile)) {}

Recorder::~Recorder() = default;

void Recorder::FailWriting(const std::string& shown, int error) {
    Fail("cannot write '" + shown + "'" +
         (error ? std::string(": ") + std::strerror(error) : std::string()));
}

// Only notes the failure and lets the run go on. Finish reads failed_, leaves the video unfinished
// and returns 1.
void Recorder::Fail(const std::string& message) {
    std::fprintf(stderr, "sandglass-capture: %s\n", message.c_str());
    failed_ = true;
}

// Prints the reason itself before returning false, and removes what it had begun by then.
bool Recorder::Open() {
    const Options& o = options_;
    if (!o.videoFile.empty() && !FfmpegAvailable()) {
        std::fprintf(stderr, "sandglass-capture: --video needs ffmpeg, which is not installed "
                             "(apt-get install ffmpeg)\n");
        return false;
    }
    if (!o.videoFile.empty()) {
        // ffmpeg writes the video last, seeking back for its index: a file
        // only, and found writable before anything is begun.
        std::error_code ec;
        const fs::file_status status = fs::status(videoPath_, ec);
        if (fs::exists(status) && !fs::is_regular_file(status)) {
            std::fprintf(stderr, "sandglass-capture: cannot write '%s': not a regular file\n",
                         o.videoFile.c_str());
            return false;
        }
        // The returned File is a temporary that closes at once: this only proves the path
        // writable, and leaves an empty file listed for clean-up.
        if (!OpenForWriting(videoPath_, o.videoFile)) {
            return false;
        }
    }
    if (!o.framesDir.empty()) {
        std::error_code ec;
        // Must be asked before the folder is created: RemoveFrames removes only a folder that was
        // not there before.
        framesDirMade_ = !fs::exists(framesDir_, ec);
        if (framesDirMade_) {
            cleanup::AddFolder(framesDir_);
        }
        fs::create_directories(framesDir_, ec);
        if (ec) {
            std::fprintf(stderr, "sandglass-capture: cannot create '%s': %s\n", o.framesDir.c_str(),
                         ec.message().c_str());
            // The video's file is the only one begun so far.
            RemoveFile(videoPath_);
            return false;
        }
    }
    if (!o.traceFile.empty()) {
        File file = OpenForWriting(tracePath_, o.traceFile);
        if (!file) {
            Discard();
            return false;
        }
        trace_.emplace(std::move(file));
    }
    wavPath_ = Absolute(o.wavFile);
    wavShown_ = o.wavFile;
    // The video needs the sound as a file even when no WAV was asked for. For "show.mp4" it is
    // "show.mp4.audio.wav"; messages name the video instead, and Finish removes the file.
    if (wavPath_.empty() && !o.videoFile.empty()) {
        wavPath_ = videoPath_ + ".audio.wav";
        wavShown_ = o.videoFile;
        wavIsTemporary_ = true;
    }
    if (!wavPath_.empty()) {
        File file = OpenForWriting(wavPath_, wavShown_);
        if (!file) {
            Discard();
            return false;
        }
        wav_ = std::make_unique<WavWriter>(std::move(file), platform::sound::OfflineRate);
    }
    if (!o.videoFile.empty()) {
        const VideoSettings settings{videoPath_, o.videoFile, o.videoWidth, o.videoHeight, o.fps,
                                     o.crf,      o.preset,    o.lossless,   o.youtube};
        video_ = std::make_unique<VideoEncoder>(settings, SpareProcessors());
        if (!video_->Ok()) {
            Discard();
            return false;
        }
        frameTimes_ = FrameTimes(o.fps);
    }
    // Times are known now; a pass is known only when the show reaches it.
    audioStarted_ = !o.from || !o.from->isPass;
    // Together with audioEnd_ below this lets Audio cut time-based excerpts to the exact sample,
    // without waiting for a call at that moment.
    if (o.from && !o.from->isPass) {
        audioFirst_ = AudioFrameAt(o.from->micros);
    }
    if (o.until && !o.until->isPass) {
        audioEnd_ = AudioFrameAt(o.until->micros);
    }
    // The progress line rewrites itself, so it is shown only when standard error is a terminal.
    progress_ = isatty(2) != 0;
    return true;
}

// ---- The trace ------------------------------------------------------------

void Recorder::EndLine() {
    // The line stays open from AfterFrameService until here, because the picture's hash arrives in
    // between, through Presented.
    if (trace_) {
        const Line& l = *current_;
        trace_->Line(l.pass, l.ms, l.position, l.row, l.drawn, l.hash);
    }
    current_.reset();
}

// Ends the previous pass. On the first call there is none, so numbering starts at 0; the last pass
// has no later call and its line is written by Finish.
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
    // Ends the progress line, so later messages begin on a line of their own, and stops further
    // progress.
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
        // Kept within 1 to 5 because SurfaceShown uses it, less one, as an index into drawMicros_.
        drawingPart_ = std::clamp(part, 1, 5);
    }
    const uint64_t ticks = platform::clock::VirtualTicks();
    CheckTimePoints(ticks);
    const Options& o = options_;
    // Handles only a start given as a pass; times are left to CheckTimePoints. Once the frame
    // times run, the start is not taken again.
    if (o.from && o.from->isPass && o.from->pass == pass_ && !frameTimes_.Started()) {
        // A pass that draws begins the excerpt with its own picture.
        if (drawn) {
            startAtNextPicture_ = true;
        } else {
            StartExcerptAt(ticks);
        }
    }
    // The last pass belongs to the excerpt, so the end comes with the next one: until 1200 ends at
    // pass 1201. The sum is 64-bit, so the largest pass number does not wrap round to 0.
    if (o.until && o.until->isPass && uint64_t(o.until->pass) + 1 == pass_) {
        EndExcerptAt(ticks);
    }
    // A moving position or row counts as music still playing; Audio sets the same mark for any
    // sample that is not silent. ShowStuck measures from the later of the two.
    if (position != lastPosition_ || row != lastRow_) {
        lastPosition_ = position;
        lastRow_ = row;
        musicChangedTicks_ = ticks;
    }
    ShowProgress(position, row);
}

bool Recorder::ShowStuck() {
    const uint64_t ticks = platform::clock::VirtualTicks();
    // Before any audio has arrived there is no music whose end could be judged, so a slow
    // beginning is not taken for a stuck show.
    if (audioFrames_ == 0 || ticks - musicChangedTicks_ < MusicEndGraceMicros) {
        return false;
    }
    if (progress_ && shownPercent_ >= 0) {
        std::fputc('\n', stderr);
        progress_ = false;
    }
    // The min turns a last change before the origin into time 0 instead of an unsigned wrap to a
    // huge one.
    Fail("the show did not end: the music ended at " +
         ShowTime(musicChangedTicks_ - std::min(musicChangedTicks_, Origin())) + " (position " +
         std::to_string(lastPosition_) + ", row " + std::to_string(lastRow_) + "), and " +
         std::to_string(MusicEndGraceMicros / 1000000) +
         " s later the show still ran; the files begun are removed");
    return true;
}

// Must come between AfterFrameService, which sets current_, and the next BeforeFrameService, which
// clears it: the hash goes into the line open at that time.
void Recorder::Presented(const void* picture, size_t bytes, int pixelBytes) {
    if (trace_) {
        current_->hash = PictureHash(picture, bytes);
    }
    if (options_.raw && WantFrame()) {
        const std::string path = FramePath("raw");
        // Noted before the file is opened, so RemoveFrames also finds one that was only partly
        // written.
        framesWritten_.push_back(path);
        File file = OpenForWriting(path, ShownFramePath("raw"));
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
        if (file) {
            CheckedFile checked(std::move(file));
            checked.Write(le.data(), bytes);
            if (!checked.Close()) {
                FailWriting(ShownFramePath("raw"), checked.Error());
                RemoveFile(path);
            }
        } else {
            // OpenForWriting has already printed the reason, so only the flag is set.
            failed_ = true;
        }
    }
}

bool Recorder::WantFrame() const {
    // Without a pass list every pass qualifies, but no frame is wanted without a folder for them.
    return !options_.framesDir.empty() && (!options_.passes || options_.passes->Contains(pass_));
}

std::string Recorder::FramePath(const char* extension) const {
    char name[32];
    // Zero-padded so that names sort in pass order: pass 42 gives "frame-00042". Passes from
    // 100000 on simply take more digits.
    std::snprintf(name, sizeof name, "frame-%05u.%s", pass_, extension);
    return (fs::path(framesDir_) / name).string();
}

std::string Recorder::ShownFramePath(const char* extension) const {
    // The same file name under the folder as the user typed it, for messages only.
    return (fs::path(options_.framesDir) / fs::path(FramePath(extension)).filename()).string();
}

// ---- Pictures on screen and the video ----------------------------------------

void Recorder::SurfaceShown(const platform::FrameView& view) {
    // Closes the measurement begun in AfterFrameService. Clearing drawing_ means a further surface
    // in the same pass is not counted as a second drawing.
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
        framesWritten_.push_back(path); // listed for the clean-up by the writer
        // Made with the first frame wanted, so a run without PNG frames starts no writer.
        if (!frames_) {
            frames_ = std::make_unique<FrameWriter>(SpareProcessors());
        }
        frames_->Add(path, ShownFramePath("png"), SurfacePicture::CopyOf(surface));
    }
    const uint64_t ticks = platform::clock::VirtualTicks();
    // Before the video is brought up to date below, so that a start or end time already passed
    // takes effect first.
    CheckTimePoints(ticks);
    if (startAtNextPicture_) { // a --from pass that draws: with this picture
        startAtNextPicture_ = false;
        StartExcerptAt(ticks);
    }
    if (!video_) {
        return;
    }
    // Has to precede the Assign: the video frames due before now still show the picture that was
    // on screen until this moment. The other way round each picture would appear too early.
    VideoUpTo(ticks);
    // The same buffer every time: one copy per picture, no allocation.
    onScreen_.Assign(surface);
    haveOnScreen_ = true;
}

void Recorder::VideoUpTo(uint64_t ticks) {
    if (!video_ || !frameTimes_.Started() || videoEnded_) {
        return;
    }
    // Several frames can be due at once when a picture stays up for long, or none when pictures
    // follow each other faster than the video's frame rate. The limit keeps frames past the
    // excerpt's end out.
    const uint32_t due = frameTimes_.TakeDueBefore(std::min(ticks, videoEndTicks_));
    if (due == 0) {
        return;
    }
    SurfacePicture picture;
    if (haveOnScreen_) {
        picture = onScreen_;
    } else { // before the first picture the screen is black
        // The smallest 4:3 picture: 3 rows of 8 bytes make the 24 zero bytes below.
        picture.width = 4;
        picture.height = 3;
        picture.pitch = 8;
        picture.bytes.assign(24, 0);
    }
    // The picture is handed over once, with the number of video frames it fills.
    if (!video_->Add(std::move(picture), due)) {
        Fail("ffmpeg stopped taking frames");
        // With video_ gone the later calls return early, so the failure is reported once while the
        // trace and the audio go on.
        video_.reset(); // removes its files
    }
}

void Recorder::StartExcerptAt(uint64_t ticks) {
    if (video_) {
        frameTimes_.Start(ticks);
    }
    if (!audioStarted_) {
        // Samples already delivered were dropped while audioStarted_ was false and cannot be
        // fetched back, so the excerpt starts no earlier than the next one to come. A start given
        // as a time was set in Open and is left alone here.
        audioFirst_ = std::max(AudioFrameAt(ticks - Origin()), audioFrames_);
        audioStarted_ = true;
    }
}

void Recorder::EndExcerptAt(uint64_t ticks) {
    // The first end wins. Finish calls this again for every good run with a video, which must not
    // move an end already set by --until.
    if (videoEnded_) {
        return;
    }
    // The frames still due must be taken before videoEnded_ is set, since VideoUpTo does nothing
    // afterwards.
    VideoUpTo(ticks);
    videoEnded_ = true;
    videoEndTicks_ = ticks;
    // The smaller of the two, so an end set in Open from a time is not moved later.
    audioEnd_ = std::min(audioEnd_, AudioFrameAt(ticks - Origin()));
}

void Recorder::CheckTimePoints(uint64_t ticks) {
    const Options& o = options_;
    if (!frameTimes_.Started() && video_) {
        if (!o.from) {
            // Starts at the origin and not at the present tick, so the time before the first
            // picture is filled too, with black.
            StartExcerptAt(Origin());
        } else if (!o.from->isPass && ticks >= Origin() + o.from->micros) {
            // Passes on the exact time asked for, not the tick at which it was noticed: with 83.5
            // s wanted and a call at 83.51 s, the video still begins at 83.5 s. The end below
            // works the same way.
            StartExcerptAt(Origin() + o.from->micros);
        }
    }
    if (o.until && !o.until->isPass && ticks >= Origin() + o.until->micros) {
        EndExcerptAt(Origin() + o.until->micros);
    }
}

void Recorder::Audio(const int16_t* samples, size_t frames) {
    const uint64_t first = audioFrames_;
    // Counts all audio of the show, written or not, so that it stays the position on the show's
    // own scale that audioFirst_ and audioEnd_ refer to.
    audioFrames_ += frames;
    if (std::any_of(samples, samples + 2 * frames, [](int16_t v) { return v != 0; })) {
        musicChangedTicks_ = platform::clock::VirtualTicks();
    }
    if (!wav_ || !audioStarted_) {
        return;
    }
    // Keeps the part of this block inside the excerpt. A block of 500 frames from 1000, with an
    // excerpt from 1200 to 1400, skips 200 frames (400 samples) and appends 200.
    const uint64_t from = std::max(first, audioFirst_);
    const uint64_t to = std::min(audioFrames_, audioEnd_);
    if (from < to) {
        wav_->Append(samples + 2 * (from - first), size_t(to - from));
    }
}

// ---- Figures and progress ---------------------------------------------------

int Recorder::StretchPercent(uint32_t position, uint32_t row) const {
    const Options& o = options_;
    // The stretch being written: the excerpt, when the audio or the video has one.
    const bool excerpt = (o.from || o.until) && (wav_ || video_);
    const uint64_t first = excerpt && o.from ? o.from->StartMicros() : 0;
    // The largest value stands for an unknown end; an --until below can still supply one.
    uint64_t last = endMicros_.value_or(~0ull);
    if (excerpt && o.until) {
        last = std::min(last, o.until->EndMicros());
    }
    if (last == ~0ull || last <= first) { // the show's length unknown: by its positions
        // At least one position, so there is no division by zero. With an end position of 40,
        // position 10 and row 32 are 672 of 2560 rows: 26 percent.
        const uint64_t all = uint64_t(std::max<uint32_t>(endPosition_, 1)) * RowsPerPosition;
        const uint64_t done = std::min<uint64_t>(uint64_t(position) * RowsPerPosition + row, all);
        return int(done * 100 / all);
    }
    const uint64_t origin = Origin();
    const uint64_t ticks = platform::clock::VirtualTicks();
    const uint64_t now = ticks < origin ? 0 : ticks - origin;
    // Held between 0 and 100. For a stretch from 60 s to 120 s, 75 s gives 25; before its start
    // the result is 0.
    return now <= first ? 0 : int(std::min(now - first, last - first) * 100 / (last - first));
}

void Recorder::ShowProgress(uint32_t position, uint32_t row) {
    if (!progress_) {
        return;
    }
    const int percent = StretchPercent(position, row);
    const Clock::time_point now = Clock::now();
    // The clock for the estimate starts when the stretch first shows progress, so the time spent
    // reaching a late excerpt does not spoil it.
    if (percent > 0 && !stretchBegun_) {
        stretchBegun_ = true;
        stretchStart_ = now;
    }
    // Printed only when the number changes and at most five times a second, but 100 is let through
    // at once, as no later call may come to show it.
    if (percent == shownPercent_ ||
        (now - lastProgress_ < std::chrono::milliseconds(200) && percent != 100)) {
        return;
    }
    shownPercent_ = percent;
    lastProgress_ = now;
    // Only the stretch's own pace tells how long the rest of it takes.
    const double elapsed = std::chrono::duration<double>(now - stretchStart_).count();
    char left[32] = "";
    if (percent >= 2 && stretchBegun_) {
        // Assumes that the rest runs at the same pace: 10 s for 25 percent leaves 30 s, shown as
        // 0:30. Percentages below 2 are too coarse to go by and would include a division by 0.
        const int seconds = int(elapsed * (100 - percent) / percent + 0.5);
        std::snprintf(left, sizeof left, ", %d:%02d left", seconds / 60, seconds % 60);
    }
    // The carriage return overwrites the previous line, and the trailing blanks cover what a
    // slightly longer one left behind.
    std::fprintf(stderr, "\rsandglass-capture: %3d%%, position %2u of %u%s   ", percent, position,
                 endPosition_, left);
}

void Recorder::PrintStats(int showCode) const {
    static const char* const names[5] = {"one", "two", "three", "four", "five"};
    std::fprintf(stderr, "sandglass-capture: drawing and presenting per drawn pass:\n");
    double allMicros = 0;
    for (int part = 0; part < 5; ++part) {
        // A copy, because it is sorted below and this method leaves the recorder unchanged.
        std::vector<double> v = drawMicros_[part];
        if (v.empty()) {
            continue;
        }
        for (const double us : v) {
            allMicros += us;
        }
        std::sort(v.begin(), v.end());
        // The upper middle for an even count: index 2 of 4 values.
        const double median = v[v.size() / 2];
        // With 200 values this is index 198; the min keeps the index inside the list.
        const double p99 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
        std::fprintf(stderr, "  part %-5s %6zu passes  median %8.1f us  99th %8.1f us\n",
                     names[part], v.size(), median, p99);
    }
    const double real = std::chrono::duration<double>(Clock::now() - runStart_).count();
    // Passes count from 0, hence the one added: 2000 passes are 60 s of show.
    const double shown = (pass_ + 1) / PassesPerSecond;
    std::fprintf(stderr, "  %u passes, %.1f s of show in %.2f s: %.1f x real time\n", pass_ + 1,
                 shown, real, real > 0 ? shown / real : 0.0);
    std::fprintf(stderr, "  drawing and presenting in all: %.3f s\n", allMicros / 1e6);
    std::fprintf(stderr, "  the show's own exit code: %d\n", showCode);
}

// ---- The end ------------------------------------------------------------------

void Recorder::RemoveFrames() {
    // The frames go first, because the folder can be removed only once it is empty.
    for (const std::string& path : framesWritten_) {
        RemoveFile(path);
    }
    framesWritten_.clear();
    if (framesDirMade_) {
        std::error_code ec;
        fs::remove(framesDir_, ec); // only when empty: nothing else of ours was in it
        cleanup::Forget(framesDir_);
    }
}

// The writers are closed before their files are removed; the WAV writer still writes its header
// while closing. Paths of outputs not asked for are empty and are passed over.
void Recorder::Discard() {
    frames_.reset();
    trace_.reset();
    wav_.reset();
    video_.reset();
    RemoveFile(tracePath_);
    RemoveFile(wavPath_);
    RemoveFile(videoPath_);
    RemoveFrames();
}

// The order matters: the last line and the frames first, then the trace and the audio, and the
// video last, because it takes in the closed WAV file and is finished only if nothing before it
// failed.
int Recorder::Finish(int showCode, bool mainReturned) {
    if (current_) {
        EndLine();
    }
    if (frames_ && !frames_->Finish()) {
        failed_ = true;
    }
    frames_.reset();
    if (progress_ && shownPercent_ >= 0) {
        std::fputc('\n', stderr);
    }
    const Options& o = options_;
    // A show that left by its exit code counts as good only if that code is 0 and an escape was
    // asked for; otherwise it is a failure, even with code 0.
    const bool showOk = mainReturned || (showCode == 0 && o.escapeAt);
    if (mainReturned && o.escapeAt && *o.escapeAt > pass_) {
        std::fprintf(stderr,
                     "sandglass-capture: --escape-at %u was not reached: the show ended at pass "
                     "%u\n",
                     *o.escapeAt, pass_);
    }
    // An excerpt that never began is no file worth keeping.
    const bool excerptMissing = showOk && o.from && !audioStarted_ && (wav_ || video_);
    if (excerptMissing) {
        Fail("--from " + o.from->Text() + " was not reached: the show ended at pass " +
             std::to_string(pass_) + "; the excerpt's files are removed");
    }
    // Gives the last picture its remaining frames up to the present time; if --until has already
    // ended the excerpt this changes nothing.
    if (video_ && showOk && !failed_) {
        EndExcerptAt(platform::clock::VirtualTicks());
    }
    if (trace_ && !trace_->Close()) {
        FailWriting(o.traceFile, trace_->Error());
        RemoveFile(tracePath_);
    }
    trace_.reset();
    // Closed before the video is finished, so that the header holds the real sizes when the
    // encoder is given the file.
    if (wav_ && (!wav_->Close() || excerptMissing)) {
        if (!excerptMissing) {
            // A missing excerpt has been reported above, so only a real write failure is reported
            // here.
            FailWriting(wavShown_, wav_->Error());
        }
        RemoveFile(wavPath_);
    }
    wav_.reset();
    bool videoDone = false;
    // Any earlier failure, even of a single frame or the trace, leaves the video unfinished, and
    // it is removed below.
    if (video_ && showOk && !failed_) {
        videoDone = video_->Finish(wavPath_);
        failed_ = failed_ || !videoDone;
    }
    video_.reset(); // unfinished: removes its files
    if (!videoDone) {
        RemoveFile(videoPath_);
    }
    // After the video's Finish, which needs this file; removed whether or not the video succeeded.
    if (wavIsTemporary_) {
        RemoveFile(wavPath_);
    }
    if (!showOk) {
        // Nothing of a failed show is complete.
        RemoveFile(tracePath_);
        RemoveFile(wavPath_);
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
    // Comes last, so that until this point a signal still finds the listed files to remove.
    cleanup::KeepFiles(); // what is left is complete
    // Returns 0 only if the show ended well and no output failed, whatever the show's own exit
    // code was.
    return showOk && !failed_ ? 0 : 1;
}

} // namespace capture
