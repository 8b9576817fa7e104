// The whole show, captured in its default mode, against the digests stored in
// show_trace_digest.txt: the whole trace, each order's lines, and a short
// digest of every pass, so that a change anywhere is caught and the failure
// names the first pass that differs, with its position and row.
// With SANDGLASS_UPDATE_SHOW_DIGEST=1 the test writes the file instead
// (the update-show-digest target does that).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ParseTrace compares the trace's first line with this text exactly, so a change to the columns
// fails there before its %u fields are trusted to mean the same things.
constexpr const char* TraceHeader = "pass,ms,position,row,drawn,xxh3";

// Passing an earlier result as `hash` continues it, as if the texts had been joined; the default
// is FNV-1a's 64-bit starting value. The loop reads unsigned chars because a negative char would
// be sign-extended and flip the upper bits too.
uint64_t Fnv1a(const std::string& text, uint64_t hash = 0xcbf29ce484222325ull) {
    for (unsigned char c : text) {
        hash = (hash ^ c) * 0x100000001b3ull;
    }
    return hash;
}

// The low `digits` hex digits of `value`, lower case.
std::string Hex(uint64_t value, int digits) {
    static const char Digits[] = "0123456789abcdef";
    // Filled from the right, so the width is fixed: leading zeros stay and higher digits are
    // dropped. Hex(0x1a2b3c, 4) gives "2b3c".
    std::string text(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) {
        text[static_cast<size_t>(i)] = Digits[value & 15];
    }
    return text;
}

// One order's stretch of the trace: consecutive lines at one position.
struct Order {
    // Digest fills this struct by position in braces, so the order of the fields matters. A
    // position that comes back later in the trace starts a second Order.
    uint32_t position = 0;
    uint32_t firstPass = 0;
    std::vector<std::string> passes; // each pass's line digest, 4 hex digits
    uint64_t digest = 0xcbf29ce484222325ull;
};

// Built either from a trace by Digest or from the stored file by Parse; FirstDifference compares
// one of each. The starting value of `whole` is the one Fnv1a begins with, so that lines can be
// chained onto it.
struct Digests {
    size_t lines = 0;
    uint64_t whole = 0xcbf29ce484222325ull;
    std::vector<Order> orders;
};

// The numbers serve to group lines and to word a failure; what gets hashed is `text`, the line as
// read, without its newline.
struct Line {
    uint32_t pass = 0, position = 0, row = 0;
    std::string text;
};

// Problems are recorded with EXPECT, so parsing goes on past them. Empty text fails the header
// check and yields no lines, which the caller has to test for.
std::vector<Line> ParseTrace(const std::string& text) {
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, TraceHeader);
    while (std::getline(in, line)) {
        Line l;
        l.text = line;
        // The milliseconds are skipped by %*u and do not count towards the 3. Nothing after the
        // row is parsed, so a pass with an empty picture hash, such as "3,120,1,1,0,", is
        // accepted.
        EXPECT_EQ(std::sscanf(line.c_str(), "%u,%*u,%u,%u", &l.pass, &l.position, &l.row), 3)
            << line;
        lines.push_back(l);
    }
    return lines;
}

// Each line goes into three hashes: the whole trace's, its order's and its own. Positions 0, 0, 1,
// 1 on passes 0 to 3 give two orders, with first passes 0 and 2 and two passes each.
Digests Digest(const std::vector<Line>& lines) {
    Digests d;
    for (const Line& l : lines) {
        // getline removed the newline. Without it the chained hashes would not see where lines
        // end: "ab", "c" and "a", "bc" would give the same digest.
        const std::string text = l.text + "\n";
        d.whole = Fnv1a(text, d.whole);
        ++d.lines;
        if (d.orders.empty() || d.orders.back().position != l.position) {
            d.orders.push_back(Order{l.position, l.pass, {}, 0xcbf29ce484222325ull});
        }
        // Taken after the push_back above, which may move the orders in memory.
        Order& o = d.orders.back();
        o.digest = Fnv1a(text, o.digest);
        // Sixteen bits keep the file small but can collide, so two different lines may share this
        // value; the order's 64-bit digest is there to catch that case.
        o.passes.push_back(Hex(Fnv1a(text), 4));
    }
    return d;
}

// The file: a comment, "whole LINES DIGEST", then per order
// "order POSITION FIRST_PASS PASSES DIGEST PASS_DIGEST...".
std::string Format(const Digests& d) {
    // Parse skips these lines because their first word is "#", neither "whole" nor "order".
    std::string out =
        "# The whole show's trace (sandglass-capture --trace, default mode) as FNV-1a 64\n"
        "# digests of its lines (with newline, header excluded): the whole trace, each\n"
        "# order's stretch, and the low 16 bits of every pass's digest. The lines' own\n"
        "# picture hashes are XXH3 64 (header pass,ms,position,row,drawn,xxh3).\n"
        "# Rewritten by: cmake --build build/release --target update-show-digest\n";
    out += "whole " + std::to_string(d.lines) + " " + Hex(d.whole, 16) + "\n";
    for (const Order& o : d.orders) {
        out += "order " + std::to_string(o.position) + " " + std::to_string(o.firstPass) + " " +
               std::to_string(o.passes.size()) + " " + Hex(o.digest, 16);
        for (const std::string& p : o.passes) {
            out += " " + p;
        }
        out += "\n";
    }
    return out;
}

// Appends to `d`, so it expects a freshly made Digests. Lines starting with another word are
// ignored.
bool Parse(const std::string& text, Digests* d) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "whole") {
            std::string digest;
            fields >> d->lines >> digest;
            d->whole = std::stoull(digest, nullptr, 16);
        } else if (kind == "order") {
            Order o;
            size_t count = 0;
            std::string digest;
            fields >> o.position >> o.firstPass >> count >> digest;
            o.digest = std::stoull(digest, nullptr, 16);
            std::string pass;
            while (fields >> pass) {
                o.passes.push_back(pass);
            }
            // The stored count shows when pass digests were lost from the end of a line or extra
            // ones were added.
            if (o.passes.size() != count) {
                return false;
            }
            d->orders.push_back(o);
        }
    }
    // A missing file reaches this point as empty text, has no orders and is refused.
    return !d->orders.empty();
}

// A file that cannot be opened gives an empty string, not an error; callers notice it by the
// content they miss.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Where the trace first departs from the stored digests, in words; empty
// when nothing differs.
std::string FirstDifference(const Digests& stored, const Digests& now,
                            const std::vector<Line>& lines) {
    // Needs `now` to be Digest(lines): the orders then cover the lines in sequence, and this
    // offset turns a pass within an order into its line.
    size_t index = 0; // of the first line of the order being compared
    for (size_t k = 0; k < stored.orders.size() || k < now.orders.size(); ++k) {
        // Every earlier order agreed, so the trace stopped exactly between two orders. One that
        // stops inside an order is caught by the size check further down.
        if (k >= now.orders.size()) {
            return "the trace ends after " + std::to_string(lines.size()) +
                   " passes; the stored show goes on at position " +
                   std::to_string(stored.orders[k].position);
        }
        const Order& n = now.orders[k];
        const Order* s = k < stored.orders.size() ? &stored.orders[k] : nullptr;
        for (size_t i = 0; i < n.passes.size(); ++i) {
            // The tests run left to right: `s` must exist before it is read, and `i` must be in
            // range before it indexes. A different position makes the order's first pass count as
            // the difference.
            const bool same = s != nullptr && s->position == n.position && i < s->passes.size() &&
                              s->passes[i] == n.passes[i];
            if (!same) {
                const Line& l = lines[index + i];
                return "first difference at pass " + std::to_string(l.pass) + " (position " +
                       std::to_string(l.position) + ", row " + std::to_string(l.row) +
                       "): the trace has \"" + l.text + "\"" +
                       (s == nullptr ? std::string(", past the stored show's end")
                                     : ", the stored order " + std::to_string(s->position) +
                                           " of " + std::to_string(s->passes.size()) +
                                           " passes from pass " + std::to_string(s->firstPass));
            }
        }
        // `s` is not null here: Digest makes no order without a pass, so a null `s` has already
        // returned in the loop. All of this order's passes matched, so either the stored order is
        // longer or a changed line shares its 16-bit digest with the old one.
        if (s->passes.size() != n.passes.size() || s->digest != n.digest) {
            const Line& l = lines[index + n.passes.size() - 1];
            return "order " + std::to_string(n.position) + " ends at pass " +
                   std::to_string(l.pass) + " (row " + std::to_string(l.row) + "), after " +
                   std::to_string(n.passes.size()) + " passes; the stored one after " +
                   std::to_string(s->passes.size());
        }
        index += n.passes.size();
    }
    // With every order's 64-bit digest equal, a mismatch here points to the stored "whole" line
    // itself.
    return stored.whole == now.whole && stored.lines == now.lines
               ? ""
               : "every order agrees but the whole trace does not";
}

// Makes one shell word. Inside single quotes only the quote itself is special, so it closes the
// quoting, adds an escaped quote and reopens: a'b becomes 'a'\''b'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

TEST(ShowDigest, TheWholeShowsTraceIsTheStoredOne) {
    // The process id keeps test processes running at the same time out of each other's folders.
    const fs::path dir = fs::path(testing::TempDir()) / ("show-digest-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path trace = dir / "trace.csv";
    const std::string command = Quote(SANDGLASS_CAPTURE) + " --data " + Quote(SANDGLASS_DEMO_DIR) +
                                " --trace " + Quote(trace.string()) + " 2>" +
                                Quote((dir / "stderr.txt").string());
    const int status = std::system(command.c_str());
    const std::string text = ReadFile(trace);
    const std::string errors = ReadFile(dir / "stderr.txt");
    // Removed before the assertions, since a failed ASSERT leaves the test at once and would leave
    // the folder behind.
    fs::remove_all(dir);
    // Only the trace is compared here. A complete run exits with 0, or with 1
    // where the capture reports the show's own exit code at its end; anything
    // else (a crash, a usage error) is a failure of its own.
    ASSERT_TRUE(WIFEXITED(status)) << errors;
    // The command runs through a shell, which reports a program it cannot find as 127 and may
    // report one killed by a signal as 128 plus the signal's number. Both look like normal exits
    // and are stopped here.
    ASSERT_LE(WEXITSTATUS(status), 1) << errors;
    const std::vector<Line> lines = ParseTrace(text);
    ASSERT_FALSE(lines.empty()) << errors;
    const Digests now = Digest(lines);

    // Placed after the checks on the run, so a crashed or empty capture does not overwrite the
    // stored digests. Any value other than "1" still compares.
    if (const char* update = std::getenv("SANDGLASS_UPDATE_SHOW_DIGEST");
        update != nullptr && std::string(update) == "1") {
        std::ofstream(SANDGLASS_SHOW_DIGEST, std::ios::binary) << Format(now);
        std::printf("wrote %s: %zu passes in %zu orders\n", SANDGLASS_SHOW_DIGEST, now.lines,
                    now.orders.size());
        return;
    }
    Digests stored;
    ASSERT_TRUE(Parse(ReadFile(SANDGLASS_SHOW_DIGEST), &stored))
        << SANDGLASS_SHOW_DIGEST
        << " is missing or malformed; the update-show-digest target writes it";
    const std::string difference = FirstDifference(stored, now, lines);
    EXPECT_EQ(difference, "") << "The show differs from " << SANDGLASS_SHOW_DIGEST
                              << ". If the change is meant, rewrite the file with "
                                 "cmake --build build/release --target update-show-digest.";
}

// The digest file's own round trip and the failure's wording, on a made-up
// trace: a changed hash, a missing pass and an added one are each named.
TEST(ShowDigest, TheFirstDifferenceNamesItsPassPositionAndRow) {
    const std::string header = std::string(TraceHeader) + "\n";
    // Two orders of two passes, the last pass without a picture or hash.
    const std::string base = header + "0,30,0,0,1,00000000000000aa\n"
                                      "1,60,0,1,1,00000000000000bb\n"
                                      "2,90,1,0,1,00000000000000cc\n"
                                      "3,120,1,1,0,\n";
    const std::vector<Line> lines = ParseTrace(base);
    const Digests stored = Digest(lines);
    Digests reread;
    // The comparisons below use the reread copy, so they also cover what Format writes and Parse
    // restores.
    ASSERT_TRUE(Parse(Format(stored), &reread));
    EXPECT_EQ(FirstDifference(reread, stored, lines), "");

    const std::string changed = header + "0,30,0,0,1,00000000000000aa\n"
                                         "1,60,0,1,1,00000000000000bb\n"
                                         "2,90,1,0,1,00000000000000cd\n"
                                         "3,120,1,1,0,\n";
    const std::vector<Line> changedLines = ParseTrace(changed);
    // The first 47 characters end at the colon; the rest quotes the line and the stored order.
    // Pass 2 is the first of the second order, found at line offset 2 + 0.
    EXPECT_EQ(FirstDifference(reread, Digest(changedLines), changedLines).substr(0, 47),
              "first difference at pass 2 (position 1, row 0):");

    const std::vector<Line> shortLines =
        ParseTrace(header + "0,30,0,0,1,00000000000000aa\n" + "1,60,0,1,1,00000000000000bb\n");
    EXPECT_EQ(FirstDifference(reread, Digest(shortLines), shortLines),
              "the trace ends after 2 passes; the stored show goes on at position 1");

    // The added pass stays at position 1, so it becomes a third pass of an order stored with two,
    // and the message names that order instead of the show's end.
    const std::vector<Line> longLines = ParseTrace(base + "4,150,1,2,1,00000000000000dd\n");
    EXPECT_EQ(FirstDifference(reread, Digest(longLines), longLines),
              "first difference at pass 4 (position 1, row 2): the trace has "
              "\"4,150,1,2,1,00000000000000dd\", the stored order 1 of 2 passes from pass 2");
}

} // namespace
