#include "batch/flush_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "console/interrupt.h"
#include "platform/replace.h"

struct PoolJob {
    std::function<void()> work;  // a job that flushes nothing: run as it is
    platform::FileHandle handle = platform::INVALID_FILE_HANDLE;
    bool done = false;  // under the pool's lock, as are `whole` and `failure`
    bool whole = false;
    platform::FailureKind failure = platform::FAILURE_NONE;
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

// Each thread takes the jobs in turn; a flush once the clean-up has begun is not started (the
// other jobs still run: they change nothing on disk but the freeing of replaced files).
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
        bool whole = false;
        platform::FailureKind failure = platform::FAILURE_OTHER;
        if (job->work) {
            job->work();
            whole = true;
        } else if (!interrupt_begun()) {
            whole = platform::flush_file(job->handle) == 0;
            failure = whole ? platform::FAILURE_NONE : platform::last_failure();
        }
        {
            std::lock_guard<std::mutex> hold(p.lock);
            job->whole = whole;
            job->failure = failure;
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

PoolTicket flush_soon(platform::FileHandle handle) {
    if (!FLUSH_POOL || interrupt_begun()) return nullptr;
    PoolTicket job = std::make_shared<PoolJob>();
    job->handle = handle;
    return queue(job) ? job : nullptr;
}

bool flushed(const PoolTicket& ticket, platform::FailureKind* failure) {
    if (ticket == nullptr) {
        if (failure != nullptr) *failure = platform::FAILURE_OTHER;
        return false;
    }
    Pool& p = pool();
    std::unique_lock<std::mutex> hold(p.lock);
    p.ended.wait(hold, [&] { return ticket->done; });
    if (failure != nullptr) *failure = ticket->failure;
    return ticket->whole;
}

bool done(const PoolTicket& ticket) {
    if (ticket == nullptr) return true;
    std::lock_guard<std::mutex> hold(pool().lock);
    return ticket->done;
}

PoolTicket run_soon(std::function<void()> work) {
    if (FLUSH_POOL) {
        PoolTicket job = std::make_shared<PoolJob>();
        job->work = std::move(work);
        if (queue(job)) return job;
        work = std::move(job->work);
    }
    work();
    return nullptr;
}

void close_soon(platform::FileHandle handle) {
    run_soon([handle] { platform::close_file(handle); });
}

void finish_pool_jobs() {
    if (!FLUSH_POOL) return;
    Pool& p = pool();
    std::unique_lock<std::mutex> hold(p.lock);
    p.ended.wait(hold, [&] { return p.queue.empty() && p.running == 0; });
}
