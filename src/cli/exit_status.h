// The command's exit statuses.
#pragma once

inline constexpr int EXIT_DONE = 0;  // the batch had no failure; /?, --help, --version
// no plain file matched any pattern, or a name written out in full was not converted
inline constexpr int EXIT_NO_MATCH = 1;
inline constexpr int EXIT_STOPPED = 2;          // bad parameters, the usage text, or a failure
inline constexpr int EXIT_INTERRUPTED = 3;      // an interrupt ended the command
inline constexpr int EXIT_NOT_WELL_FORMED = 4;  // --strict, --check: a file was left as it was
