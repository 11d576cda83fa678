#include "stream/text_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <thread>

#include "stream/line_ends.h"

namespace {

using line_ends::CR;
using line_ends::LF;

TextStream registry[STREAM_REGISTRY_SIZE];
std::mutex registry_lock;
bool refusing = false;  // under registry_lock
std::atomic<bool> buffers_refused{false};
std::atomic<bool> pipes_refused{false};

// A platform read of a reading stream, counted for its tally.
long read_counted(TextStream* stream, unsigned char* buffer, std::size_t count) {
    if (stream->memory_in != nullptr) {
        std::size_t n = std::min(count, stream->memory_left);
        std::memcpy(buffer, stream->memory_in, n);
        stream->memory_in += n;
        stream->memory_left -= n;
        return static_cast<long>(n);
    }
    long got = platform::read_file(stream->handle, buffer, count);
    if (stream->tally != nullptr && got >= 0) {
        stream->position += static_cast<std::uint64_t>(got);
        if (got == 0 && count > 0) stream->tally->reached_end = true;
        if (stream->position > stream->tally->bytes) stream->tally->bytes = stream->position;
    }
    return got;
}

// Gives back the byte just read; a standard stream keeps it for the next fill instead.
int step_back_counted(TextStream* stream, unsigned char byte) {
    if (stream->standard) {
        stream->held = byte;
        stream->has_held = true;
        return 0;
    }
    if (platform::step_back(stream->handle) != 0) return -1;
    if (stream->tally != nullptr) --stream->position;
    return 0;
}

// The buffer of a stream's first read or write, with the working area of a text stream that
// writes; called with the guard held. Without memory, the few bytes of the fallback: two for a
// read with its look-ahead, one for a write and two for its CR LF.
void obtain_buffer(TextStream* stream) {
    bool translating = stream->writing && stream->text;
    std::size_t size = STREAM_BUFFER_SIZE + (translating ? STREAM_WORKING_SIZE : 0);
    unsigned char* memory =
        buffers_refused.load() ? nullptr : new (std::nothrow) unsigned char[size];
    stream->has_buffer = true;
    stream->allocated = memory != nullptr;
    if (memory != nullptr) {
        stream->memory = memory;
        stream->buffer = memory;
        stream->capacity = STREAM_BUFFER_SIZE;
        stream->working = translating ? memory + STREAM_BUFFER_SIZE : nullptr;
        stream->working_capacity = translating ? STREAM_WORKING_SIZE : 0;
        return;
    }
    stream->buffer = stream->fallback;
    stream->capacity = stream->writing ? 1 : 2;
    stream->working = stream->fallback + 2;
    stream->working_capacity = 2;
}

void end_pipe(TextStream* stream);

// Only the owner releases the buffer, at its close; a close from another thread leaves it.
void release_buffer(TextStream* stream) {
    end_pipe(stream);
    if (stream->allocated) delete[] stream->memory;
    stream->allocated = false;
    stream->memory = stream->buffer = stream->working = nullptr;
    stream->capacity = stream->working_capacity = 0;
    stream->has_buffer = false;
}

TextStream* claim_entry(bool writing, bool text) {
    std::lock_guard<std::mutex> lock(registry_lock);
    if (refusing) return nullptr;
    for (int i = FIRST_FREE_ENTRY; i < STREAM_REGISTRY_SIZE; ++i) {
        TextStream* stream = &registry[i];
        if (stream->in_use) continue;
        stream->in_use = true;
        stream->owner = std::this_thread::get_id();
        stream->writing = writing;
        stream->text = text;
        stream->end_mark = false;
        stream->observer = nullptr;
        stream->probe_after_mark = false;
        stream->tally = nullptr;
        stream->position = 0;
        stream->standard = false;
        stream->memory_in = nullptr;
        stream->memory_left = 0;
        stream->memory_out = nullptr;
        stream->has_held = false;
        stream->borrowed = false;
        stream->may_pipe = !pipes_refused.load();
        release_buffer(stream);  // left by a stream that was closed from another thread
        stream->read_next = stream->read_limit = nullptr;
        stream->write_next = stream->write_limit = nullptr;
        return stream;
    }
    return nullptr;
}

void release_entry(TextStream* stream) {
    std::lock_guard<std::mutex> lock(registry_lock);
    stream->in_use = false;
}

bool is_refusing() {
    std::lock_guard<std::mutex> lock(registry_lock);
    return refusing;
}

}  // namespace

// The second thread of a stream and its blocks. Block 0 is the stream's own buffer; the
// others are the pipe's. Everything below but the blocks' contents is under `lock`; a block
// belongs to the worker while it is full for a stream that writes, and while it is empty for
// one that reads.
struct StreamPipe {
    std::thread worker;
    std::mutex lock;
    std::condition_variable turn;
    unsigned char* blocks[STREAM_PIPE_BLOCKS] = {};
    long lengths[STREAM_PIPE_BLOCKS] = {};  // what a read gave (-1: it failed), or what to write
    bool full[STREAM_PIPE_BLOCKS] = {};
    bool stop = false;    // the owner is done: a reader ends; a writer ends once all is out
    bool failed = false;  // a write failed, or the stream was closed from elsewhere meanwhile
    bool ended = false;   // the worker has stopped touching the blocks and the file
    // The owner's alone.
    int owner_at = 0;      // the block that the owner delivers from or fills
    bool holding = false;  // a reading owner delivers from block owner_at
};

namespace {

int next_block(int at) {
    return (at + 1) % STREAM_PIPE_BLOCKS;
}

// The reading worker: each empty block in turn filled from the file, up to the end or a
// failure, or until the owner stops it. A stream closed from elsewhere reads as a failure.
void read_ahead(TextStream* stream) {
    StreamPipe& pipe = *stream->pipe;
    for (int at = 0;; at = next_block(at)) {
        {
            std::unique_lock<std::mutex> hold(pipe.lock);
            pipe.turn.wait(hold, [&] { return pipe.stop || !pipe.full[at]; });
            if (pipe.stop) break;
        }
        long got = -1;
        {
            std::lock_guard<StreamGuard> guard(stream->guard);
            if (stream->open.load(std::memory_order_acquire) &&
                stream->handle != platform::INVALID_FILE_HANDLE) {
                got = read_counted(stream, pipe.blocks[at], stream->capacity);
                // The file whose reads are counted is the one that the conversion is to
                // replace: its pages go now, on this thread, rather than when it is unlinked.
                if (got > 0 && stream->tally != nullptr) {
                    std::uint64_t read = static_cast<std::uint64_t>(got);
                    platform::drop_cached(stream->handle, stream->position - read, read);
                }
            }
        }
        {
            std::lock_guard<std::mutex> hold(pipe.lock);
            pipe.lengths[at] = got;
            pipe.full[at] = true;
        }
        pipe.turn.notify_all();
        if (got <= 0) break;
    }
    std::lock_guard<std::mutex> hold(pipe.lock);
    pipe.ended = true;
}

int write_out(TextStream* stream, const unsigned char* data, std::size_t count, std::uint64_t* put);

// The writing worker: each full block in turn written to the file, with the write-back started
// every STREAM_WRITEBACK_STEP bytes, until the owner has stopped it and every block is out, or
// a write fails.
void write_behind(TextStream* stream) {
    StreamPipe& pipe = *stream->pipe;
    std::uint64_t written = 0;
    std::uint64_t handed = 0;  // written and handed to the write-back
    bool failed = false;
    for (int at = 0;; at = next_block(at)) {
        long count;
        {
            std::unique_lock<std::mutex> hold(pipe.lock);
            pipe.turn.wait(hold, [&] { return pipe.stop || pipe.full[at]; });
            if (!pipe.full[at]) break;
            count = pipe.lengths[at];
        }
        {
            std::lock_guard<StreamGuard> guard(stream->guard);
            failed =
                !stream->open.load(std::memory_order_acquire) ||
                stream->handle == platform::INVALID_FILE_HANDLE ||
                write_out(stream, pipe.blocks[at], static_cast<std::size_t>(count), &written) != 0;
            if (!failed && written - handed >= STREAM_WRITEBACK_STEP) {
                platform::start_writeback(stream->handle, handed, written - handed);
                handed = written;
            }
        }
        if (failed) break;
        {
            std::lock_guard<std::mutex> hold(pipe.lock);
            pipe.full[at] = false;
        }
        pipe.turn.notify_all();
    }
    {
        std::lock_guard<std::mutex> hold(pipe.lock);
        pipe.failed = failed;
        pipe.ended = true;
    }
    pipe.turn.notify_all();
}

// Gives a stream of more than one block its second thread, with the buffer as block 0; called
// by the owner with the guard held, before a reading stream's first read or at a writing
// stream's first hand-over. False, with nothing changed, where it cannot have one: the one
// block does, as before.
bool start_pipe(TextStream* stream) {
    if (!STREAM_PIPELINE || !stream->allocated || !stream->may_pipe) return false;
    if (!stream->writing) {
        platform::FileState state;
        if (platform::state_of(stream->handle, &state) != 0 || state.size <= stream->capacity) {
            return false;
        }
    }
    StreamPipe* pipe = new (std::nothrow) StreamPipe;
    if (pipe == nullptr) return false;
    pipe->blocks[0] = stream->buffer;
    bool whole = true;
    for (int i = 1; i < STREAM_PIPE_BLOCKS; ++i) {
        pipe->blocks[i] = new (std::nothrow) unsigned char[stream->capacity];
        whole = whole && pipe->blocks[i] != nullptr;
    }
    if (whole) {
        stream->pipe = pipe;
        // The thread cannot be made (no thread left to this process): one thread does it all.
        try {
            pipe->worker = std::thread(stream->writing ? write_behind : read_ahead, stream);
        } catch (...) {
            stream->pipe = nullptr;
            whole = false;
        }
    }
    if (whole) return true;
    for (int i = 1; i < STREAM_PIPE_BLOCKS; ++i) delete[] pipe->blocks[i];
    delete pipe;
    return false;
}

// The owner's end of the pipe, without the guard: a reader stopped, a writer given what is
// left in its block and waited for until all is out. -1 when a write failed.
int finish_pipe(TextStream* stream) {
    StreamPipe* pipe = stream->pipe;
    if (pipe == nullptr || !pipe->worker.joinable()) return 0;
    {
        std::lock_guard<std::mutex> hold(pipe->lock);
        if (stream->writing && stream->write_next != stream->buffer) {
            pipe->lengths[pipe->owner_at] = static_cast<long>(stream->write_next - stream->buffer);
            pipe->full[pipe->owner_at] = true;
        }
        stream->write_next = stream->buffer;
        pipe->stop = true;
    }
    pipe->turn.notify_all();
    pipe->worker.join();
    std::lock_guard<std::mutex> hold(pipe->lock);
    return pipe->failed ? -1 : 0;
}

// The pipe's blocks freed, its thread ended first when it still runs; not with the guard held.
void end_pipe(TextStream* stream) {
    StreamPipe* pipe = stream->pipe;
    if (pipe == nullptr) return;
    finish_pipe(stream);
    for (int i = 1; i < STREAM_PIPE_BLOCKS; ++i) delete[] pipe->blocks[i];
    delete pipe;
    stream->pipe = nullptr;
    stream->buffer = stream->memory;
    stream->skip = 0;
}

// The length of block `at` once the reading worker has filled it.
long wait_for_block(StreamPipe& pipe, int at) {
    std::unique_lock<std::mutex> hold(pipe.lock);
    pipe.turn.wait(hold, [&] { return pipe.full[at]; });
    return pipe.lengths[at];
}

// The first byte of the block after the one delivered, for a look-ahead: -1 at the end of the
// file or on a failure, which the next fill then finds.
int peek_next_block(TextStream* stream) {
    StreamPipe& pipe = *stream->pipe;
    int at = next_block(pipe.owner_at);
    if (wait_for_block(pipe, at) <= 0) return -1;
    return pipe.blocks[at][0];
}

// A writing owner's full block handed to the worker, and the next one taken once it is out:
// 0, or -1 when a write failed (the owner goes on filling a block that is never written).
int pass_block(TextStream* stream) {
    StreamPipe& pipe = *stream->pipe;
    int at = pipe.owner_at;
    int next = next_block(at);
    bool failed;
    {
        std::unique_lock<std::mutex> hold(pipe.lock);
        pipe.lengths[at] = static_cast<long>(stream->write_next - stream->buffer);
        pipe.full[at] = true;
        pipe.turn.notify_all();
        pipe.turn.wait(hold, [&] { return !pipe.full[next] || pipe.ended; });
        failed = pipe.ended;
    }
    pipe.owner_at = next;
    stream->buffer = pipe.blocks[next];
    stream->write_next = stream->buffer;
    stream->write_limit = stream->buffer + stream->capacity;
    return failed ? -1 : 0;
}

// Text-mode translation of one chunk just read, in place at the front of the buffer: CR LF
// becomes LF, and the first 0x1A ends the data (line_ends.h). A CR at the end of the chunk needs
// the next byte of the file to decide; that byte is read alone and, unless it completes this
// chunk, the file position steps back so that the next fill begins with it. The result is the
// length of the translated chunk, or -1 when the position could not step back.
long translate_chunk(TextStream* stream, std::size_t begin, std::size_t end) {
    unsigned char* buffer = stream->buffer + begin;
    std::size_t count = end - begin;
    // 0x1A: the data ends before it; the bytes after it are never delivered.
    std::size_t limit = line_ends::find_mark(buffer, count);
    if (limit < count) {
        stream->end_mark = true;
        // The observer sees every byte after the mark but for one after a mark that ends the
        // chunk: the next fill reads it.
        stream->probe_after_mark = stream->observer != nullptr && limit + 1 == count;
    }
    line_ends::Moved folded = line_ends::fold_cr_lf(buffer, limit, buffer);
    std::size_t out = folded.written;
    if (folded.taken == limit) return static_cast<long>(out);
    // A CR as the last byte before the mark stays a CR.
    if (limit < count) {
        buffer[out++] = CR;
        return static_cast<long>(out);
    }
    // CR as the last byte read: the look-ahead decides. Read ahead, it is the next block's
    // first byte, taken from there when it completes a chunk of CR alone.
    if (stream->pipe != nullptr) {
        int next = peek_next_block(stream);
        if (next == LF && out == 0) {
            buffer[out++] = LF;
            stream->skip = 1;
        } else if (next != LF) {
            buffer[out++] = CR;
        }
        return static_cast<long>(out);
    }
    unsigned char look_ahead = 0;
    if (read_counted(stream, &look_ahead, 1) != 1) {
        buffer[out++] = CR;  // the end of the file, or a failure the next fill will see
        return static_cast<long>(out);
    }
    if (look_ahead == LF && out == 0) {
        buffer[out++] = LF;  // a chunk of CR alone: deliver the pair's LF now
        if (stream->observer != nullptr) stream->observer->see(&look_ahead, 1);
        return static_cast<long>(out);
    }
    if (step_back_counted(stream, look_ahead) != 0) return -1;
    if (look_ahead != LF) buffer[out++] = CR;
    return static_cast<long>(out);
}

// The end of the data at a 0x1A. When the mark ended the chunk that it was read in, the byte
// after it is read alone and shown to the observer; the data ends there all the same, and the
// file is not read again.
int end_at_mark(TextStream* stream) {
    if (!stream->probe_after_mark) return READ_END;
    stream->probe_after_mark = false;
    unsigned char after = 0;
    long got;
    if (stream->pipe != nullptr) {
        StreamPipe& pipe = *stream->pipe;
        int at = next_block(pipe.owner_at);
        got = std::min(wait_for_block(pipe, at), 1L);
        if (got == 1) after = pipe.blocks[at][0];
    } else {
        got = read_counted(stream, &after, 1);
    }
    if (got < 0) return READ_ERROR;
    if (got == 1 && stream->observer != nullptr) stream->observer->see(&after, 1);
    return READ_END;
}

// The next block of a stream read ahead, as fill delivers it; by the owner without the guard,
// as no platform call is made here.
int fill_from_pipe(TextStream* stream) {
    StreamPipe& pipe = *stream->pipe;
    for (;;) {
        if (stream->end_mark) return end_at_mark(stream);
        if (pipe.holding) {
            {
                std::lock_guard<std::mutex> hold(pipe.lock);
                pipe.full[pipe.owner_at] = false;
            }
            pipe.turn.notify_all();
            pipe.owner_at = next_block(pipe.owner_at);
            pipe.holding = false;
        }
        long count = wait_for_block(pipe, pipe.owner_at);
        if (count < 0) return READ_ERROR;
        if (count == 0) return READ_END;
        pipe.holding = true;
        stream->buffer = pipe.blocks[pipe.owner_at];
        if (stream->observer != nullptr) {
            stream->observer->see(stream->buffer, static_cast<std::size_t>(count));
        }
        std::size_t begin = stream->skip;
        std::size_t end = static_cast<std::size_t>(count);
        stream->skip = 0;
        if (stream->text) {
            long out = translate_chunk(stream, begin, end);
            if (out < 0) return READ_ERROR;
            end = begin + static_cast<std::size_t>(out);
        }
        if (end == begin) continue;  // the chunk began with the mark, or was a pair's LF alone
        stream->read_next = stream->buffer + begin;
        stream->read_limit = stream->buffer + end;
        return *stream->read_next++;
    }
}

// Handed back by fill when the stream has just been given its second thread: fill_from_pipe
// delivers from now on.
constexpr int PIPE_STARTED = -100;

// Refills the buffer of a reading stream; called with the guard held.
int fill(TextStream* stream) {
    if (stream->end_mark) return end_at_mark(stream);
    if (!stream->has_buffer) {
        obtain_buffer(stream);
        if (start_pipe(stream)) return PIPE_STARTED;
    }
    // A byte kept from the last fill comes first; the tally has counted it already.
    std::size_t kept = stream->has_held ? 1 : 0;
    if (stream->has_held) stream->buffer[0] = stream->held;
    stream->has_held = false;
    long count = read_counted(stream, stream->buffer + kept, stream->capacity - kept);
    if (count < 0) return READ_ERROR;
    count += static_cast<long>(kept);
    if (count == 0) return READ_END;
    if (stream->observer != nullptr) {
        stream->observer->see(stream->buffer, static_cast<std::size_t>(count));
    }
    if (stream->text) {
        count = translate_chunk(stream, 0, static_cast<std::size_t>(count));
        if (count < 0) return READ_ERROR;
        if (count == 0) return end_at_mark(stream);  // the chunk began with the mark
    }
    stream->read_next = stream->buffer;
    stream->read_limit = stream->buffer + count;
    return *stream->read_next++;
}

// A platform write, or the bytes appended to a stream in memory.
long write_file_of(TextStream* stream, const unsigned char* bytes, std::size_t count) {
    if (stream->memory_out != nullptr) {
        stream->memory_out->append(reinterpret_cast<const char*>(bytes), count);
        return static_cast<long>(count);
    }
    return platform::write_file(stream->handle, bytes, count);
}

// Writes `count` bytes to the stream's file, adding to `put` what reached it; called with the
// guard held. In text mode each LF goes out as CR LF, through the working area, which is
// written out each time it is full.
int write_out(TextStream* stream, const unsigned char* in, std::size_t count, std::uint64_t* put) {
    if (!stream->text) {
        long written = write_file_of(stream, in, count);
        if (written > 0) *put += static_cast<std::uint64_t>(written);
        return written == static_cast<long>(count) ? 0 : -1;
    }
    unsigned char* area = stream->working;
    const std::size_t room = stream->working_capacity;
    std::size_t i = 0;
    while (i < count) {
        line_ends::Moved moved = line_ends::expand_lf(in + i, count - i, area, room);
        i += moved.taken;
        long written = write_file_of(stream, area, moved.written);
        if (written > 0) *put += static_cast<std::uint64_t>(written);
        if (written != static_cast<long>(moved.written)) return -1;
    }
    return 0;
}

// Hands the buffered bytes of a writing stream of one thread to the file; called with the guard
// held.
int hand_over(TextStream* stream) {
    std::size_t count = static_cast<std::size_t>(stream->write_next - stream->buffer);
    stream->write_next = stream->buffer;
    if (count == 0) return 0;
    if (count > stream->capacity) return -1;  // a bulk fill past its room: never written
    std::uint64_t put = 0;
    return write_out(stream, stream->buffer, count, &put);
}

// The owner's close: hands over what is buffered, then closes the file.
int close_as_owner(TextStream* stream) {
    // The second thread ends before the guard is taken: its platform calls take the guard.
    bool piped = stream->pipe != nullptr;
    int result = finish_pipe(stream);
    std::unique_lock<StreamGuard> guard(stream->guard);
    if (!stream->open.load(std::memory_order_acquire) ||
        stream->handle == platform::INVALID_FILE_HANDLE) {
        release_buffer(stream);  // closed from elsewhere, which leaves the buffer to its owner
        guard.unlock();
        if (piped) release_entry(stream);  // and, with a second thread, the entry too
        return -1;
    }
    if (stream->writing && stream->has_buffer && !piped && hand_over(stream) != 0) result = -1;
    stream->open.store(false, std::memory_order_release);
    if (stream->borrowed) {
        if (stream->writing && platform::end_writing(stream->handle) != 0) result = -1;
    } else if (!stream->standard && platform::close_file(stream->handle) != 0) {
        result = -1;
    }
    stream->handle = platform::INVALID_FILE_HANDLE;
    stream->read_next = stream->read_limit = nullptr;
    stream->write_next = stream->write_limit = nullptr;
    stream->observer = nullptr;
    stream->tally = nullptr;
    release_buffer(stream);
    guard.unlock();
    release_entry(stream);
    return result;
}

// A close from another thread: the owner's per-byte paths stop at once on the cleared flag,
// and the file is closed as soon as no platform call of the owner's is under way on it.
// Buffered bytes are dropped; nothing of the owner's is touched but the flag and the handle.
int close_from_elsewhere(TextStream* stream) {
    // A standard stream keeps its handle, and its owner may wait in a read of a terminal or a
    // pipe for ever: once it is marked closed there is nothing to wait for.
    if (stream->open.exchange(false, std::memory_order_acq_rel) && stream->standard) return 0;
    std::unique_lock<StreamGuard> guard(stream->guard, std::defer_lock);
    if (!guard.try_lock_for(STREAM_CLOSE_PATIENCE)) return -1;
    stream->open.store(false, std::memory_order_release);  // an open that was under way
    if (stream->handle == platform::INVALID_FILE_HANDLE) return -1;
    // A borrowed handle stays its caller's, to close.
    int result =
        stream->standard || stream->borrowed || platform::close_file(stream->handle) == 0 ? 0 : -1;
    stream->handle = platform::INVALID_FILE_HANDLE;
    // A stream with a second thread stays the owner's until its close has ended that thread.
    bool piped = stream->pipe != nullptr;
    guard.unlock();
    if (!piped) release_entry(stream);
    return result;
}

}  // namespace

TextStream* open_stream(const char* path, const char* mode, const platform::FileIdentity* expected,
                        ReadTally* tally) {
    if (path == nullptr || mode == nullptr || (mode[0] != 'r' && mode[0] != 'w')) return nullptr;
    bool writing = mode[0] == 'w';
    bool text = std::strchr(mode + 1, 'b') == nullptr;
    TextStream* stream = claim_entry(writing, text);
    if (stream == nullptr) return nullptr;

    // The platform open happens under the guard, so that a clean-up that begins meanwhile
    // either finds the handle and closes it, or is seen here before any file is created.
    std::unique_lock<StreamGuard> guard(stream->guard);
    platform::FileHandle handle = platform::INVALID_FILE_HANDLE;
    if (!is_refusing()) {
        handle = writing ? platform::open_for_writing(path, expected)
                         : platform::open_for_reading(path, expected);
    }
    if (handle == platform::INVALID_FILE_HANDLE) {
        guard.unlock();
        release_entry(stream);
        return nullptr;
    }
    stream->handle = handle;
    if (!writing && tally != nullptr) {
        stream->tally = tally;
        tally->counted = true;
    }
    stream->open.store(true, std::memory_order_release);
    return stream;
}

TextStream* open_standard_stream(const char* mode) {
    if (mode == nullptr || (mode[0] != 'r' && mode[0] != 'w')) return nullptr;
    bool writing = mode[0] == 'w';
    TextStream* stream = claim_entry(writing, std::strchr(mode + 1, 'b') == nullptr);
    if (stream == nullptr) return nullptr;
    std::unique_lock<StreamGuard> guard(stream->guard);
    platform::FileHandle handle = platform::INVALID_FILE_HANDLE;
    if (!is_refusing()) handle = writing ? platform::standard_output() : platform::standard_input();
    if (handle == platform::INVALID_FILE_HANDLE) {
        guard.unlock();
        release_entry(stream);
        return nullptr;
    }
    stream->handle = handle;
    stream->standard = true;
    stream->may_pipe = false;  // a pipe or a terminal: no second thread reads ahead of its owner
    stream->open.store(true, std::memory_order_release);
    return stream;
}

TextStream* open_handle_stream(platform::FileHandle handle, const char* mode, ReadTally* tally) {
    if (mode == nullptr || (mode[0] != 'r' && mode[0] != 'w')) return nullptr;
    bool writing = mode[0] == 'w';
    TextStream* stream = claim_entry(writing, std::strchr(mode + 1, 'b') == nullptr);
    if (stream == nullptr) return nullptr;
    std::unique_lock<StreamGuard> guard(stream->guard);
    bool ready = !is_refusing() && handle != platform::INVALID_FILE_HANDLE &&
                 (writing ? platform::begin_writing(handle) : platform::begin_reading(handle)) == 0;
    if (!ready) {
        guard.unlock();
        release_entry(stream);
        return nullptr;
    }
    stream->handle = handle;
    stream->borrowed = true;
    if (!writing && tally != nullptr) {
        stream->tally = tally;
        tally->counted = true;
    }
    stream->open.store(true, std::memory_order_release);
    return stream;
}

namespace {

// A stream in memory: a standard stream of a handle that is never used.
TextStream* open_memory(bool writing, const char* mode) {
    if (mode == nullptr || mode[0] != (writing ? 'w' : 'r')) return nullptr;
    TextStream* stream = claim_entry(writing, std::strchr(mode + 1, 'b') == nullptr);
    if (stream == nullptr) return nullptr;
    std::unique_lock<StreamGuard> guard(stream->guard);
    if (is_refusing()) {
        guard.unlock();
        release_entry(stream);
        return nullptr;
    }
    stream->handle = 0;  // never handed to the platform: every call on it is the memory's
    stream->standard = true;
    stream->may_pipe = false;
    return stream;
}

}  // namespace

TextStream* open_memory_input(const unsigned char* bytes, std::size_t count, const char* mode) {
    TextStream* stream = open_memory(false, mode);
    if (stream == nullptr) return nullptr;
    stream->memory_in = bytes;
    stream->memory_left = count;
    stream->open.store(true, std::memory_order_release);
    return stream;
}

TextStream* open_memory_output(std::string* out, const char* mode) {
    TextStream* stream = open_memory(true, mode);
    if (stream == nullptr) return nullptr;
    stream->memory_out = out;
    stream->open.store(true, std::memory_order_release);
    return stream;
}

void watch_stream(TextStream* stream, ByteObserver* observer) {
    stream->observer = observer;
    if (observer == nullptr) stream->probe_after_mark = false;
}

int read_byte_slow(TextStream* stream) {
    if (!stream->open.load(std::memory_order_acquire) || stream->writing) return READ_ERROR;
    if (stream->read_next != stream->read_limit) return *stream->read_next++;
    if (stream->pipe == nullptr) {
        std::lock_guard<StreamGuard> guard(stream->guard);
        if (!stream->open.load(std::memory_order_acquire) ||
            stream->handle == platform::INVALID_FILE_HANDLE) {
            return READ_ERROR;
        }
        int got = fill(stream);
        if (got != PIPE_STARTED) return got;
    }
    return fill_from_pipe(stream);
}

int fill_input(TextStream* stream) {
    if (stream->read_next != stream->read_limit && stream->open.load(std::memory_order_relaxed)) {
        return 0;
    }
    int got = read_byte_slow(stream);
    if (got < 0) return got;
    --stream->read_next;  // the byte stays for the caller to take
    return 0;
}

int make_room(TextStream* stream) {
    if (!stream->open.load(std::memory_order_acquire) || !stream->writing) return -1;
    if (stream->write_next != stream->write_limit) return 0;
    if (stream->pipe == nullptr) {
        std::lock_guard<StreamGuard> guard(stream->guard);
        if (!stream->open.load(std::memory_order_acquire) ||
            stream->handle == platform::INVALID_FILE_HANDLE) {
            return -1;
        }
        if (!stream->has_buffer) {
            obtain_buffer(stream);
            stream->write_next = stream->buffer;
            stream->write_limit = stream->buffer + stream->capacity;
            return 0;
        }
        if (!start_pipe(stream)) return hand_over(stream);
    }
    return pass_block(stream);
}

int write_byte_slow(TextStream* stream, unsigned char byte) {
    if (!stream->open.load(std::memory_order_acquire) || !stream->writing) return -1;
    int result = make_room(stream);
    // After a failed hand-over the byte is stored all the same, in a buffer that is never
    // written.
    if (stream->write_next != stream->write_limit) *stream->write_next++ = byte;
    return result;
}

int close_stream(TextStream* stream) {
    if (stream == nullptr) return -1;
    if (stream->owner != std::this_thread::get_id()) return close_from_elsewhere(stream);
    return close_as_owner(stream);
}

int close_all_streams() {
    TextStream* open_entries[STREAM_REGISTRY_SIZE];
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(registry_lock);
        for (int i = FIRST_FREE_ENTRY; i < STREAM_REGISTRY_SIZE; ++i) {
            if (registry[i].in_use) open_entries[count++] = &registry[i];
        }
    }
    int closed = 0;
    for (int i = 0; i < count; ++i) {
        if (close_stream(open_entries[i]) == 0) ++closed;
    }
    return closed;
}

void refuse_new_streams() {
    std::lock_guard<std::mutex> lock(registry_lock);
    refusing = true;
}

void refuse_stream_buffers(bool refused) {
    buffers_refused.store(refused);
}

void refuse_stream_pipes(bool refused) {
    pipes_refused.store(refused);
}
