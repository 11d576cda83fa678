#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/temp.h"

namespace platform {

namespace {
constexpr std::size_t TEMP_NAME_SIZE = 260;
}

// $TMPDIR when it is set and not empty, else /tmp, always with a closing '/'.
std::size_t temp_directory(char* buffer, std::size_t capacity) {
    const char* directory = std::getenv("TMPDIR");
    if (directory == nullptr || directory[0] == '\0') directory = "/tmp";
    std::size_t length = std::strlen(directory);
    bool add_slash = directory[length - 1] != '/';
    std::size_t needed = length + (add_slash ? 1 : 0);
    if (needed + 1 > capacity) return needed + 1;
    std::memcpy(buffer, directory, length);
    if (add_slash) buffer[length] = '/';
    buffer[needed] = '\0';
    return needed;
}

bool removes_freely(const char* directory) {
    struct statx attributes;
    return ::statx(AT_FDCWD, directory, 0, STATX_BASIC_STATS, &attributes) != 0 ||
           (attributes.stx_attributes_mask & attributes.stx_attributes & STATX_ATTR_APPEND) == 0;
}

// mkostemp makes the file exclusively, mode 0600, under six random characters after the prefix.
int create_temp_file(const char* directory, const char* prefix, char* name_out, FileIdentity* made,
                     FileHandle* kept) {
    char name[TEMP_NAME_SIZE];
    std::size_t dir_length = std::strlen(directory);
    std::size_t prefix_length = std::strlen(prefix);
    if (dir_length + prefix_length + 6 + 1 > TEMP_NAME_SIZE) return -1;
    std::memcpy(name, directory, dir_length);
    std::memcpy(name + dir_length, prefix, prefix_length);
    std::memcpy(name + dir_length + prefix_length, "XXXXXX", 7);
    int fd = ::mkostemp(name, O_CLOEXEC);
    if (fd < 0) return -1;
    if (identity_of(fd, made) != 0) {
        ::close(fd);
        ::unlink(name);
        return -1;
    }
    if (kept != nullptr) {
        *kept = fd;
    } else if (::close(fd) != 0) {
        ::unlink(name);
        return -1;
    }
    std::memcpy(name_out, name, std::strlen(name) + 1);
    return 0;
}

}  // namespace platform
