// Buffered byte streams over files, with the line-end translation of text mode: reading turns
// CR LF into LF and ends the data at the first 0x1A; writing turns LF into CR LF.
//
// read_byte and write_byte are inline: the converters call them once per byte, and a byte
// served from the buffer costs a compare, a relaxed atomic load and a pointer step. Everything
// that reaches the platform (filling, handing over, closing) is out of line and runs under the
// stream's guard, so that close_all_streams, called from another thread, never closes a stream
// in the middle of a platform call.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/file.h"

inline constexpr int READ_END = -1;
inline constexpr int READ_ERROR = -2;

// The size in which a stream hands its data to the file and fills its buffer: the platform's,
// chosen by the build (large blocks on Linux, where 4 KB writes cost the page cache dearly;
// 4096 bytes on Windows). Where the blocks begin and end changes nothing that is delivered.
inline constexpr std::size_t STREAM_BUFFER_SIZE = KOTOBANE_STREAM_BLOCK;
// A stream of more than one block is read ahead, or written behind, by a second thread of its
// own with STREAM_PIPE_BLOCKS blocks in flight, so that the platform's copying and the
// conversion run at once (Linux; the Windows build keeps one thread). What is delivered and
// written stays byte for byte the same; a write that fails is reported at the next hand-over
// or at the close. A stream that writes starts the write-back of its file every
// STREAM_WRITEBACK_STEP bytes, so that the flush after it waits only for the tail. A stream
// read ahead whose reads are counted (a tally given at open: the file that a conversion
// replaces) drops
// the cached pages of what it has read, so that freeing them costs nothing when the file goes.
inline constexpr bool STREAM_PIPELINE = KOTOBANE_PIPELINE != 0;
inline constexpr int STREAM_PIPE_BLOCKS = 2;
inline constexpr std::uint64_t STREAM_WRITEBACK_STEP = 8u << 20;
// The working area of a text stream that writes, for its CR LFs.
inline constexpr std::size_t STREAM_WORKING_SIZE =
    STREAM_BUFFER_SIZE < (256u << 10) ? STREAM_BUFFER_SIZE : (256u << 10);
// Entries 0 to 2 stand for the standard streams and are never handed out.
inline constexpr int STREAM_REGISTRY_SIZE = 512;
inline constexpr int FIRST_FREE_ENTRY = 3;

// The lock over a stream's platform calls, which the clean-up waits for with a bound. A flag
// under a mutex with a condition variable: the same on every platform and under every
// sanitizer, where a timed mutex or a semaphore is not.
class StreamGuard {
  public:
    void lock() {
        std::unique_lock<std::mutex> hold(mutex_);
        free_.wait(hold, [this] { return !held_; });
        held_ = true;
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            held_ = false;
        }
        free_.notify_one();
    }
    template <typename Duration>
    bool try_lock_for(const Duration& patience) {
        std::unique_lock<std::mutex> hold(mutex_);
        if (!free_.wait_for(hold, patience, [this] { return !held_; })) return false;
        held_ = true;
        return true;
    }

  private:
    std::mutex mutex_;
    std::condition_variable free_;
    bool held_ = false;
};

// Shown the bytes of a reading stream's file as they are read, before any translation: each
// byte once and in the file's order, the CR LF pairs and the bytes after a 0x1A included (with
// a 0x1A as the last byte of a chunk, the stream reads one byte more at the next fill to show
// it). Called by the stream's owner, once per platform read, never per byte delivered.
class ByteObserver {
  public:
    virtual void see(const unsigned char* bytes, std::size_t count) = 0;

  protected:
    ~ByteObserver() = default;
};

// How much of one file its reading streams took: for a caller that must know whether a
// conversion read the whole file as it was when it began. Counted by the platform reads (a
// look-ahead given back is not counted), on the owner's thread.
struct ReadTally {
    std::uint64_t bytes = 0;   // the furthest any of them read
    bool reached_end = false;  // a read found the end of the file
    bool counted = false;      // a stream of that file was opened
};

struct StreamPipe;

struct TextStream {
    // Cursors of the per-byte paths, used only by the thread that opened the stream. A
    // reading stream has no write cursors and a writing stream no read cursors, so the fast
    // path of the other access always falls through to the checks of the slow path.
    unsigned char* read_next = nullptr;
    unsigned char* read_limit = nullptr;
    unsigned char* write_next = nullptr;
    unsigned char* write_limit = nullptr;

    // Cleared by close_stream and close_all_streams; the per-byte paths load it relaxed.
    std::atomic<bool> open{false};

    bool writing = false;
    bool text = false;
    bool end_mark = false;
    bool has_buffer = false;
    std::thread::id owner;

    // Held across every platform call on the stream; `handle` is read and written under it.
    StreamGuard guard;
    platform::FileHandle handle = platform::INVALID_FILE_HANDLE;

    // The registry's bookkeeping, changed only under the registry's lock.
    bool in_use = false;

    // A stream over standard input or output: its handle is never closed by the stream, and a
    // reading one keeps the byte after a CR that ends a chunk rather than seek back to it. A
    // stream over bytes in memory is one too, with no handle: it reads `memory_in`, or appends
    // what it writes to `memory_out`.
    bool standard = false;
    const unsigned char* memory_in = nullptr;
    std::size_t memory_left = 0;
    std::string* memory_out = nullptr;
    bool has_held = false;
    unsigned char held = 0;
    // A stream over a handle that its caller holds (open_handle_stream): it never closes the
    // handle, and a writing one ends its writing there (platform::end_writing).
    bool borrowed = false;

    // Set by watch_stream; `probe_after_mark` while a 0x1A that ended the last chunk waits for
    // the observer to be shown whether a byte follows it.
    ByteObserver* observer = nullptr;
    bool probe_after_mark = false;

    // Set at open when a tally is given; `position` is how far it has read.
    ReadTally* tally = nullptr;
    std::uint64_t position = 0;

    // The buffer, obtained at the first read or write and released by the owner's close: a
    // close from another thread leaves it, so the owner never points into freed memory. A text
    // stream that writes gets a working area of the same size beside it, for the CR LFs. With
    // no memory for them, the stream goes on with the few bytes of `fallback`: reads fetch at
    // most two bytes at a time, and writes go out one byte at a time.
    unsigned char* buffer = nullptr;
    unsigned char* working = nullptr;
    unsigned char* memory = nullptr;  // what was allocated, the buffer's first block included
    std::size_t capacity = 0;
    std::size_t working_capacity = 0;
    bool allocated = false;
    unsigned char fallback[4] = {};

    // The second thread and its blocks, once the stream has more than one block to move: set
    // by the owner under the guard, and used without it from then on by the owner and the
    // worker, whose platform calls take the guard one at a time. `skip` is how many bytes of
    // the next block a look-ahead has taken already.
    StreamPipe* pipe = nullptr;
    std::size_t skip = 0;
    bool may_pipe = true;
};

// Opens `path` in one of the modes "rt", "rb", "wt", "wb"; nullptr when it cannot. With
// `expected`, only the plain file of that identity is opened (for writing it must exist, and
// a link at the name is not followed); any other file at the name is left unopened or shut
// again untouched. A stream opened for reading with `tally` adds its reads to it.
TextStream* open_stream(const char* path, const char* mode,
                        const platform::FileIdentity* expected = nullptr,
                        ReadTally* tally = nullptr);

// A stream over the process's standard input (mode "rt" or "rb") or standard output ("wt" or
// "wb"), for a filter; nullptr when it cannot be had. Closing it hands over what is buffered
// and leaves the standard handle open for the next stream and for the end of the run. A
// reading one never seeks, so that a pipe reads as a file does.
TextStream* open_standard_stream(const char* mode);

// A stream that reads the `count` bytes at `bytes` (mode "rt" or "rb"; they must stay while it is
// open), or appends what it writes to `out` ("wt" or "wb"), as a file's stream would: for the
// conversion in memory. nullptr when no registry entry is free.
TextStream* open_memory_input(const unsigned char* bytes, std::size_t count, const char* mode);
TextStream* open_memory_output(std::string* out, const char* mode);

// A stream over a file that the caller holds open, read from its first byte (mode "rt" or "rb";
// with `tally`, its reads are added to it) or emptied and written from its start ("wt", "wb";
// platform::begin_writing): for a conversion of a file that the batch holds, which opens
// nothing. The stream never closes the handle. nullptr when the file cannot be read or written
// so, or no registry entry is free.
TextStream* open_handle_stream(platform::FileHandle handle, const char* mode,
                               ReadTally* tally = nullptr);

// Shows `observer` (nullptr: none) every byte that the stream reads from now on; given before
// the first read, it sees the whole file. What the stream delivers stays the same, except that
// a failed read of the byte after a 0x1A that ended a chunk gives READ_ERROR where READ_END
// would come: the observer cannot be told whether data follows the mark.
void watch_stream(TextStream* stream, ByteObserver* observer);

// The next byte 0..255, READ_END at the end of the data, READ_ERROR on a failure.
int read_byte_slow(TextStream* stream);
inline int read_byte(TextStream* stream) {
    if (stream->read_next != stream->read_limit && stream->open.load(std::memory_order_relaxed)) {
        return *stream->read_next++;
    }
    return read_byte_slow(stream);
}

// 0 when the byte was taken, -1 on a failure.
int write_byte_slow(TextStream* stream, unsigned char byte);
inline int write_byte(TextStream* stream, unsigned char byte) {
    if (stream->write_next != stream->write_limit && stream->open.load(std::memory_order_relaxed)) {
        *stream->write_next++ = byte;
        return 0;
    }
    return write_byte_slow(stream, byte);
}

// Bulk access for the converters, byte for byte the same as the per-byte calls: the bytes that
// the next read_byte calls would deliver from the current chunk without reaching the platform
// (none when the stream is not open for reading), and the room that the next write_byte calls
// would fill before a hand-over (none before the first write_byte or when not open for
// writing). Taking n bytes or filling n bytes of room equals n calls that each gave a byte or
// 0. Neither touches the file, so the interrupt clean-up can close the stream at any moment.
inline std::size_t buffered_input(TextStream* stream, const unsigned char** bytes) {
    *bytes = stream->read_next;
    if (!stream->open.load(std::memory_order_relaxed)) return 0;
    return static_cast<std::size_t>(stream->read_limit - stream->read_next);
}
inline void take_input(TextStream* stream, std::size_t count) {
    stream->read_next += count;
}
inline std::size_t output_room(TextStream* stream, unsigned char** room) {
    *room = stream->write_next;
    if (!stream->open.load(std::memory_order_relaxed)) return 0;
    return static_cast<std::size_t>(stream->write_limit - stream->write_next);
}
inline void fill_output(TextStream* stream, std::size_t count) {
    stream->write_next += count;
}

// The block at a time counterparts of read_byte and write_byte, for a caller that takes the
// input and fills the room itself. fill_input: 0 once buffered_input shows bytes (the next
// chunk read when none was left, as read_byte would read it), READ_END or READ_ERROR.
// make_room: 0 once output_room shows room (the buffer obtained, or a full one handed over, as
// write_byte would), -1 on a failure (a failed hand-over, or a stream not open for writing).
int fill_input(TextStream* stream);
int make_room(TextStream* stream);

// Hands over what is buffered and closes: 0, or -1 when that failed or the stream was closed.
int close_stream(TextStream* stream);

// Closes every stream that open_stream opened and that is still open; the count of those that
// closed with 0. Called from another thread than the owner's, it drops what is still buffered
// (the clean-up removes that file) and gives up on a stream whose platform call has not ended
// within STREAM_CLOSE_PATIENCE; the owner's next call on it fails.
inline constexpr std::chrono::seconds STREAM_CLOSE_PATIENCE{2};
int close_all_streams();

// From now on open_stream gives nullptr: once the clean-up has begun, no file is opened again.
void refuse_new_streams();

// For the tests of a process without memory to spare: while set, no stream obtains a buffer and
// each goes on with its few bytes of fallback.
void refuse_stream_buffers(bool refused);

// For the tests of the one thread that the Windows build has: while set, no stream opened from
// then on gets a second thread.
void refuse_stream_pipes(bool refused);
