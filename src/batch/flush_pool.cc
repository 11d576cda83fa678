#include "batch/flush_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "console/interrupt.h"
#include "platform/replace.h"

struct PoolJob {
    bool closing = false;  // a handle to close, rather than a file to flush
    std::string path;
    platform::FileIdentity identity;
    platform::FileHandle handle = platform::INVALID_FILE_HANDLE;
    bool done = false;  // under the pool's lock, as is `whole`
    bool whole = false;
};

namespace {

// The pool's state, made once and never destroyed: its threads wait on it until the process
// ends, which it does without running destructors.
struct Pool {
    std::mutex lock;
    std::condition_variable work;   // a job queued
    std::condition_variable ended;  // a job done
    std::deque<PoolTicket> queue;
    int running = 0;  // jobs taken and not done
    int threads = 0;
};

Pool& pool() {
    static Pool* made = new Pool;
    return *made;
}

bool run_job(PoolJob& job) {
    if (job.closing) return platform::close_file(job.handle) == 0;
    platform::FileHandle file = platform::open_for_reading(job.path.c_str(), &job.identity);
    if (file == platform::INVALID_FILE_HANDLE) return false;
    bool whole = platform::flush_file(file) == 0;
    return platform::close_file(file) == 0 && whole;
}

// Each thread takes the jobs in turn; a flush once the clean-up has begun is not started (a
// handle is still closed: that changes nothing on disk but the freeing of a replaced file).
void serve() {
    Pool& p = pool();
    for (;;) {
        PoolTicket job;
        {
            std::unique_lock<std::mutex> hold(p.lock);
            p.work.wait(hold, [&] { return !p.queue.empty(); });
            job = p.queue.front();
            p.queue.pop_front();
            ++p.running;
        }
        bool whole = (job->closing || !interrupt_begun()) && run_job(*job);
        {
            std::lock_guard<std::mutex> hold(p.lock);
            job->whole = whole;
            job->done = true;
            --p.running;
        }
        p.ended.notify_all();
    }
}

// Queues the job, with a thread more while there are fewer than FLUSH_THREADS: false when no
// thread could be made at all (the caller then does the job itself).
bool queue(const PoolTicket& job) {
    Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    if (p.threads < FLUSH_THREADS) {
        try {
            std::thread(serve).detach();
            ++p.threads;
        } catch (...) {
            if (p.threads == 0) return false;
        }
    }
    p.queue.push_back(job);
    p.work.notify_one();
    return true;
}

}  // namespace

PoolTicket flush_soon(const std::string& path, const platform::FileIdentity& identity) {
    if (!FLUSH_POOL || interrupt_begun()) return nullptr;
    PoolTicket job = std::make_shared<PoolJob>();
    job->path = path;
    job->identity = identity;
    return queue(job) ? job : nullptr;
}

bool flushed(const PoolTicket& ticket) {
    if (ticket == nullptr) return false;
    Pool& p = pool();
    std::unique_lock<std::mutex> hold(p.lock);
    p.ended.wait(hold, [&] { return ticket->done; });
    return ticket->whole;
}

bool done(const PoolTicket& ticket) {
    if (ticket == nullptr) return true;
    std::lock_guard<std::mutex> hold(pool().lock);
    return ticket->done;
}

void close_soon(platform::FileHandle handle) {
    if (FLUSH_POOL) {
        PoolTicket job = std::make_shared<PoolJob>();
        job->closing = true;
        job->handle = handle;
        if (queue(job)) return;
    }
    platform::close_file(handle);
}

void finish_pool_jobs() {
    if (!FLUSH_POOL) return;
    Pool& p = pool();
    std::unique_lock<std::mutex> hold(p.lock);
    p.ended.wait(hold, [&] { return p.queue.empty() && p.running == 0; });
}
