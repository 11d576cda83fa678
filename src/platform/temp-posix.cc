#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/temp.h"

namespace platform {

// $TMPDIR when it is set and not empty, else /tmp, always with a closing '/'.
bool temp_directory(std::string* directory) {
    const char* named = std::getenv("TMPDIR");
    directory->assign(named == nullptr || named[0] == '\0' ? "/tmp" : named);
    if (directory->back() != '/') directory->push_back('/');
    return true;
}

const char* temp_directory_variable() {
    return "TMPDIR";
}

bool removes_freely(const std::string& directory) {
    struct statx attributes;
    return ::statx(AT_FDCWD, directory.c_str(), 0, STATX_BASIC_STATS, &attributes) != 0 ||
           (attributes.stx_attributes_mask & attributes.stx_attributes & STATX_ATTR_APPEND) == 0;
}

// mkostemp makes the file exclusively, mode 0600, under six random characters after the prefix.
int create_temp_file(const std::string& directory, const char* prefix, std::string* name,
                     FileIdentity* made, FileHandle* kept) {
    std::string path = directory + prefix + "XXXXXX";
    int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (identity_of(fd, made) != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return -1;
    }
    if (kept != nullptr) {
        *kept = fd;
    } else if (::close(fd) != 0) {
        ::unlink(path.c_str());
        return -1;
    }
    *name = std::move(path);
    return 0;
}

}  // namespace platform
