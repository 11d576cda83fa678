/*
 * Starts processes in one shared wine prefix and waits for them with a time limit. A global test
 * environment, registered during static initialization, names the prefix, empties its temporary
 * directory and writes that directory to the registry before the first test. Tools and native
 * programs go through the same quiet spawn and the same bounded wait, while the command itself
 * goes through the harness. temp_dir() is an empty string until that setup has succeeded.
 */
#include "wine_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "terminal.h"

// POSIX has the program declare this itself.
extern char** environ;

namespace wine {

namespace {

// A variable that is set but empty counts as unset.
std::string prefix_path() {
    const char* prefix = std::getenv("KOTOBANE_WINEPREFIX");
    return prefix != nullptr && *prefix != '\0' ? prefix : KOTOBANE_DEFAULT_PREFIX;
}

// Before the first test: the prefix (made by the first run of wine-run) and its TEMP and TMP,
// pointed at a directory of the suite's own next to the prefix.
class Prefix : public ::testing::Environment {
  public:
    // The variable is set first because run_tool hands this process's environment to wine-run.
    void SetUp() override {
        std::string prefix = prefix_path();
        ::setenv("KOTOBANE_WINEPREFIX", prefix.c_str(), 1);
        std::string temp = prefix + "-temp";
        std::error_code error;
        std::filesystem::remove_all(temp, error);
        std::filesystem::create_directories(temp, error);
        ASSERT_FALSE(error) << temp;
        // windows_path strips trailing backslashes, so the one wanted here is added back.
        ASSERT_EQ(set_temp_directory(windows_path(temp) + "\\"), 0);
        temp_path() = temp;
    }
    // A local static exists from its first use, whatever the order of static initialization.
    static std::string& temp_path() {
        static std::string path;
        return path;
    }
};

// The comma expression only gives the call a value to initialize with. googletest takes ownership
// of the Prefix and deletes it.
const bool registered = (::testing::AddGlobalTestEnvironment(new Prefix), true);

}  // namespace

const std::string& temp_dir() {
    return Prefix::temp_path();
}

std::string windows_path(const std::string& unix_path) {
    std::string path = "Z:" + std::filesystem::absolute(unix_path).lexically_normal().string();
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

namespace {

// argv needs writable strings, hence the copy, and its pointers hold only while words is left
// unchanged. The caller must reap the process with wait_native.
pid_t spawn_quiet(const std::vector<std::string>& args, char** environment) {
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
    pid_t pid = -1;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    return failed != 0 ? -1 : pid;
}

}  // namespace

// Polls every 2 ms. A pid of -1 from a failed spawn passes straight through as -1.
int wait_native(pid_t pid, long bound_ms) {
    if (pid < 0) return -1;
    // Bounded, as every wait of the tests: a program that does not end is killed.
    int status = 0;
    long deadline = harness::now_ms() + bound_ms;
    for (;;) {
        pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) break;
        if (got < 0 && errno != EINTR) return -1;
        if (harness::now_ms() > deadline) {
            ::kill(pid, SIGKILL);
            // SIGKILL can't be ignored, so this blocking wait ends, and it reaps the process so
            // that no zombie is left.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        ::usleep(2000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_tool(const std::vector<std::string>& args) {
    std::vector<std::string> words = {KOTOBANE_WINE_RUN};
    words.insert(words.end(), args.begin(), args.end());
    return wait_native(spawn_quiet(words, environ), 120000);
}

pid_t start_native(const std::vector<std::string>& args) {
    std::string prefix = std::filesystem::absolute(prefix_path()).lexically_normal().string();
    std::vector<std::string> strings = {"WINEPREFIX=" + prefix, "TMPDIR=" + prefix + "/tmp",
                                        "WINEDEBUG=-all"};
    // Inherited values are dropped so that each name occurs once. The match is at the start of the
    // entry, so KOTOBANE_WINEPREFIX= is kept.
    for (char** variable = environ; *variable != nullptr; ++variable) {
        std::string entry = *variable;
        if (entry.rfind("WINEPREFIX=", 0) == 0 || entry.rfind("TMPDIR=", 0) == 0 ||
            entry.rfind("WINEDEBUG=", 0) == 0) {
            continue;
        }
        strings.push_back(entry);
    }
    // Pointers are taken only once strings is complete, since a later push_back could move its
    // entries.
    std::vector<char*> environment;
    for (auto& entry : strings) environment.push_back(entry.data());
    environment.push_back(nullptr);
    return spawn_quiet(args, environment.data());
}

// /f overwrites without asking, which matters as standard input is /dev/null. If the second call
// fails, TEMP is already changed.
int set_temp_directory(const std::string& windows_directory) {
    for (const char* name : {"TEMP", "TMP"}) {
        if (run_tool({"reg", "add", "HKCU\\Environment", "/v", name, "/t", "REG_SZ", "/d",
                      windows_directory, "/f"}) != 0) {
            return -1;
        }
    }
    return 0;
}

harness::RunResult run(const std::vector<std::string>& args, const std::string& cwd,
                       const std::vector<std::pair<std::string, std::string>>& env) {
    harness::RunOptions options;
    options.cwd = cwd;
    options.env = env;
    return harness::run(args, options);
}

}  // namespace wine
