// Independent pieces of one compile step run on several threads. What a
// piece prints, warns or fails with is held back and replayed on the calling
// thread in piece order, so that the console, the warning count and the
// outcome are exactly those of running the pieces one after another.
//
// A piece may read the compile state and write only its own results. Inside
// a piece, another ParallelPieces runs its pieces in order on that thread.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class ParallelPieces {
public:
    ParallelPieces();
    ~ParallelPieces();
    ParallelPieces(const ParallelPieces&) = delete;
    ParallelPieces& operator=(const ParallelPieces&) = delete;

    // Runs piece(0) … piece(count - 1), returning when all have ended. A
    // failing piece does not stop the others; its failure waits for Replay.
    void Run(size_t count, const std::function<void(size_t)>& piece);
    // Caps the threads of later Runs (0: no cap of its own), for steps whose
    // pieces each hold much memory while they run.
    void SetMaxThreads(unsigned threads) { maxThreads_ = threads; }
    // Prints what the piece printed and warned, then fails as it failed
    // (MdlError with its message, or its exception rethrown).
    void Replay(size_t piece);
    // Replay of every piece in order: the first failure ends it.
    void ReplayAll();

    struct PieceLog;

private:
    std::vector<std::unique_ptr<PieceLog>> logs_;
    unsigned maxThreads_ = 0;
};

// Runs body(i) for every i < count in parallel and replays all pieces.
void ParallelFor(size_t count, const std::function<void(size_t)>& body);

// Threads a Run may use: the machine's hardware threads unless limited (a
// limit of 1 runs every piece on the calling thread; 0 lifts the limit).
void SetParallelThreadLimit(unsigned limit);
unsigned ParallelThreadCount();

// For MdlError and MdlWarning: the log of the piece the calling thread runs,
// or null outside pieces.
ParallelPieces::PieceLog* CurrentPieceLog();
[[noreturn]] void PieceLog_Fail(ParallelPieces::PieceLog* log, const char* message);
void PieceLog_Warn(ParallelPieces::PieceLog* log, const char* message);
