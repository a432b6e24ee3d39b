// Pieces run on threads, yet the console, the warning count and the failure
// must be those of running them one after another.
#include "compiler/state/mdlerror.h"
#include "compiler/state/parallel.h"

#include "state_test_util.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sched.h>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

class ParallelTest : public StateTest {
protected:
    void TearDown() override {
        // The limit is process-wide. ThreadsFollowTheCpusTheProcessMayUse sets none of its own and
        // needs one left by an earlier test to be gone.
        SetParallelThreadLimit(0);
        StateTest::TearDown();
    }
};

// Later pieces finish first, so that arrival order differs from piece order.
void Stagger(size_t piece, size_t count) { std::this_thread::sleep_for(std::chrono::milliseconds(2 * (count - piece))); }

TEST_F(ParallelTest, OutputAndWarningsComeInPieceOrderAtAnyThreadCount) {
    std::string expected;
    // One thread comes first, because that run supplies the text the other two are compared with.
    for (unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        ResetProcessState();
        g_options.maxWarnings = 2;
        SetParallelThreadLimit(threads);
        log.text.clear();
        std::vector<int> results(6, 0);
        ParallelFor(results.size(), [&](size_t i) {
            // Piece 0 sleeps 12 ms and piece 5 only 2 ms.
            Stagger(i, results.size());
            Msg("piece %d\n", int(i));
            // Pieces 1, 3 and 5 warn. With a maximum of 2, the first two print and piece 5 yields
            // the suppression notice, whichever piece reached its warning first.
            if (i % 2 == 1) MdlWarning("odd %d\n", int(i));
            // Inner pieces run on this thread, their output in place.
            ParallelFor(2, [&](size_t k) { Msg("  inner %d.%d\n", int(i), int(k)); });
            // Each piece writes its own element, so no lock is needed.
            results[i] = int(i * i);
        });
        EXPECT_EQ(results, (std::vector<int>{0, 1, 4, 9, 16, 25}));
        EXPECT_EQ(MdlWarningCount(), 2);
        // Filled in the first round only; later rounds must reproduce it exactly.
        if (expected.empty()) expected = log.text;
        EXPECT_EQ(log.text, expected);
    }
    // Guards against all rounds agreeing on a wrong order: the inner lines follow their own piece,
    // and the notice sits where piece 5 warned.
    EXPECT_NE(expected.find("piece 4\n  inner 4.0\n  inner 4.1\npiece 5\nsuppressing further warnings...\n"),
              std::string::npos)
        << expected;
}

// Pieces 2 and 3 both fail, and piece 3 sleeps 4 ms against 6 ms for piece 2, so it tends to fail
// first. The failure of the lower piece must still be the one reported.
TEST_F(ParallelTest, FirstFailingPieceEndsTheCompileAfterTheOutputBeforeIt) {
    const std::string output = ::testing::TempDir() + "parallel_test_output.bin";
    struct Case {
        const char* name;
        void (*fail)();
        int status;
        const char* tail;  // what the console ends with
    };
    const Case cases[] = {
        {"MdlError", [] { MdlError("piece %d broke\n", 2); }, 255,
         "piece 2\nERROR: piece 2 broke\nERROR: Aborted Processing on 'crate.qc'\n"},
        {"Error", [] { Error("base error\n"); }, 255, "piece 2\nbase error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProcessState();
        std::snprintf(g_compileState.scriptFileName, sizeof g_compileState.scriptFileName, "crate.qc");
        SetParallelThreadLimit(4);
        std::FILE* file = std::fopen(output.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
        // Recorded after the reset above, which empties the list of outputs.
        RecordWrittenOutput(output.c_str());
        log.text.clear();
        const int status = ExitStatusOf([&] {
            ParallelFor(5, [&](size_t i) {
                Stagger(i, 5);
                Msg("piece %d\n", int(i));
                if (i == 2) c.fail();
                if (i == 3) c.fail();  // a later failure never shows
            });
        });
        EXPECT_EQ(status, c.status);
        // Both failing pieces raise the same text, so the error line cannot tell them apart; the
        // "piece 3" line printed just before its failure can.
        EXPECT_EQ(log.text.find("piece 3"), std::string::npos) << log.text;
        // Without this, a log shorter than the tail would make the unsigned subtraction below wrap
        // around and substr throw.
        ASSERT_GE(log.text.size(), std::string(c.tail).size());
        EXPECT_EQ(log.text.substr(log.text.size() - std::string(c.tail).size()), c.tail) << log.text;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(log.text.rfind("piece 0\npiece 1\npiece 2\n", 0), 0u) << log.text;
        if (c.fail == cases[0].fail) {
            // The clean-up ran on the calling thread.
            EXPECT_EQ(std::fopen(output.c_str(), "rb"), nullptr);
        }
    }
}

TEST_F(ParallelTest, OtherExceptionsAreRethrownOnReplay) {
    ParallelPieces pieces;
    SetParallelThreadLimit(3);
    // The exception of piece 1 must not leave Run; it is kept with that piece's output until the
    // piece is replayed.
    pieces.Run(3, [](size_t i) {
        Msg("run %d\n", int(i));
        if (i == 1) throw std::runtime_error("no memory");
    });
    EXPECT_EQ(log.text, "");  // held back until replayed
    pieces.Replay(0);
    EXPECT_EQ(log.text, "run 0\n");
    // The text printed before the throw comes out first, then the exception.
    EXPECT_THROW(pieces.Replay(1), std::runtime_error);
    EXPECT_EQ(log.text, "run 0\nrun 1\n");
    // Piece 2 ran despite the failure before it, and its output can still be replayed after the
    // throw.
    pieces.Replay(2);
    EXPECT_EQ(log.text, "run 0\nrun 1\nrun 2\n");
}

// A compile held on one CPU (taskset) runs every piece on the calling
// thread: more threads would only take turns on that CPU.
TEST_F(ParallelTest, ThreadsFollowTheCpusTheProcessMayUse) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the first CPU already allowed rather than CPU 0, which the process may be barred from
    // using.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    // Results are gathered while the mask is narrow and checked once it is restored, so a failed
    // expectation cannot leave later tests on one CPU.
    const unsigned held = ParallelThreadCount();
    // A default id matches no running thread, so a piece that never ran would fail the comparison
    // too.
    std::vector<std::thread::id> ran(8);
    ParallelFor(ran.size(), [&](size_t i) { ran[i] = std::this_thread::get_id(); });
    ASSERT_EQ(sched_setaffinity(0, sizeof(before), &before), 0);
    EXPECT_EQ(held, 1u);
    for (const std::thread::id& id : ran) EXPECT_EQ(id, std::this_thread::get_id());
    // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1 before
    // taking the smaller value.
    EXPECT_EQ(ParallelThreadCount(), std::min(unsigned(CPU_COUNT(&before)), std::max(1u, std::thread::hardware_concurrency())));
}

// A step's own cap holds its pieces to that many threads at once, the
// calling thread among them.
TEST_F(ParallelTest, APiecesCapBoundsTheThreadsRunningAtOnce) {
    // Well above both caps, so that the cap is what holds the threads back.
    SetParallelThreadLimit(8);
    for (unsigned cap : {1u, 2u}) {
        ParallelPieces pieces;
        pieces.SetMaxThreads(cap);
        std::atomic<int> running{0}, most{0};
        std::vector<std::thread::id> ran(12);
        pieces.Run(ran.size(), [&](size_t i) {
            const int now = ++running;
            int seen = most.load();
            // Raises the recorded peak without a lock. A failed exchange reloads seen: if now is 2
            // and another thread has just stored 2, the loop stops, and a higher peak is never
            // overwritten by a lower one.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            ran[i] = std::this_thread::get_id();
            // Sleeping while counted as running makes pieces overlap long enough for excess
            // threads to show in the peak.
            Stagger(i, ran.size());
            --running;
        });
        pieces.ReplayAll();
        // An upper bound only, as the scheduler may never let the pieces overlap.
        EXPECT_LE(most.load(), int(cap));
        // A peak of 1 would also fit a single worker thread; the ids show that the calling thread
        // did the work itself.
        if (cap == 1) {
            for (const std::thread::id& id : ran) EXPECT_EQ(id, std::this_thread::get_id());
        }
    }
}

}  // namespace
