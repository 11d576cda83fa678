#include "stream/text_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr unsigned char CR = 0x0D;
constexpr unsigned char LF = 0x0A;
constexpr unsigned char END_MARK = 0x1A;

TextStream registry[STREAM_REGISTRY_SIZE];
std::mutex registry_lock;
bool refusing = false;  // under registry_lock
std::atomic<bool> buffers_refused{false};
std::atomic<ReadTally*> current_tally{nullptr};  // set by the thread that opens the streams

// A platform read of a reading stream, counted for its tally.
long read_counted(TextStream* stream, unsigned char* buffer, std::size_t count) {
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
    std::size_t size = translating ? 2 * STREAM_BUFFER_SIZE : STREAM_BUFFER_SIZE;
    unsigned char* memory =
        buffers_refused.load() ? nullptr : new (std::nothrow) unsigned char[size];
    stream->has_buffer = true;
    stream->allocated = memory != nullptr;
    if (memory != nullptr) {
        stream->buffer = memory;
        stream->capacity = STREAM_BUFFER_SIZE;
        stream->working = translating ? memory + STREAM_BUFFER_SIZE : nullptr;
        stream->working_capacity = translating ? STREAM_BUFFER_SIZE : 0;
        return;
    }
    stream->buffer = stream->fallback;
    stream->capacity = stream->writing ? 1 : 2;
    stream->working = stream->fallback + 2;
    stream->working_capacity = 2;
}

// Only the owner releases the buffer, at its close; a close from another thread leaves it.
void release_buffer(TextStream* stream) {
    if (stream->allocated) delete[] stream->buffer;
    stream->allocated = false;
    stream->buffer = stream->working = nullptr;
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
        stream->has_held = false;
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

// Text-mode translation of one chunk just read, in place at the front of the buffer: CR LF
// becomes LF, and the first 0x1A ends the data. A CR at the end of the chunk needs the next
// byte of the file to decide; that byte is read alone and, unless it completes this chunk,
// the file position steps back so that the next fill begins with it. The result is the
// length of the translated chunk, or -1 when the position could not step back.
//
// The chunk is scanned with memchr rather than byte by byte: first for the 0x1A that ends
// the data, then from CR to CR, moving the runs between them down over the dropped CRs.
long translate_chunk(TextStream* stream, std::size_t count) {
    unsigned char* buffer = stream->buffer;
    // 0x1A: the data ends before it; the bytes after it are never delivered.
    const void* mark = std::memchr(buffer, END_MARK, count);
    std::size_t limit =
        mark != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - buffer)
                        : count;
    if (mark != nullptr) {
        stream->end_mark = true;
        // The observer sees every byte after the mark but for one after a mark that ends the
        // chunk: the next fill reads it.
        stream->probe_after_mark = stream->observer != nullptr && limit + 1 == count;
    }
    std::size_t out = 0;
    std::size_t i = 0;
    while (i < limit) {
        // 0x00..0xFF except CR (and the 0x1A, beyond `limit`): copied as they are.
        const void* cr = std::memchr(buffer + i, CR, limit - i);
        std::size_t run_end =
            cr != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - buffer)
                          : limit;
        if (out != i) std::memmove(buffer + out, buffer + i, run_end - i);
        out += run_end - i;
        i = run_end;
        if (i == limit) break;
        // CR with a byte after it in this chunk (the 0x1A included): CR LF gives LF, any
        // other pair leaves the CR, and the byte after it takes its own turn.
        if (i + 1 < count) {
            if (buffer[i + 1] == LF) {
                buffer[out++] = LF;
                i += 2;
            } else {
                buffer[out++] = CR;
                i += 1;
            }
            continue;
        }
        // CR as the last byte read: the look-ahead decides.
        unsigned char look_ahead = 0;
        if (read_counted(stream, &look_ahead, 1) != 1) {
            buffer[out++] = CR;  // the end of the file, or a failure the next fill will see
            break;
        }
        if (look_ahead == LF && out == 0) {
            buffer[out++] = LF;  // a chunk of CR alone: deliver the pair's LF now
            if (stream->observer != nullptr) stream->observer->see(&look_ahead, 1);
            break;
        }
        if (step_back_counted(stream, look_ahead) != 0) return -1;
        if (look_ahead != LF) buffer[out++] = CR;
        break;
    }
    return static_cast<long>(out);
}

// The end of the data at a 0x1A. When the mark ended the chunk that it was read in, the byte
// after it is read alone and shown to the observer; the data ends there all the same, and the
// file is not read again.
int end_at_mark(TextStream* stream) {
    if (!stream->probe_after_mark) return READ_END;
    stream->probe_after_mark = false;
    unsigned char after = 0;
    long got = read_counted(stream, &after, 1);
    if (got < 0) return READ_ERROR;
    if (got == 1 && stream->observer != nullptr) stream->observer->see(&after, 1);
    return READ_END;
}

// Refills the buffer of a reading stream; called with the guard held.
int fill(TextStream* stream) {
    if (stream->end_mark) return end_at_mark(stream);
    if (!stream->has_buffer) obtain_buffer(stream);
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
        count = translate_chunk(stream, static_cast<std::size_t>(count));
        if (count < 0) return READ_ERROR;
        if (count == 0) return end_at_mark(stream);  // the chunk began with the mark
    }
    stream->read_next = stream->buffer;
    stream->read_limit = stream->buffer + count;
    return *stream->read_next++;
}

// Hands the buffered bytes of a writing stream to the file; called with the guard held.
// In text mode each LF goes out as CR LF, through the working area, filled run by run between
// the LFs that memchr finds and written out each time it is full.
int hand_over(TextStream* stream) {
    std::size_t count = static_cast<std::size_t>(stream->write_next - stream->buffer);
    stream->write_next = stream->buffer;
    if (count == 0) return 0;
    if (count > stream->capacity) return -1;  // a bulk fill past its room: never written
    if (!stream->text) {
        long written = platform::write_file(stream->handle, stream->buffer, count);
        return written == static_cast<long>(count) ? 0 : -1;
    }
    const unsigned char* in = stream->buffer;
    unsigned char* area = stream->working;
    const std::size_t room = stream->working_capacity;
    std::size_t out = 0;
    auto flush = [&] {
        long written = platform::write_file(stream->handle, area, out);
        bool whole = written == static_cast<long>(out);
        out = 0;
        return whole;
    };
    std::size_t i = 0;
    while (i < count) {
        // Every byte but LF, CR and 0x1A included: unchanged.
        const void* lf = std::memchr(in + i, LF, count - i);
        std::size_t run_end =
            lf != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - in)
                          : count;
        while (i < run_end) {
            std::size_t n = std::min(run_end - i, room - out);
            std::memcpy(area + out, in + i, n);
            out += n;
            i += n;
            if (out == room && !flush()) return -1;
        }
        if (lf == nullptr) break;
        // LF: CR LF.
        if (room - out < 2 && !flush()) return -1;
        area[out++] = CR;
        area[out++] = LF;
        i = run_end + 1;
    }
    return out == 0 || flush() ? 0 : -1;
}

// The owner's close: hands over what is buffered, then closes the file.
int close_as_owner(TextStream* stream) {
    std::unique_lock<StreamGuard> guard(stream->guard);
    if (!stream->open.load(std::memory_order_acquire) ||
        stream->handle == platform::INVALID_FILE_HANDLE) {
        release_buffer(stream);  // closed from elsewhere, which leaves the buffer to its owner
        return -1;
    }
    int result = 0;
    if (stream->writing && stream->has_buffer && hand_over(stream) != 0) result = -1;
    stream->open.store(false, std::memory_order_release);
    if (!stream->standard && platform::close_file(stream->handle) != 0) result = -1;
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
    int result = stream->standard || platform::close_file(stream->handle) == 0 ? 0 : -1;
    stream->handle = platform::INVALID_FILE_HANDLE;
    guard.unlock();
    release_entry(stream);
    return result;
}

}  // namespace

TextStream* open_stream(const char* path, const char* mode,
                        const platform::FileIdentity* expected) {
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
    ReadTally* tally = current_tally.load(std::memory_order_relaxed);
    if (!writing && expected != nullptr && tally != nullptr &&
        platform::same_file(*expected, tally->file)) {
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
    stream->open.store(true, std::memory_order_release);
    return stream;
}

void tally_reads(ReadTally* tally) {
    current_tally.store(tally, std::memory_order_relaxed);
}

void watch_stream(TextStream* stream, ByteObserver* observer) {
    stream->observer = observer;
    if (observer == nullptr) stream->probe_after_mark = false;
}

int read_byte_slow(TextStream* stream) {
    if (!stream->open.load(std::memory_order_acquire) || stream->writing) return READ_ERROR;
    if (stream->read_next != stream->read_limit) return *stream->read_next++;
    std::lock_guard<StreamGuard> guard(stream->guard);
    if (!stream->open.load(std::memory_order_acquire) ||
        stream->handle == platform::INVALID_FILE_HANDLE) {
        return READ_ERROR;
    }
    return fill(stream);
}

int write_byte_slow(TextStream* stream, unsigned char byte) {
    if (!stream->open.load(std::memory_order_acquire) || !stream->writing) return -1;
    if (stream->write_next != stream->write_limit) {
        *stream->write_next++ = byte;
        return 0;
    }
    std::lock_guard<StreamGuard> guard(stream->guard);
    if (!stream->open.load(std::memory_order_acquire) ||
        stream->handle == platform::INVALID_FILE_HANDLE) {
        return -1;
    }
    int result = 0;
    if (!stream->has_buffer) {
        obtain_buffer(stream);
        stream->write_next = stream->buffer;
        stream->write_limit = stream->buffer + stream->capacity;
    } else {
        result = hand_over(stream);
    }
    *stream->write_next++ = byte;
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
