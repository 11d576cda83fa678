// The POSIX part of the test harness: fresh directories, a small file system, and child
// processes.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "harness.h"
#include "terminal.h"

extern char** environ;

namespace harness {

namespace {

constexpr const char* GUARDIAN_VARIABLE = "KOTOBANE_TEST_GUARDIAN";

// Flags of an inode that forbid removing it or what a directory holds (immutable,
// append-only); tests set them to see what the command does with them.
void clear_locking_flags(const std::filesystem::path& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) {
        return;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
        (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) {
        flags &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
}

// The mount points at or under `path`, deepest first (mountinfo's fifth field, with its
// octal escapes undone).
std::vector<std::string> mounts_under(const std::string& path) {
    std::vector<std::string> found;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string field, point;
        for (int i = 0; i < 5 && fields >> field; ++i) point = field;
        std::string decoded;
        for (std::size_t i = 0; i < point.size(); ++i) {
            if (point[i] == '\\' && i + 3 < point.size()) {
                decoded += static_cast<char>(std::stoi(point.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                decoded += point[i];
            }
        }
        if (decoded == path || decoded.rfind(path + "/", 0) == 0) found.push_back(decoded);
    }
    std::sort(found.begin(), found.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return found;
}

// The loop devices whose image lies under `path`, from /sys/block/loop*/loop/backing_file:
// each is told to let its image go (at once, or as soon as the file system on it is gone).
void release_loop_devices(const std::string& path) {
    for (const std::string& device : list_directory("/sys/block")) {
        if (device.rfind("loop", 0) != 0) continue;
        std::ifstream backing("/sys/block/" + device + "/loop/backing_file");
        std::string image;
        if (!std::getline(backing, image)) continue;
        if (image != path && image.rfind(path + "/", 0) != 0) continue;
        int fd = ::open(("/dev/" + device).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::ioctl(fd, LOOP_CLR_FD, 0);
        ::close(fd);
    }
}

// Removes a tree whatever a test did to it: the file systems mounted on it detached (the
// deepest first, a loop device's image on another of them among them) and their loop devices
// released, the flags that forbid a removal cleared and the owner's rights given back to each
// directory.
void remove_tree(const std::string& path) {
    for (const std::string& point : mounts_under(path)) ::umount2(point.c_str(), MNT_DETACH);
    release_loop_devices(path);
    std::error_code error;
    clear_locking_flags(path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    for (auto it = std::filesystem::recursive_directory_iterator(path, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_symlink(error)) continue;
        clear_locking_flags(it->path());
        if (it->is_directory(error)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
        }
    }
    std::filesystem::remove_all(path, error);
}

// The guardian of a test process: started with its end of a pipe as standard input, it waits
// until no process holds the other end (the test process has ended, however it ended: a
// crash, a time-out's SIGKILL), then removes the test process's directory. Each wait is a
// second at most; the loop ends with the test process.
[[noreturn]] void guard(const char* root) {
    for (;;) {
        pollfd end = {0, POLLIN, 0};
        int ready = ::poll(&end, 1, 1000);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char byte;
        ssize_t got = ::read(0, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) break;
    }
    remove_tree(root);
    ::_exit(0);
}

// A test program started as a guardian is one from its first static initialiser on.
const bool started_as_guardian = [] {
    const char* root = std::getenv(GUARDIAN_VARIABLE);
    if (root != nullptr && *root != '\0') guard(root);
    return false;
}();

// The directory of this test process in the system's temporary directory, which holds every
// TempDir (searchable by all, as the tests' other users need; readable by root alone). It is
// removed when the process ends normally, and by the guardian when it does not.
class ProcessRoot {
  public:
    ProcessRoot() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/ktbtest.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        ::chmod(path_.c_str(), 0711);
        start_guardian();
    }
    ~ProcessRoot() {
        if (::getpid() == owner_) remove_tree(path_);
    }
    const std::string& path() const { return path_; }

  private:
    // Twice forked, so that the guardian is no descendant of this process (a time-out kills
    // those too), and started afresh from the program's file, since another thread of this
    // process may hold a lock at the fork: between the forks only async-signal-safe calls.
    void start_guardian() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        std::string program = "/proc/self/exe";
        std::string variable = std::string(GUARDIAN_VARIABLE) + "=" + path_;
        char* argv[] = {program.data(), nullptr};
        char* envp[] = {variable.data(), nullptr};
        pid_t middle = ::fork();
        if (middle == 0) {
            if (::fork() != 0) ::_exit(0);
            ::setsid();
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(ends[0], 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::close_range(3, ~0U, 0);
            ::execve(program.c_str(), argv, envp);
            ::_exit(127);
        }
        ::close(ends[0]);
        if (middle > 0) {
            while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        guardian_end_ = ends[1];  // held until this process ends
    }

    std::string path_;
    pid_t owner_ = ::getpid();
    int guardian_end_ = -1;
};

const std::string& process_root() {
    static ProcessRoot root;
    return root.path();
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = process_root() + "/XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    remove_tree(path_);
}

SmallFileSystem::SmallFileSystem(long bytes) {
    if (::geteuid() != 0) return;
    std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

bool exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

int delete_file(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : -1;
}

std::vector<std::string> list_directory(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

int open_handle_count(const std::vector<std::string>&) {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) ++count;
        ::closedir(dir);
    }
    return count;
}

std::vector<std::string> command_prefix() {
    std::vector<std::string> prefix;
    std::istringstream words(KOTOBANE_COMMAND);
    for (std::string word; std::getline(words, word, ';');) {
        if (!word.empty()) prefix.push_back(word);
    }
    return prefix;
}

Child::Child(const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> argv_strings =
        options.program ? std::vector<std::string>{} : command_prefix();
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());

    std::vector<std::pair<std::string, std::string>> env;
    if (!options.tmpdir.empty()) env.emplace_back("TMPDIR", options.tmpdir);
    env.insert(env.end(), options.env.begin(), options.env.end());
    std::vector<std::string> env_strings = child_environment({"TMPDIR"}, env);

    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (options.fill_stderr) {
        int flags = ::fcntl(err_pipe[1], F_GETFL);
        ::fcntl(err_pipe[1], F_SETFL, flags | O_NONBLOCK);
        char block[4096] = {};
        for (ssize_t put; (put = ::write(err_pipe[1], block, sizeof block)) > 0;) {
            filler_ += static_cast<std::size_t>(put);
        }
        ::fcntl(err_pipe[1], F_SETFL, flags);
    }
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        if (!options.keep_tty) ::setsid();
        int in =
            ::open(options.stdin_path.empty() ? "/dev/null" : options.stdin_path.c_str(), O_RDONLY);
        ::dup2(in, 0);
        if (in > 2) ::close(in);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        const std::string* files[3] = {nullptr, &options.stdout_file, &options.stderr_file};
        for (int fd = 1; fd <= 2; ++fd) {
            if (files[fd]->empty()) continue;
            int file = ::open(files[fd]->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            if (file < 0 || ::dup2(file, fd) < 0) ::_exit(125);
        }
        if (options.file_size_limit >= 0) {
            rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.open_files_limit >= 0) {
            // The descriptors above the three standard streams are all close-on-exec.
            rlimit limit{static_cast<rlim_t>(options.open_files_limit),
                         static_cast<rlim_t>(options.open_files_limit)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        // The program is opened while the child may still reach it: a build under a directory
        // that only its owner may enter runs as another user all the same.
        int program = -1;
        if (options.run_as_uid >= 0 && argv_strings[0].find('/') != std::string::npos) {
            program = ::open(argv_strings[0].c_str(), O_PATH | O_CLOEXEC);
        }
        if (options.run_as_gid >= 0 && (::setgroups(0, nullptr) != 0 ||
                                        ::setgid(static_cast<gid_t>(options.run_as_gid)) != 0)) {
            ::_exit(125);
        }
        if (options.run_as_uid >= 0 && ::setuid(static_cast<uid_t>(options.run_as_uid)) != 0) {
            ::_exit(125);
        }
        exec_child(argv_strings, env_strings, options.cwd, program);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    for (int fd : {out_fd_, err_fd_}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    bound_ms_ = options.bound_ms;
}

Child::~Child() {
    if (!waited_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        wait();
    }
}

void Child::send_signal(int signal_number) {
    ::kill(pid_, signal_number);
}

// Every wait here is bounded: past the bound the child is killed and the result says so.
RunResult Child::wait() {
    RunResult result;
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    char buffer[65536];
    long deadline = now_ms() + bound_ms_;
    while (open_count > 0) {
        long left = deadline - now_ms();
        if (left <= 0) break;
        int ready = ::poll(fds, 2, static_cast<int>(std::min(left, 1000L)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (pollfd& entry : fds) {
        if (entry.fd >= 0) ::close(entry.fd);
    }
    out_fd_ = err_fd_ = -1;
    int status = 0;
    bool reaped = false;
    while (!reaped) {
        pid_t got = ::waitpid(pid_, &status, WNOHANG);
        if (got < 0 && errno == EINTR) continue;
        if (got != 0) {
            reaped = got == pid_;
            break;
        }
        if (now_ms() >= deadline) {
            result.timed_out = true;
            ::kill(pid_, SIGKILL);
            while ((got = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
            }
            reaped = got == pid_;
            break;
        }
        ::usleep(1000);
    }
    if (open_count > 0) result.timed_out = true;
    waited_ = true;
    if (reaped && WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (reaped && WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
    return result;
}

std::vector<std::string> temp_files_of(pid_t pid, const std::string& tmpdir) {
    std::vector<std::string> found, targets;
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::string in = tmpdir.back() == '/' ? tmpdir : tmpdir + "/";
    for (const std::string& fd : list_directory(fds)) {
        char target[4096];
        ssize_t length = ::readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        std::string path(target, static_cast<std::size_t>(length));
        if (path.rfind(in, 0) != 0) continue;
        const std::string deleted = " (deleted)";
        bool unnamed = path.size() > deleted.size() &&
                       path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0;
        // Only the command's own files: ours are named "ktb..." or "kotobane-backup-...", or
        // have never had a name (O_TMPFILE, which the kernel shows as "#inode"). A sanitizer's
        // runtime keeps files of its own in TMPDIR (ThreadSanitizer's "tsan.rodata.PID").
        std::string name = path.substr(in.size());
        bool ours = name.rfind("ktb", 0) == 0 || name.rfind("kotobane-backup-", 0) == 0 ||
                    (unnamed && name.rfind("#", 0) == 0);
        if (!ours) continue;
        // One path for each file, however many descriptors the command holds on it.
        if (std::find(targets.begin(), targets.end(), path) != targets.end()) continue;
        targets.push_back(path);
        found.push_back(unnamed ? fds + "/" + fd : path);
    }
    return found;
}

long long largest_temp_file(pid_t pid, const std::string& tmpdir) {
    long long largest = -1;
    for (const std::string& path : temp_files_of(pid, tmpdir)) {
        struct stat info;
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            largest = std::max(largest, static_cast<long long>(info.st_size));
        }
    }
    return largest;
}

RunResult run(const std::vector<std::string>& args, const RunOptions& options) {
    Child child(args, options);
    return child.wait();
}

std::pair<std::string, std::string> texts_locale() {
    return {"LC_ALL", command_prefix().size() > 1 ? "ja_JP.UTF-8" : "ja_JP.SJIS"};
}

std::vector<std::string> child_environment(
    const std::vector<std::string>& unset,
    const std::vector<std::pair<std::string, std::string>>& env) {
    auto named = [](const std::string& key, const std::string& name) {
        if (!name.empty() && name.back() == '*') {
            return key.compare(0, name.size() - 1, name, 0, name.size() - 1) == 0;
        }
        return key == name;
    };
    std::vector<std::string> strings;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        auto matches = [&](const std::string& name) { return named(key, name); };
        bool left_out =
            std::any_of(unset.begin(), unset.end(), matches) ||
            std::any_of(LOCALE_VARIABLES.begin(), LOCALE_VARIABLES.end(), matches) ||
            std::any_of(env.begin(), env.end(), [&](const auto& kv) { return kv.first == key; });
        if (!left_out) strings.push_back(entry);
    }
    bool names_locale = false;
    for (const auto& [key, value] : env) {
        names_locale =
            names_locale || std::any_of(LOCALE_VARIABLES.begin(), LOCALE_VARIABLES.end(),
                                        [&](const std::string& n) { return named(key, n); });
        if (value != UNSET) strings.push_back(key + "=" + value);
    }
    if (!names_locale) {
        std::pair<std::string, std::string> locale = texts_locale();
        strings.push_back(locale.first + "=" + locale.second);
    }
    return strings;
}

void exec_child(std::vector<std::string>& argv_strings, std::vector<std::string>& env_strings,
                const std::string& cwd, int program) {
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(s, SIG_DFL);
    std::vector<char*> argv;
    for (auto& a : argv_strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (program >= 0) {
        ::syscall(SYS_execveat, program, "", argv.data(), envp.data(), AT_EMPTY_PATH);
        ::_exit(127);
    }
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

std::string drain(int fd, long bound_ms) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string seen;
    long deadline = harness::now_ms() + bound_ms;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            seen.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got == 0 || (errno != EAGAIN && errno != EINTR)) break;
        long left = deadline - harness::now_ms();
        if (left <= 0) break;
        pollfd entry = {fd, POLLIN, 0};
        ::poll(&entry, 1, static_cast<int>(left));
    }
    return seen;
}

}  // namespace harness
