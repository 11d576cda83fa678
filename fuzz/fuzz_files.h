// What the fuzz targets share: a directory of their own for a source and a target file, made
// once per process and removed at its end, and whole files read and written.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

struct Files {
    std::string dir;
    std::string source;
    std::string target;
};

// The directory is made under $TMPDIR (else /tmp), its name beginning with `prefix`; the first
// call decides it.
inline const Files& files(const char* prefix) {
    static Files made = [prefix] {
        Files f;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        f.dir = pattern;
        f.source = f.dir + "/source";
        f.target = f.dir + "/target";
        std::atexit([] {
            std::remove(files("").source.c_str());
            std::remove(files("").target.c_str());
            ::rmdir(files("").dir.c_str());
        });
        return f;
    }();
    return made;
}

inline std::string slurp(const std::string& path) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    char chunk[1 << 14];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        bytes.append(chunk, got);
    }
    std::fclose(file);
    return bytes;
}

inline bool spill(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace fuzz
