// What the end-to-end tests of the Windows build share: the suite's wine prefix, the temporary
// directory that the prefix gives kotobane.exe, Windows names of the test's files, and the
// Windows tools (reg, attrib) run in the same prefix.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "harness.h"

namespace wine {

// The Unix path of the directory that GetTempPathA gives inside the suite's prefix. The tests
// make it and own it; every run of the command must leave it empty.
const std::string& temp_dir();

// Z:\ and the path with backslashes: how the program sees a Unix path.
std::string windows_path(const std::string& unix_path);

// Runs a Windows program of wine's own (reg, attrib, ...) in the suite's prefix, its output
// discarded; its exit status, or -1.
int run_tool(const std::vector<std::string>& args);

// Starts a program of this machine's (wineserver, strace) with the suite's prefix and its
// temporary directory in the environment, as wine-run gives them, its output discarded: its
// process, or -1.
pid_t start_native(const std::vector<std::string>& args);

// Waits up to `bound_ms` for the end of a process that start_native started, killing it past
// the bound: its exit status, or -1 (killed, or ended by a signal).
int wait_native(pid_t pid, long bound_ms);

// Points the registry's TEMP and TMP of the prefix at `windows_directory`: 0, or -1.
int set_temp_directory(const std::string& windows_directory);

// The command, run from `cwd` with extra environment variables for wine.
harness::RunResult run(const std::vector<std::string>& args, const std::string& cwd,
                       const std::vector<std::pair<std::string, std::string>>& env = {});

}  // namespace wine
