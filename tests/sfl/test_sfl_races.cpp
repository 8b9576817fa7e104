// sfl under concurrency and interruption: many writers and readers on one
// library at once, locks that survive a library renamed over, waiting and
// --no-wait, creators racing for one name, a folder swapped for a link
// while extraction runs, adds killed in the middle of a member, and the
// temporary files that killed rewrites leave.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/library/library_fixture.h"
#include "tests/sfl/sfl_runner.h"

namespace {

using testlib::Entry;
using testlib::Header;
using testlib::Pattern;
using testlib::ReadAll;
using testlib::WriteAll;
using testsfl::Finish;
using testsfl::FolderNames;
using testsfl::Sfl;
using testsfl::SflChild;
using testsfl::SflRun;
using testsfl::Spawn;

// Drives sfl as separate child processes in a scratch folder and judges it by exit status, error
// text and the exact bytes left on disk. Spawn starts a child that runs alongside the test and
// Finish collects its result, while Sfl gives the result of a run directly. Between Spawn and
// Finish a test can take flock locks, rename files or send signals. Expected libraries are put
// together from Header, Entry and Pattern, so a changed layout shows up here as a byte mismatch.
class SflRaces : public testlib::ScratchDir {};

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// With WNOHANG, waitpid returns 0 while the child has not ended. A child that has already exited
// is reaped by this call and its status dropped, so ask only where the child is expected to be
// still waiting.
bool StillRunning(const SflChild& child) {
    int status = 0;
    return waitpid(child.pid, &status, WNOHANG) == 0;
}

TEST_F(SflRaces, ConcurrentWritersAndReadersLoseNothing) {
    WriteAll("keep", Pattern(3000, 1));
    WriteAll("swap", Pattern(2000, 2));
    ASSERT_EQ(Sfl({"create", "lib.dat", "keep", "swap"}).status, 0);
    // The replaces all put in these same bytes, so the final content of swap does not depend on
    // which one runs last.
    WriteAll("swap", Pattern(5001, 3)); // what every replace puts in

    // Adds of distinct members from 1 KB to about 3 MB, with replaces (which
    // rename a new library over the old) in between.
    constexpr int Adds = 12;
    std::vector<std::string> names;
    std::vector<SflChild> writers;
    // The sources are all written before the first writer starts, so no add can read a file that
    // is still growing. Sizes run from 1024 to 1024 + 11 * 260000 = 2861024 bytes.
    for (int i = 0; i < Adds; ++i) {
        names.push_back("m" + std::to_string(i));
        WriteAll(names.back(), Pattern(1024 + size_t(i) * 260000, unsigned(10 + i)));
    }
    for (int i = 0; i < Adds; ++i) {
        writers.push_back(Spawn({"add", "lib.dat", names[size_t(i)]}, "add" + std::to_string(i)));
        // True for i = 0, 3, 6 and 9, which gives four replaces among the twelve adds.
        if (i % 3 == 0) {
            writers.push_back(Spawn({"replace", "lib.dat", "swap"}, "rep" + std::to_string(i)));
        }
    }
    // Readers never see half a write.
    for (int i = 0; i < 15; ++i) {
        const SflRun check = Sfl({"check", "lib.dat"});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
    }
    for (const SflChild& writer : writers) {
        const SflRun run = Finish(writer);
        EXPECT_EQ(run.status, 0) << writer.tag << ": " << run.err;
    }

    const SflRun list = Sfl({"list", "lib.dat"});
    // rfind with position 0 can match only at the start, so this is a prefix test. The count is
    // the 12 adds plus keep and swap, 14 in all; replaces add no member.
    EXPECT_EQ(list.out.rfind("lib.dat: " + std::to_string(Adds + 2) + " members\n", 0), 0u)
        << list.out;
    std::filesystem::create_directory("out");
    const SflRun all = Sfl({"extract-all", "lib.dat", "-C", "out"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(ReadAll("out/keep"), Pattern(3000, 1));
    EXPECT_EQ(ReadAll("out/swap"), Pattern(5001, 3));
    for (int i = 0; i < Adds; ++i) {
        EXPECT_EQ(ReadAll("out/" + names[size_t(i)]),
                  Pattern(1024 + size_t(i) * 260000, unsigned(10 + i)))
            << names[size_t(i)];
    }
    EXPECT_EQ(Sfl({"check", "lib.dat"}).status, 0);
}

TEST_F(SflRaces, WritersWaitOrRefuseAndFollowARenamedLibrary) {
    WriteAll("a", "AAAA");
    WriteAll("b", "BB");
    ASSERT_EQ(Sfl({"create", "lib.dat", "a"}).status, 0);
    const std::string locked =
        "sfl: 'lib.dat' is locked by another process; try again later or leave out --no-wait\n";
    {
        // flock belongs to the open file, not to the process. O_CLOEXEC keeps a spawned sfl from
        // holding a copy of the descriptor, which would keep the lock alive after the test lets
        // go.
        testlib::UniqueFd holder(open("lib.dat", O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(flock(holder.Get(), LOCK_EX), 0);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"add", "--no-wait", "lib.dat", "b"},
              std::vector<std::string>{"list", "--no-wait", "lib.dat"}}) {
            const SflRun refused = Sfl(args);
            EXPECT_EQ(refused.status, 1) << args[0];
            EXPECT_EQ(refused.err, locked) << args[0];
        }
        // A second flock on the same descriptor converts the exclusive lock to a shared one: a
        // reader now gets in, while a writer is still refused.
        ASSERT_EQ(flock(holder.Get(), LOCK_SH), 0);
        EXPECT_EQ(Sfl({"list", "--no-wait", "lib.dat"}).status, 0) << "readers share";
        EXPECT_EQ(Sfl({"add", "--no-wait", "lib.dat", "b"}).err, locked);
    }
    const std::string one = ReadAll("lib.dat");
    // The refused adds changed nothing. The data offset 31 is the 10-byte header plus one 21-byte
    // entry.
    EXPECT_EQ(one, Header(1) + Entry("a", 4, 31) + "AAAA");

    // A writer queued on the old file while another library is renamed over
    // it adds to the new one.
    const std::string renamed = Header(1) + Entry("n", 1, 31) + "N";
    WriteAll("new.dat", renamed);
    {
        testlib::UniqueFd holder(open("lib.dat", O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(flock(holder.Get(), LOCK_EX), 0);
        const SflChild waiting = Spawn({"add", "lib.dat", "b"});
        // Gives the child time to open the old file and queue on its lock before the name moves to
        // another file. The waiting message checked below depends on that.
        Sleep(300);
        EXPECT_TRUE(StillRunning(waiting)) << "the add went ahead under a lock";
        ASSERT_EQ(std::rename("new.dat", "lib.dat"), 0);
        // The lock is let go only after the rename, so when the add wakes, lib.dat already names a
        // different file from the one it queued on.
        holder.Reset(-1);
        const SflRun run = Finish(waiting);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "sfl: waiting for another process to finish with 'lib.dat'\n");
    }
    // substr(10) drops the old header, as the member count goes from 1 to 2. The new entry follows
    // the one byte of n: 10 + 21 + 1 + 21 puts the data of b at 53.
    EXPECT_EQ(ReadAll("lib.dat"), Header(2) + renamed.substr(10) + Entry("b", 2, 53) + "BB");
}

TEST_F(SflRaces, CreatorsNeverClobberEachOther) {
    WriteAll("x", Pattern(1500000, 4));
    WriteAll("y", Pattern(1300000, 5));
    const std::string libraryX = Header(1) + Entry("x", 1500000, 31) + Pattern(1500000, 4);
    const std::string libraryY = Header(1) + Entry("y", 1300000, 31) + Pattern(1300000, 5);
    for (int round = 0; round < 6; ++round) {
        const bool force = round % 2 == 1;
        // Each round starts without a library, so both creators compete for a free name, with
        // --force in the odd rounds.
        std::filesystem::remove("lib.dat");
        std::vector<std::string> first = {"create", "lib.dat", "x"};
        std::vector<std::string> second = {"create", "lib.dat", "y"};
        if (force) {
            first.push_back("--force");
            second.push_back("--force");
        }
        const SflChild one = Spawn(first, "x");
        const SflChild two = Spawn(second, "y");
        const SflRun runOne = Finish(one);
        const SflRun runTwo = Finish(two);
        const std::string bytes = ReadAll("lib.dat");
        EXPECT_TRUE(bytes == libraryX || bytes == libraryY) << "round " << round;
        if (force) {
            EXPECT_EQ(runOne.status, 0) << runOne.err;
            EXPECT_EQ(runTwo.status, 0) << runTwo.err;
        } else {
            // A sum of 1 means one creator succeeded and the other exited with 1. The message and
            // the bytes are then matched to whichever won.
            EXPECT_EQ(runOne.status + runTwo.status, 1) << runOne.err << runTwo.err;
            EXPECT_EQ(runOne.status == 0 ? runTwo.err : runOne.err,
                      "sfl: 'lib.dat' exists; give --force to replace it\n");
            EXPECT_EQ(bytes, runOne.status == 0 ? libraryX : libraryY);
        }
        // Neither the winner nor the loser may leave a temporary file behind.
        EXPECT_EQ(FolderNames(), (std::vector<std::string>{"lib.dat", "x", "y"}));
    }
}

TEST_F(SflRaces, AFolderSwappedForALinkNeverLeadsOutside) {
    std::filesystem::create_directories("target/sub");
    std::filesystem::create_directory("outside");
    // A relative link target is resolved from the folder holding the link, so this leads to the
    // outside folder next to target.
    std::filesystem::create_directory_symlink("../outside", "target/swap");
    WriteAll("lib.dat", Header(1) + Entry("sub/x", 2, 31) + "ZZ");

    std::atomic<bool> stop{false};
    // The code up to join uses no ASSERT, because an early return would destroy a joinable
    // std::thread and end the whole test program.
    std::thread swapper([&] {
        while (!stop) {
            // RENAME_EXCHANGE swaps the two names atomically, so target/sub always exists, as
            // either the real folder or the link.
            renameat2(AT_FDCWD, "target/sub", AT_FDCWD, "target/swap", RENAME_EXCHANGE);
        }
    });
    int runs = 0;
    int extracted = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        // A run that meets the link may fail, so only successes are counted. --force is needed
        // because earlier rounds may already have left sub/x there.
        extracted += Sfl({"extract", "--force", "lib.dat", "sub/x", "-C", "target"}).status == 0;
        ++runs;
    }
    stop = true;
    swapper.join();
    EXPECT_TRUE(FolderNames("outside").empty()) << "after " << runs << " extractions";
    // Without at least one success, the empty outside folder would prove nothing.
    EXPECT_GT(extracted, 0) << "after " << runs << " extractions";
}

TEST_F(SflRaces, InterruptedAddsLeaveTheEarlierMembers) {
    WriteAll("a", Pattern(777, 6));
    WriteAll("b", "BB");
    ASSERT_EQ(Sfl({"create", "lib.dat", "a", "b"}).status, 0);
    const std::string before = ReadAll("lib.dat");
    WriteAll("big", Pattern(24u << 20, 7));
    WriteAll("c", "C");
    struct Try {
        int signal;
        int delayMs;
    };
    int torn = 0;
    for (const Try& attempt : {Try{SIGKILL, 3}, Try{SIGKILL, 8}, Try{SIGKILL, 15}, Try{SIGTERM, 3},
                               Try{SIGTERM, 8}, Try{SIGTERM, 15}, Try{SIGINT, 8}}) {
        WriteAll("lib.dat", before);
        const SflChild add = Spawn({"add", "lib.dat", "big"});
        Sleep(attempt.delayMs);
        // The child is not waited for until Finish, so its pid cannot have been reused even if the
        // add has already ended.
        kill(add.pid, attempt.signal);
        const SflRun run = Finish(add);
        const std::string after = ReadAll("lib.dat");
        const std::string label =
            std::to_string(attempt.signal) + " after " + std::to_string(attempt.delayMs) + " ms";
        if (run.status == 0) {
            // A finished add grows the library by one 21-byte entry and the 24 MiB of data.
            EXPECT_EQ(after.size(), before.size() + 21 + (24u << 20)) << label;
            continue; // the add finished first
        }
        // For example 137 for SIGKILL, 143 for SIGTERM and 130 for SIGINT.
        EXPECT_EQ(run.status, 128 + attempt.signal) << label;
        ASSERT_GE(after.size(), before.size()) << label;
        EXPECT_EQ(after.substr(0, before.size()), before) << label;
        // SIGKILL cannot be caught, so a partial member may stay at the end and repair has to cut
        // it off. After the other signals the library must match without repair.
        if (attempt.signal == SIGKILL) {
            torn += after.size() > before.size();
            const SflRun repair = Sfl({"repair", "lib.dat"});
            EXPECT_EQ(repair.status, 0) << label << repair.err;
        }
        EXPECT_EQ(ReadAll("lib.dat"), before) << label
                                              << ": a signal that can be caught cuts "
                                                 "the member off itself";
        EXPECT_EQ(Sfl({"add", "lib.dat", "c"}).status, 0) << label;
        EXPECT_EQ(Sfl({"check", "lib.dat"}).status, 0) << label;
    }
    // Printed rather than asserted, since how far an add gets before the kill depends on the
    // machine.
    std::printf("%d of 3 kills left a tail to repair\n", torn);
}

TEST_F(SflRaces, RepairRemovesWhatKilledRewritesLeft) {
    WriteAll("a", "A");
    WriteAll("big", Pattern(24u << 20, 8));
    ASSERT_EQ(Sfl({"create", "lib.dat", "a", "big"}).status, 0);
    const std::string before = ReadAll("lib.dat");
    int left = 0;
    for (int delayMs : {2, 5, 10, 20, 40}) {
        // The file a still holds the byte it was created with, so a rewrite that completes before
        // the kill also yields the same library.
        const SflChild rewrite = Spawn({"replace", "lib.dat", "a"});
        Sleep(delayMs);
        kill(rewrite.pid, SIGKILL);
        Finish(rewrite);
        // The sources a and big and the library make three names; a further one is a leftover.
        left += FolderNames().size() > 3;
    }
    const SflRun repair = Sfl({"repair", "lib.dat"});
    EXPECT_EQ(repair.status, 0) << repair.err;
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"a", "big", "lib.dat"}));
    EXPECT_EQ(ReadAll("lib.dat"), before);
    std::printf("%d of 5 kills left a temporary file for repair\n", left);
}

} // namespace
