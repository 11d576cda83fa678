// scripts/setup waits while another program holds the package manager's lock, and says so:
// its wait, scripts/wait-for-package-manager, against a lock that this test holds as apt holds
// its own (fcntl).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "harness.h"
#include "terminal.h"

namespace {

const std::string WAIT = std::string(KOTOBANE_SOURCE_DIR) + "/scripts/wait-for-package-manager";

// A lock file that this process holds with fcntl, as dpkg and apt hold theirs.
class HeldLock {
  public:
    // F_SETLK returns at once instead of waiting, so a failed open or a lock held elsewhere only
    // leaves held_ false; each test that takes a lock asserts held() before it starts the script.
    explicit HeldLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // The zeroed l_start and l_len cover the file from its start to any length, so even an
        // empty lock file is locked whole.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        held_ = fd_ >= 0 && ::fcntl(fd_, F_SETLK, &lock) == 0;
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool held() const { return held_; }
    // Setting fd_ to -1 lets the destructor run after an explicit release without closing a
    // descriptor number that may be in use again. held_ keeps the result of the constructor.
    void release() {
        // An fcntl lock belongs to the process: closing any other descriptor of the same file here
        // would drop it too, so a test must not read the lock file while it is held.
        if (fd_ >= 0) ::close(fd_);  // closing drops the lock
        fd_ = -1;
    }

  private:
    int fd_ = -1;
    bool held_ = false;
};

harness::TerminalOptions waiting_for(const std::string& lock) {
    harness::TerminalOptions options;
    options.whole_command = true;
    options.env = {{"KOTOBANE_PACKAGE_LOCKS", lock}};
    // Longer than the longest wait a test asks for, 20 s, so the script's own limit comes first.
    options.bound_ms = 30000;
    return options;
}

TEST(SetupLock, AFreeLockIsNotWaitedFor) {
    harness::TempDir dir;
    harness::write_file(dir / "lock", "");
    harness::TerminalChild child({WAIT, "5"}, waiting_for(dir / "lock"));
    harness::TerminalResult r = child.finish();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
}

TEST(SetupLock, AHeldLockIsWaitedForUntilItIsFree) {
    harness::TempDir dir;
    HeldLock lock(dir / "lock");
    ASSERT_TRUE(lock.held());
    harness::TerminalChild child({WAIT, "20"}, waiting_for(dir / "lock"));
    // Releasing before this message could let the script find the lock free at its first look, and
    // no wait would be tested.
    ASSERT_TRUE(child.wait_until([&] { return child.err().find("waiting") != std::string::npos; }));
    EXPECT_FALSE(child.ended()) << "it waits while the lock is held";
    lock.release();
    harness::TerminalResult r = child.finish();
    ASSERT_TRUE(r.finished);
    EXPECT_NE(r.err.find("process " + std::to_string(::getpid())), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("free"), std::string::npos) << r.err;
    EXPECT_EQ(r.exit_status, 0);
}

TEST(SetupLock, ALockHeldTooLongFailsNamingItsHolder) {
    harness::TempDir dir;
    HeldLock lock(dir / "lock");
    ASSERT_TRUE(lock.held());
    harness::TerminalChild child({WAIT, "1"}, waiting_for(dir / "lock"));
    harness::TerminalResult r = child.finish();
    ASSERT_TRUE(r.finished);
    EXPECT_NE(r.err.find("still busy after 1 s"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("process " + std::to_string(::getpid())), std::string::npos) << r.err;
    EXPECT_EQ(r.exit_status, 1);
}

}  // namespace
