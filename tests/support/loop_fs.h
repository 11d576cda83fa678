// File systems on loop devices for the tests of what a disk leaves: an image file formatted
// and mounted through a loop device (mount -o loop, which frees the device with the mount), the
// image cloned at any moment where its file system can (cp --reflink=always on XFS), repaired as
// after a reboot and mounted again to be looked at. Root and a kernel with loop devices are
// needed; where they are missing, available() says why. Every mount and loop device made here
// goes when its object does, and the harness's guardian takes away what a killed test left
// under its directory.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

namespace harness {

// Why loop file systems cannot be made here, or "" when they can: root, /dev/loop-control, the
// tools (mkfs.ext4, mkfs.xfs, e2fsck, mount, cp) and the kernel's ext4 and xfs.
std::string loop_devices_missing();

// A program run as it is (not the command under test), every wait bounded.
RunResult run_program(const std::vector<std::string>& argv, long bound_ms = 60000);

// An image file of `bytes` (sparse) at `image`, formatted by `format` (the program and its
// options; the image's path goes last) and mounted with `options` on a fresh directory.
class LoopFileSystem {
  public:
    LoopFileSystem(const std::string& image, long long bytes,
                   const std::vector<std::string>& format, const std::string& options = "");
    ~LoopFileSystem();
    LoopFileSystem(const LoopFileSystem&) = delete;
    LoopFileSystem& operator=(const LoopFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why_not() const { return why_not_; }  // what failed, when not mounted
    const std::string& path() const { return dir_.path(); }
    const std::string& image() const { return image_; }
    std::string operator/(const std::string& name) const { return dir_ / name; }

    // Unmounts (true when it was, and is no more) and mounts the image again with `options`.
    bool unmount();
    bool mount(const std::string& options = "");

  private:
    TempDir dir_;
    std::string image_;
    bool mounted_ = false;
    std::string why_not_;
};

// Mounts an image read-only on a fresh directory for a look, and unmounts it again.
class MountedImage {
  public:
    explicit MountedImage(const std::string& image, const std::string& options = "ro");
    ~MountedImage();
    MountedImage(const MountedImage&) = delete;
    MountedImage& operator=(const MountedImage&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& path() const { return dir_.path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }

  private:
    TempDir dir_;
    bool mounted_ = false;
};

}  // namespace harness
