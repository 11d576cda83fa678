/*
 * Builds file systems inside plain image files and mounts them through loop devices, using the
 * formatting program the caller names and the system's mount. A LoopFileSystem creates the image,
 * formats it and mounts it in that order; the first step that fails leaves its reason in why_not_
 * and mounted_ false. MountedImage only mounts an image that exists already. The destructors
 * unmount before the TempDir member is destroyed, since removing the directory with the image
 * still mounted would delete the files inside the image.
 */
#include "loop_fs.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace harness {

namespace {

// Looks in four fixed directories and not in PATH, so a tool installed elsewhere counts as
// missing.
bool has_program(const std::string& name) {
    for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
        if (::access((std::string(dir) + name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

bool kernel_has(const std::string& file_system) {
    std::ifstream known("/proc/filesystems");
    for (std::string line; std::getline(known, line);) {
        std::istringstream words(line);
        // A line is "nodev" and a name, or a name alone after a tab, so the last word is the name
        // in both forms.
        std::string word, last;
        while (words >> word) last = word;
        if (last == file_system) return true;
    }
    return false;
}

}  // namespace

std::string loop_devices_missing() {
    if (::geteuid() != 0) return "not root";
    if (::access("/dev/loop-control", R_OK | W_OK) != 0) return "no /dev/loop-control";
    for (const char* tool : {"mkfs.ext4", "mkfs.xfs", "e2fsck", "mount", "umount", "cp"}) {
        if (!has_program(tool)) return std::string("no ") + tool;
    }
    for (const char* file_system : {"ext4", "xfs"}) {
        if (!kernel_has(file_system)) return std::string("the kernel has no ") + file_system;
    }
    return "";
}

RunResult run_program(const std::vector<std::string>& argv, long bound_ms) {
    RunOptions options;
    options.program = true;
    options.bound_ms = bound_ms;
    return run(argv, options);
}

LoopFileSystem::LoopFileSystem(const std::string& image, long long bytes,
                               const std::vector<std::string>& format, const std::string& options)
    : image_(image) {
    // O_EXCL makes an existing file an error, so an image that is already there is not formatted
    // over.
    int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, bytes) != 0) {
        if (fd >= 0) ::close(fd);
        why_not_ = "the image " + image + " could not be made";
        return;
    }
    ::close(fd);
    std::vector<std::string> argv = format;
    argv.push_back(image);
    RunResult made = run_program(argv);
    if (made.exit_status != 0) {
        why_not_ = format[0] + " failed: " + made.err;
        return;
    }
    mount(options);
}

LoopFileSystem::~LoopFileSystem() {
    unmount();
}

bool LoopFileSystem::unmount() {
    if (!mounted_) return true;
    ::sync();
    if (::umount(dir_.path().c_str()) != 0) {
        // Busy: detached, and the loop device goes once nothing uses it.
        ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    // Cleared after a detach too, so that the destructor does not unmount a second time and
    // mount() can run again.
    mounted_ = false;
    return true;
}

bool LoopFileSystem::mount(const std::string& options) {
    if (mounted_) return true;
    std::string with = options.empty() ? "loop" : "loop," + options;
    RunResult done = run_program({"mount", "-o", with, image_, dir_.path()});
    // A mount program ended by a signal or by the time bound has exit_status -1 and counts as not
    // mounted.
    mounted_ = done.exit_status == 0;
    if (!mounted_) why_not_ = "mount failed: " + done.err;
    return mounted_;
}

MountedImage::MountedImage(const std::string& image, const std::string& options) {
    RunResult done = run_program({"mount", "-o", "loop," + options, image, dir_.path()});
    mounted_ = done.exit_status == 0;
}

MountedImage::~MountedImage() {
    if (mounted_ && ::umount(dir_.path().c_str()) != 0) {
        ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
}

}  // namespace harness
