// The files that a batch's patterns lead to, one at a time and in the patterns' order: each
// pattern's wildcard search, the kinds of match that the batch takes, and the lines of the names
// written out in full that it does not take. A file met again under another name is met once.
#pragma once

#include <cstdint>
#include <set>
#include <utility>

#include "batch/batch.h"
#include "platform/file.h"
#include "platform/search.h"

// Every file listed in this run, and every file that a conversion put in a listed file's place:
// a second match of one of them is the same file under another name (a link, a second pattern,
// the name given again), and a second conversion would garble it.
class ListedFiles {
  public:
    bool contains(const platform::FileIdentity& identity) const {
        return seen_.count(key(identity)) != 0;
    }
    void add(const platform::FileIdentity& identity) { seen_.insert(key(identity)); }

  private:
    static std::pair<std::uint64_t, std::uint64_t> key(const platform::FileIdentity& identity) {
        return {identity.device, identity.number};
    }
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen_;
};

// A file that the batch takes: its full name (valid until the next match is asked for) and
// its identity when it was matched; for a filter, "-" may stand for standard input.
struct ListedFile {
    const char* full_name = nullptr;
    platform::FileIdentity identity;
    bool standard_input = false;
};

// Walks the patterns. A name written out in full is never passed over in silence: one that
// names nothing, or nothing that the batch takes, has its line here; wildcard matches are passed
// over quietly. A file that is converted in place is listed once (`listed`); a filter writes
// what it is named, but never the file that its standard output goes to.
class MatchIterator {
  public:
    MatchIterator(int pattern_count, char* const patterns[], const BatchWork& work,
                  ListedFiles* listed);
    ~MatchIterator();
    MatchIterator(const MatchIterator&) = delete;
    MatchIterator& operator=(const MatchIterator&) = delete;

    // The next file to take: false once the patterns are done, or the clean-up has begun.
    bool next(ListedFile* file);
    // Ends the search under way, for a batch that stops before its patterns are done.
    void close();

    int file_count() const { return file_count_; }  // files handed out
    int named_left() const { return named_left_; }  // names written out in full not taken

  private:
    bool taken(ListedFile* file);
    bool is_output(const char* name, const platform::FileIdentity& input);

    int pattern_count_;
    char* const* patterns_;
    const BatchWork& work_;
    ListedFiles* listed_;
    int next_pattern_ = 0;
    platform::SearchHandle search_ = platform::INVALID_SEARCH_HANDLE;
    // Held for the whole run: its full name keeps its room from one match to the next.
    platform::Match match_;
    bool output_known_ = false;
    platform::FileIdentity output_;
    int file_count_ = 0;
    int named_left_ = 0;
};
