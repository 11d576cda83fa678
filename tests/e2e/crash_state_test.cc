// What a power cut leaves, taken as it leaves it: the files live on an ext4 file system (with a
// journal and without one) in an image on a loop device, and the image lies on an XFS file
// system, itself an image on a loop device, so that it can be cloned in one step
// (cp --reflink=always) at random moments of a run, with every write that reached the device
// and none that did not. Each clone is repaired as after a reboot (e2fsck -fy), mounted, and
// every file is looked at: its old text or its new one, never anything else, the new one with
// the file's mode, and its times with --keep-date; a file that a rewrite in place was writing has
// its old text whole in the backup that the file records, which the next run finds. What else is in
// the directories is a file of ours that the next run names.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "loop_fs.h"
#include "samples.h"
#include "texts.h"

namespace {

using harness::RunResult;
using Names = std::vector<std::string>;

// The ways a file is replaced, each over files of its own.
enum class Way { RENAME, SMALL_FILES, KEEP_DATE, IN_PLACE, BACKUP_IN_TEMP };

struct Case {
    const char* file_system;
    bool journal;
    Way way;
    const char* way_name;
    int files;
    std::size_t bytes;
};

// The file system's name and the way's, for the test's name.
std::string case_name(const Case& c) {
    return std::string(c.file_system) + "_" + c.way_name;
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << case_name(c);
}

constexpr std::int64_t OLD_TIME = 1000000000;  // the files' times before the run, in seconds
constexpr int MOMENTS = 10;                    // clones taken during a run, at most

bool ended(pid_t pid) {
    std::string stat = harness::read_file("/proc/" + std::to_string(pid) + "/stat");
    std::size_t paren = stat.rfind(')');
    return paren == std::string::npos || stat.compare(paren + 2, 1, "Z") == 0;
}

// The XFS that holds the images, made once for the suite.
class CrashStates : public ::testing::TestWithParam<Case> {
  protected:
    static void SetUpTestSuite() {
        missing_ = harness::loop_devices_missing();
        if (!missing_.empty()) return;
        home_ = std::make_unique<harness::TempDir>();
        host_ = std::make_unique<harness::LoopFileSystem>(
            *home_ / "host.img", 512LL << 20,
            std::vector<std::string>{"mkfs.xfs", "-q", "-f", "-m", "reflink=1"});
        if (!host_->mounted()) missing_ = "no XFS with reflinks here: " + host_->why_not();
    }
    static void TearDownTestSuite() {
        host_.reset();
        home_.reset();
    }
    void SetUp() override {
        if (!missing_.empty()) {
            GTEST_SKIP() << "NO LOOP DEVICES OR REFLINKS HERE (" << missing_
                         << "): the power cut's states are not tested";
        }
    }
    static std::string missing_;
    static std::unique_ptr<harness::TempDir> home_;
    static std::unique_ptr<harness::LoopFileSystem> host_;
};

std::string CrashStates::missing_;
std::unique_ptr<harness::TempDir> CrashStates::home_;
std::unique_ptr<harness::LoopFileSystem> CrashStates::host_;

// Where the case's files are, in the file system (and in a clone of it).
std::string file_path(const Case& c, int i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s/f%03d.txt",
                  c.way == Way::BACKUP_IN_TEMP ? "append-only" : "files", i);
    return name;
}

bool set_flags(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int now = 0;
    bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &now) == 0 &&
               (now |= flags, ::ioctl(fd, FS_IOC_SETFLAGS, &now) == 0);
    if (fd >= 0) ::close(fd);
    return set;
}

// The old text and the new text of each file, the new one made by a run over a copy elsewhere.
struct Texts {
    std::vector<std::string> old_text, new_text;
};

Texts make_texts(const Case& c) {
    Texts texts;
    harness::TempDir reference, tmp;
    for (int i = 0; i < c.files; ++i) {
        texts.old_text.push_back(samples::euc_lines(c.bytes + 37 * i, 1000 + i));
        harness::write_file(reference / ("f" + std::to_string(i)), texts.old_text.back());
    }
    RunResult made = harness::run({"/D", "*"}, harness::in_dirs(reference.path(), tmp.path()));
    EXPECT_EQ(made.exit_status, 0);
    for (int i = 0; i < c.files; ++i) {
        texts.new_text.push_back(harness::read_file(reference / ("f" + std::to_string(i))));
    }
    return texts;
}

// What one state holds against what it may hold: the number of files found broken.
int check_state(const Case& c, const Texts& texts, const std::string& root,
                const std::string& mounted_at, std::string* why, bool* some_old, bool* some_new) {
    int broken = 0;
    auto fail = [&](const std::string& what) {
        ++broken;
        if (why->size() < 2000) *why += what + "\n";
    };
    std::vector<std::string> recorded;  // the backups that the files record
    for (int i = 0; i < c.files; ++i) {
        std::string path = root + "/" + file_path(c, i);
        std::string now = harness::read_file(path);
        bool is_old = now == texts.old_text[i];
        bool is_new = now == texts.new_text[i];
        *some_old = *some_old || is_old;
        *some_new = *some_new || is_new;
        struct stat mode;
        if (is_new && (::stat(path.c_str(), &mode) != 0 || (mode.st_mode & 07777) != 0644)) {
            fail(file_path(c, i) + ": converted without its mode");
        }
        if (c.way == Way::KEEP_DATE && is_new) {
            struct stat info;
            if (::stat(path.c_str(), &info) != 0 || info.st_mtim.tv_sec != OLD_TIME) {
                fail(file_path(c, i) + ": converted without its time");
            }
        }
        char record[4096];
        ssize_t length = ::getxattr(path.c_str(), "user.kotobane.backup", record, sizeof record);
        if (length > 0) {
            // "device:number:path", the path as the run saw it: it is looked at in this state.
            std::string value(record, static_cast<std::size_t>(length));
            std::size_t colon = value.find(':', value.find(':') + 1);
            std::string backup = value.substr(colon + 1);
            if (backup.rfind(mounted_at, 0) == 0) backup = root + backup.substr(mounted_at.size());
            recorded.push_back(backup);
            if (!is_old && !is_new && harness::read_file(backup) != texts.old_text[i]) {
                fail(file_path(c, i) + ": neither text, and its backup does not hold the old one");
            }
            continue;
        }
        if (!is_old && !is_new) {
            fail(file_path(c, i) + ": " + std::to_string(now.size()) + " bytes of neither text");
        }
    }
    // Nothing else but files of ours that a later run names (and backups recorded by a file).
    auto ours = [&](const std::string& dir, const std::string& name) {
        if (name.rfind(".ktb", 0) == 0 && name.size() == 10) return true;
        if (name.rfind("kotobane-backup-", 0) == 0 && name.size() == 22) return true;
        return std::find(recorded.begin(), recorded.end(), dir + "/" + name) != recorded.end();
    };
    for (const char* dir : {"files", "append-only", "links", "tmp"}) {
        std::string at = root + "/" + dir;
        for (const std::string& name : harness::list_directory(at)) {
            bool listed = false;
            for (int i = 0; i < c.files && !listed; ++i) {
                listed = root + "/" + file_path(c, i) == at + "/" + name ||
                         (std::string(dir) == "links" && name == "l" + std::to_string(i));
            }
            if (!listed && !ours(at, name)) fail(std::string(dir) + "/" + name + ": left behind");
        }
    }
    return broken;
}

// One run of the case, cloned at random moments, and every clone looked at.
TEST_P(CrashStates, EveryStateHoldsEachFileOldOrNew) {
    const Case c = GetParam();
    const Texts texts = make_texts(c);
    std::vector<std::string> format = {"mkfs.ext4", "-q", "-F", "-E", "nodiscard"};
    if (!c.journal) format.insert(format.end(), {"-O", "^has_journal"});
    const std::string image = *host_ / (case_name(c) + ".img");
    std::mt19937 random(std::hash<std::string>{}(case_name(c)));
    int states = 0, broken_states = 0, mixed = 0;
    long run_ms = 0;
    std::string why;
    for (int run = 0; run < 2; ++run) {
        std::vector<std::string> clones;
        RunResult r;
        std::string mounted_at;
        {
            harness::LoopFileSystem disk(image, 128 << 20, format);
            ASSERT_TRUE(disk.mounted()) << disk.why_not();
            mounted_at = disk.path();
            for (const char* dir : {"files", "append-only", "links", "tmp"}) {
                ::mkdir((disk / dir).c_str(), 0755);
            }
            ::chmod((disk / "tmp").c_str(), 0700);
            for (int i = 0; i < c.files; ++i) {
                std::string path = disk / file_path(c, i);
                harness::write_file(path, texts.old_text[i]);
                ::chmod(path.c_str(), 0644);
                struct timespec times[2] = {{OLD_TIME, 0}, {OLD_TIME, 0}};
                ::utimensat(AT_FDCWD, path.c_str(), times, 0);
                if (c.way == Way::IN_PLACE) {
                    ASSERT_EQ(
                        ::link(path.c_str(), (disk / ("links/l" + std::to_string(i))).c_str()), 0);
                }
            }
            if (c.way == Way::BACKUP_IN_TEMP) {
                ASSERT_TRUE(set_flags(disk / "append-only", FS_APPEND_FL));
            }
            ::sync();
            std::vector<std::string> args = {"/D", "--quiet"};
            if (c.way == Way::KEEP_DATE) args.push_back("--keep-date");
            args.push_back(c.way == Way::BACKUP_IN_TEMP ? "append-only/*.txt" : "files/*.txt");
            harness::Child child(args, harness::in_dirs(disk.path(), disk / "tmp"));
            // Clones at random moments while the run lasts (a few at most), and one more once
            // it is over.
            auto started = std::chrono::steady_clock::now();
            for (int k = 0; k < MOMENTS && !ended(child.pid()); ++k) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 35));
                std::string clone = *host_ / (case_name(c) + "-" + std::to_string(run) + "-" +
                                              std::to_string(k) + ".img");
                RunResult copied = harness::run_program({"cp", "--reflink=always", image, clone});
                ASSERT_EQ(copied.exit_status, 0) << copied.err;
                clones.push_back(clone);
            }
            r = child.wait();
            run_ms += std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - started)
                          .count();
            EXPECT_TRUE(r.exit_status == 0) << r.err;
            if (c.way == Way::BACKUP_IN_TEMP) set_flags(disk / "append-only", 0);
            std::string after = *host_ / (case_name(c) + "-" + std::to_string(run) + "-end.img");
            ASSERT_EQ(harness::run_program({"cp", "--reflink=always", image, after}).exit_status,
                      0);
            clones.push_back(after);
        }
        for (const std::string& clone : clones) {
            RunResult repaired = harness::run_program({"e2fsck", "-fy", clone});
            EXPECT_LT(repaired.exit_status, 4) << clone << ": " << repaired.out;
            {
                harness::MountedImage state(clone);
                if (!state.mounted()) {
                    ++broken_states;
                    why += clone + ": does not mount\n";
                } else {
                    ++states;
                    bool some_new = false, some_old = false;
                    if (check_state(c, texts, state.path(), mounted_at, &why, &some_old,
                                    &some_new) > 0) {
                        ++broken_states;
                    }
                    if (some_old && some_new) ++mixed;
                }
            }
            ::unlink(clone.c_str());
        }
        ::unlink(image.c_str());
    }
    std::printf("%s: %d states (%d in the middle of the batch), %d broken, runs of %ld ms\n",
                case_name(c).c_str(), states, mixed, broken_states, run_ms);
    EXPECT_EQ(broken_states, 0) << why;
    EXPECT_GE(states, 4);
}

INSTANTIATE_TEST_SUITE_P(
    FileSystemsAndWays, CrashStates,
    ::testing::Values(Case{"ext4", true, Way::RENAME, "rename", 1, 24u << 20},
                      Case{"ext4", true, Way::SMALL_FILES, "small_files", 800, 10000},
                      Case{"ext4", true, Way::KEEP_DATE, "keep_date", 400, 10000},
                      Case{"ext4", true, Way::IN_PLACE, "in_place", 40, 60000},
                      Case{"ext4", true, Way::BACKUP_IN_TEMP, "backup_in_temp", 40, 60000},
                      Case{"ext4_nojournal", false, Way::RENAME, "rename", 1, 24u << 20},
                      Case{"ext4_nojournal", false, Way::SMALL_FILES, "small_files", 800, 10000},
                      Case{"ext4_nojournal", false, Way::KEEP_DATE, "keep_date", 400, 10000},
                      Case{"ext4_nojournal", false, Way::IN_PLACE, "in_place", 40, 60000},
                      Case{"ext4_nojournal", false, Way::BACKUP_IN_TEMP, "backup_in_temp", 40,
                           60000}),
    [](const ::testing::TestParamInfo<Case>& info) { return case_name(info.param); });

}  // namespace
