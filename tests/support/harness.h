// Helpers for the tests: fresh directories, whole files and open handles on every platform
// (harness.cc, with harness-posix.cc or harness-win32.cc); on POSIX only, child processes with
// their standard output, standard error and exit status captured.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace harness {

// A fresh directory under the system's temporary directory, removed with all it holds.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);
// Removes a file: 0 when it was deleted, -1 otherwise (also when it did not exist).
int delete_file(const std::string& path);
// The names in a directory, sorted; "." and ".." left out.
std::vector<std::string> list_directory(const std::string& path);

// What this process holds open, to compare before and after a call that must close all it
// opens: on POSIX, how many descriptors, whatever they are open on; on Windows, how many of
// `files` a handle holds open.
int open_handle_count(const std::vector<std::string>& files);

// Shell-free hex view of bytes, for failure messages.
std::string hex(const std::string& bytes);

// The lines of a text, sorted: for output whose order is not the point (files met in the
// directory's own order, lines written by two streams).
std::vector<std::string> sorted_lines(const std::string& text);

// ---- POSIX only ----

// A small tmpfs mounted on a fresh directory, for a real full file system; mounted() is false
// where the test may not mount one (not root, or no tmpfs).
class SmallFileSystem {
  public:
    explicit SmallFileSystem(long bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& path() const { return dir_.path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }

  private:
    TempDir dir_;
    bool mounted_ = false;
};

struct RunOptions {
    std::string cwd;                                       // empty: the test's own
    std::string tmpdir;                                    // TMPDIR of the child; empty: unset
    std::vector<std::pair<std::string, std::string>> env;  // added or replacing
    std::string stdin_path;                                // empty: /dev/null
    bool keep_tty = false;  // false: the child starts a new session with no terminal
    bool program = false;   // the arguments are a program and its own (not the command's)
    int run_as_uid = -1;    // >= 0: the child drops to this user (and run_as_gid) first
    int run_as_gid = -1;
    long file_size_limit = -1;   // >= 0: RLIMIT_FSIZE of the child, in bytes
    long open_files_limit = -1;  // >= 0: RLIMIT_NOFILE of the child
    bool fill_stderr = false;    // the stderr pipe starts full, so the child's first write blocks
    long bound_ms = 120000;      // how long wait() waits for the end before it kills the child
    // Not empty: the stream goes to the end of this file (made when missing), as `>>file` and
    // `2>>file` send it, instead of to its pipe.
    std::string stdout_file;
    std::string stderr_file;
};

// The usual options: run in `cwd` with TMPDIR set to `tmpdir`.
inline RunOptions in_dirs(const std::string& cwd, const std::string& tmpdir) {
    RunOptions options;
    options.cwd = cwd;
    options.tmpdir = tmpdir;
    return options;
}

struct RunResult {
    int exit_status = -1;  // -1 when a signal ended it
    int term_signal = 0;
    bool timed_out = false;  // the bound passed first: the child was killed
    std::string out;
    std::string err;
};

// The variables that decide a locale. A child never inherits them, so that the command's texts
// do not follow the locale of whoever runs the tests; a test sets the locale that it needs.
inline const std::vector<std::string> LOCALE_VARIABLES = {"LANG", "LANGUAGE", "LC_*"};

// The locale of a child whose `env` names none, so that the command writes its texts as the
// Shift_JIS bytes that texts.h holds: LC_ALL=ja_JP.SJIS; under wine, which takes its code page
// from the locale's name, ja_JP.UTF-8 (code page 932), which the machine has, so that the
// script that starts wine does not warn of it.
std::pair<std::string, std::string> texts_locale();

// As the value of a variable of `env`: the variable is not set at all. With a locale variable
// so, the child runs with no locale.
inline const std::string UNSET(1, '\0');

// The command line that runs the built command (an emulator first, where there is one).
std::vector<std::string> command_prefix();

// A running child with its output collected until it ends.
class Child {
  public:
    Child(const std::vector<std::string>& args, const RunOptions& options);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return pid_; }
    // Bytes put into the stderr pipe before the child started; they lead RunResult::err.
    std::size_t stderr_filler() const { return filler_; }
    void send_signal(int signal_number);
    RunResult wait();

  private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    bool waited_ = false;
    std::size_t filler_ = 0;
    long bound_ms_ = 120000;
};

RunResult run(const std::vector<std::string>& args, const RunOptions& options = {});

// The command's temporary files that the process `pid` holds open in `tmpdir`: named ones
// (the path they have, "ktb..." or "kotobane-backup-..."), and, what the command makes where it
// can, ones with no name at all (a path through the process's descriptor, /proc/<pid>/fd/<n>,
// which stat follows to the file). Files of other names there (a sanitizer's) are not its.
std::vector<std::string> temp_files_of(pid_t pid, const std::string& tmpdir);

// The size of the largest of them, or -1 when it holds none.
long long largest_temp_file(pid_t pid, const std::string& tmpdir);

// The environment of a child: this process's, less the variables named in `unset` (a name
// ending in '*' stands for every name that begins so), the locale's and those that `env` sets,
// then `env` (but those of value UNSET), and texts_locale() when `env` names no locale variable.
std::vector<std::string> child_environment(
    const std::vector<std::string>& unset,
    const std::vector<std::pair<std::string, std::string>>& env);

// The last steps of a forked child, once its standard streams are in place: into `cwd` (when
// not empty), every signal unblocked and those the tests send at their defaults, then `argv`
// run with `env` (argv[0] looked up in PATH when it has no '/'). Exits with 126 when the
// directory cannot be entered, 127 when the program cannot be run. With `program`, a
// descriptor of argv[0] opened beforehand (O_PATH), that file is run instead of a lookup.
[[noreturn]] void exec_child(std::vector<std::string>& argv, std::vector<std::string>& env,
                             const std::string& cwd, int program = -1);

// Everything that comes out of a pipe until its end, for at most `bound_ms`.
std::string drain(int fd, long bound_ms);

}  // namespace harness
