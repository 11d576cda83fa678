// The POSIX part of the test harness: fresh directories, a small file system, and child
// processes.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "harness.h"

extern char** environ;

namespace harness {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ktbtest.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code error;
    // Give back write and search rights first, so that tests may take them away.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
        }
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(path_, error);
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
    std::vector<std::string> argv_strings = command_prefix();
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
        if (options.run_as_gid >= 0 && (::setgroups(0, nullptr) != 0 ||
                                        ::setgid(static_cast<gid_t>(options.run_as_gid)) != 0)) {
            ::_exit(125);
        }
        if (options.run_as_uid >= 0 && ::setuid(static_cast<uid_t>(options.run_as_uid)) != 0) {
            ::_exit(125);
        }
        exec_child(argv_strings, env_strings, options.cwd);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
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

RunResult Child::wait() {
    RunResult result;
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
    return result;
}

RunResult run(const std::vector<std::string>& args, const RunOptions& options) {
    Child child(args, options);
    return child.wait();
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
    for (const auto& [key, value] : env) strings.push_back(key + "=" + value);
    return strings;
}

void exec_child(std::vector<std::string>& argv_strings, std::vector<std::string>& env_strings,
                const std::string& cwd) {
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
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

}  // namespace harness
