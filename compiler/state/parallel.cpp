#include "compiler/state/parallel.h"

#include "compiler/state/mdlerror.h"
#include "platform/base/logging.h"

#include <algorithm>
#include <atomic>
#include <sched.h>
#include <string>
#include <thread>

struct ParallelPieces::PieceLog : ILoggingListener {
    struct Entry {
        bool warning;  // an MdlWarning, counted and capped when replayed
        LoggingContext_t context;
        std::string text;
    };
    std::vector<Entry> entries;
    bool mdlFailed = false;
    std::string mdlMessage;
    std::exception_ptr failure;

    void Log(const LoggingContext_t& context, const char* message) override {
        entries.push_back({false, context, message});
    }
};

namespace {

// Thrown by MdlError inside a piece; the message is in the piece's log.
struct PieceFailed {};

std::atomic<unsigned> s_threadLimit{0};
thread_local ParallelPieces::PieceLog* t_pieceLog = nullptr;

void RunOnePiece(const std::function<void(size_t)>& piece, size_t index, ParallelPieces::PieceLog* log) {
    ParallelPieces::PieceLog* const outer = t_pieceLog;
    t_pieceLog = log;
    LoggingSystem_SetThreadListener(log);
    try {
        piece(index);
    } catch (const PieceFailed&) {
        log->mdlFailed = true;
    } catch (...) {
        log->failure = std::current_exception();
    }
    t_pieceLog = outer;
    LoggingSystem_SetThreadListener(outer);
}

}  // namespace

ParallelPieces::ParallelPieces() = default;
ParallelPieces::~ParallelPieces() = default;

void ParallelPieces::Run(size_t count, const std::function<void(size_t)>& piece) {
    logs_.clear();
    logs_.reserve(count);
    for (size_t i = 0; i < count; ++i) logs_.push_back(std::make_unique<PieceLog>());

    unsigned threads = ParallelThreadCount();
    if (t_pieceLog) threads = 1;  // already inside a piece: no threads of threads
    if (maxThreads_ != 0 && maxThreads_ < threads) threads = maxThreads_;
    if (size_t(threads) > count) threads = unsigned(count);
    if (threads <= 1) {
        for (size_t i = 0; i < count; ++i) RunOnePiece(piece, i, logs_[i].get());
        return;
    }
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) RunOnePiece(piece, i, logs_[i].get());
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(worker);
        } catch (...) {
            break;  // no more threads to be had: the ones running share the pieces
        }
    }
    worker();
    for (std::thread& thread : pool) thread.join();
}

void ParallelPieces::Replay(size_t piece) {
    if (piece >= logs_.size() || !logs_[piece]) return;
    std::unique_ptr<PieceLog> log = std::move(logs_[piece]);
    for (const PieceLog::Entry& entry : log->entries) {
        if (entry.warning)
            MdlWarning("%s", entry.text.c_str());
        else
            LoggingSystem_Dispatch(entry.context, entry.text.c_str());
    }
    if (log->mdlFailed) MdlError("%s", log->mdlMessage.c_str());
    if (log->failure) std::rethrow_exception(log->failure);
}

void ParallelPieces::ReplayAll() {
    for (size_t i = 0; i < logs_.size(); ++i) Replay(i);
}

void ParallelFor(size_t count, const std::function<void(size_t)>& body) {
    ParallelPieces pieces;
    pieces.Run(count, body);
    pieces.ReplayAll();
}

void SetParallelThreadLimit(unsigned limit) { s_threadLimit = limit; }

unsigned ParallelThreadCount() {
    // Asked once: the C library reads it from the system each time.
    static const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    // A compile held on fewer CPUs (taskset, a build machine's slot) gains
    // nothing from more threads than it may run at once: they only share
    // its CPUs and the pieces' read-ahead and merging cost it time.
    unsigned threads = hardware;
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        threads = std::clamp(unsigned(CPU_COUNT(&allowed)), 1u, hardware);
    const unsigned limit = s_threadLimit;
    return limit != 0 && limit < threads ? limit : threads;
}

ParallelPieces::PieceLog* CurrentPieceLog() { return t_pieceLog; }

void PieceLog_Fail(ParallelPieces::PieceLog* log, const char* message) {
    log->mdlMessage = message;
    throw PieceFailed{};
}

void PieceLog_Warn(ParallelPieces::PieceLog* log, const char* message) {
    log->entries.push_back({true, LoggingContext_t{LOG_GENERAL, LS_WARNING, Color32{0, 0, 0, 0}}, message});
}
