// A few threads that flush converted files, and free replaced ones, while the batch goes on
// with the next files (Linux; the Windows build does each at once on its one thread). Flushes
// issued together from several threads are committed by the file system together (one journal
// transaction, one flush of the device's cache where they overlap), and the last reference to a
// replaced file, whose blocks are freed when it is dropped, goes while the next file converts.
//
// The interrupt's clean-up needs nothing of the pool: from the moment it begins no flush starts,
// and a job under way only flushes a file of ours, or frees files whose replacement is whole
// on disk, which the clean-up would do itself.
#pragma once

#include <functional>
#include <memory>

#include "platform/file.h"

inline constexpr bool FLUSH_POOL = KOTOBANE_PIPELINE != 0;
inline constexpr int FLUSH_THREADS = 8;

struct PoolJob;
using PoolTicket = std::shared_ptr<PoolJob>;

// Flushes the open file `handle` on one of the pool's threads (the handle stays open and the
// caller's): the ticket to wait for, or nullptr where there is no pool or the clean-up has
// begun (the caller flushes it itself then).
PoolTicket flush_soon(platform::FileHandle handle);

// Waits for the job: true when the file was flushed whole; else the failure's kind goes into
// `failure`, when given. A flush that failed is never tried again: its data may be lost.
bool flushed(const PoolTicket& ticket, platform::FailureKind* failure = nullptr);

// Whether the job has ended, without waiting.
bool done(const PoolTicket& ticket);

// Runs `work` on one of the pool's threads, or at once where there is none: for the freeing
// of replaced files. The ticket to wait for (flushed), or nullptr when it has run already.
PoolTicket run_soon(std::function<void()> work);

// Closes `handle` on one of the pool's threads, or at once where there is none.
void close_soon(platform::FileHandle handle);

// Waits until every job given so far has ended: for the end of a batch.
void finish_pool_jobs();
