// A few threads that flush converted files and close replaced ones while the batch goes on
// with the next files (Linux; the Windows build does both on its one thread, in turn). Flushes
// issued together from several threads are committed by the file system in one journal
// transaction, and the last reference to a replaced file, whose blocks are freed when it is
// dropped, goes while the next file converts.
//
// The interrupt's clean-up needs nothing of the pool: from the moment it begins no job starts,
// and a job under way only flushes a file of ours or closes a handle, which changes no name and
// leaves nothing that the clean-up removes.
#pragma once

#include <memory>
#include <string>

#include "platform/file.h"

inline constexpr bool FLUSH_POOL = KOTOBANE_PIPELINE != 0;
inline constexpr int FLUSH_THREADS = 4;

struct PoolJob;
using PoolTicket = std::shared_ptr<PoolJob>;

// Flushes the file of identity `identity` at `path` (opened again only when it is that file)
// on one of the pool's threads: the ticket to wait for, or nullptr where there is no pool or
// the clean-up has begun (the caller's own flush does it then).
PoolTicket flush_soon(const std::string& path, const platform::FileIdentity& identity);

// Waits for the job: true when the file was flushed whole.
bool flushed(const PoolTicket& ticket);

// Whether the job has ended, without waiting.
bool done(const PoolTicket& ticket);

// Closes `handle` on one of the pool's threads, or at once where there is none.
void close_soon(platform::FileHandle handle);

// Waits until every job given so far has ended: for the end of a batch.
void finish_pool_jobs();
