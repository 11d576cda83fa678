// The floors of the benchmark as one process over many files, the way kotobane runs: what any
// in-place rewrite through a temporary file must at least do.
//
//   floor TMP FILE...            each file copied to TMP and back over itself
//   floor --durable TMP FILE...  each file copied to TMP and to a new file beside it, which is
//                                flushed and renamed over it; each directory flushed once at
//                                the end
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<char> buffer(1 << 18);

bool copy(const char* from, const char* to, bool flush) {
    int in = ::open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool done = true;
    for (;;) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0) done = false;
        if (got <= 0) break;
        for (ssize_t put = 0; put < got;) {
            ssize_t n = ::write(out, buffer.data() + put, static_cast<std::size_t>(got - put));
            if (n <= 0) {
                done = false;
                break;
            }
            put += n;
        }
        if (!done) break;
    }
    if (flush && ::fsync(out) != 0) done = false;
    if (::close(out) != 0) done = false;
    ::close(in);
    return done;
}

std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    bool durable = argc > 1 && std::strcmp(argv[1], "--durable") == 0;
    if (durable) ++first;
    if (argc - first < 2) {
        std::fprintf(stderr, "usage: floor [--durable] TMP FILE...\n");
        return 2;
    }
    const char* tmp = argv[first];
    std::set<std::string> directories;
    for (int i = first + 1; i < argc; ++i) {
        std::string file = argv[i];
        if (!copy(file.c_str(), tmp, false)) return 1;
        if (!durable) {
            if (!copy(tmp, file.c_str(), false)) return 1;
            continue;
        }
        std::string beside = file + ".new";
        if (!copy(tmp, beside.c_str(), true) || ::rename(beside.c_str(), file.c_str()) != 0) {
            return 1;
        }
        directories.insert(directory_of(file));
    }
    for (const std::string& directory : directories) {
        int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) return 1;
        ::close(fd);
    }
    ::unlink(tmp);
    return 0;
}
