// The codec in place, as the command will run it once its options are there: one file
// converted through the one entry into a temporary file, which is then flushed and moved over
// it, as the command's copy back does with a temporary directory on the file's file system
// (the benchmark puts it there); copied back over it where the move fails. With --recognise FROM is
// not used: the file is converted from what convert_recognised finds it to be, and left as it
// is when that is TO already.
//
//   convert_driver FROM TO LINES [--recognise] [--bom] FILE TMP
//
// FROM and TO: euc-jp, shift_jis, cp932, utf-8; LINES: kept, windows, unix. Exit status 0
// when the file was converted, 4 when it was not well-formed (or not recognised), 2 otherwise.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "codec/codec.h"

namespace {

bool encoding_named(const char* name, Encoding* e) {
    std::optional<Encoding> found = ::encoding_named(name);
    if (found) *e = *found;
    return found.has_value();
}

bool copy_over(const char* from, const char* to) {
    int in = ::open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    bool moved = ::fsync(in) == 0 && ::rename(from, to) == 0;
    if (moved) {
        ::close(in);
        return true;
    }
    int out = ::open(to, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> buffer(1 << 18);
    bool done = true;
    for (ssize_t got; (got = ::read(in, buffer.data(), buffer.size())) != 0;) {
        if (got < 0 || ::write(out, buffer.data(), static_cast<std::size_t>(got)) != got) {
            done = false;
            break;
        }
    }
    if (::close(out) != 0) done = false;
    ::close(in);
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    Conversion c;
    c.verification = VERIFY_STRICT;
    bool recognise = false;
    int at = 4;
    if (argc < 6 || !encoding_named(argv[1], &c.from) || !encoding_named(argv[2], &c.to)) {
        std::fprintf(stderr,
                     "usage: convert_driver FROM TO LINES [--recognise] [--bom] FILE TMP\n");
        return 2;
    }
    c.lines = std::strcmp(argv[3], "windows") == 0 ? LINES_TO_WINDOWS
              : std::strcmp(argv[3], "unix") == 0  ? LINES_TO_UNIX
                                                   : LINES_KEPT;
    for (; at < argc - 2; ++at) {
        if (std::strcmp(argv[at], "--recognise") == 0) recognise = true;
        if (std::strcmp(argv[at], "--bom") == 0) c.bom = true;
    }
    const char* file = argv[argc - 2];
    const char* tmp = argv[argc - 1];
    Verdict verdict;
    ConversionStatus status;
    if (recognise) {
        Recognition r;
        status = convert_recognised(c, file, tmp, {}, &r, &verdict);
        if (status == STATUS_NOT_CONVERTED) return decide(r).kind == RECOGNISED_ONE ? 0 : 4;
    } else {
        status = convert(c, file, tmp, {}, &verdict);
    }
    if (status == STATUS_NOT_WELL_FORMED) {
        std::fprintf(stderr, "not well-formed: offence %d at %llu\n", verdict.offence,
                     static_cast<unsigned long long>(verdict.offset));
        return 4;
    }
    if (status != STATUS_OK || !copy_over(tmp, file)) return 2;
    return 0;
}
