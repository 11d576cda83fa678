// The copy back over the Win32 backend: a new file swapped in by ReplaceFileA (which on Windows
// keeps the target's attributes and security; wine's does not, so that is not checked here); a
// rewrite in place for a file with a second name; failures that leave the target alone; a name
// that leads to another file than the one listed; and no replacement once the clean-up has
// stopped them.

#include "platform/replace.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/copy_back.h"
#include "harness.h"
#include "platform/win32/kept_files.h"
#include "platform/win32/leftovers.h"
#include "platform/win32/search_rules.h"

namespace {

using Names = std::vector<std::string>;

platform::FileIdentity identity_of(const std::string& path) {
    platform::FileIdentity identity;
    platform::identity_at(path.c_str(), &identity);
    return identity;
}

// The copy back as the batch asks for it: both files as they were a moment ago.
int replace_contents(const std::string& from, const std::string& target) {
    platform::FileIdentity now;
    return copy_back(from.c_str(), identity_of(from), target.c_str(), identity_of(target), &now);
}

class Win32Replace : public ::testing::Test {
  protected:
    harness::TempDir dir, sources;
    std::string source(const std::string& bytes) {
        harness::write_file(sources / "new", bytes);
        return sources / "new";
    }
};

TEST_F(Win32Replace, SwapPutsTheWholeNewFileInPlace) {
    const std::string target = dir / "target.txt";
    harness::write_file(target, "old");
    EXPECT_EQ(replace_contents(source("new contents"), target), 0);
    EXPECT_EQ(harness::read_file(target), "new contents");
    EXPECT_EQ(harness::list_directory(dir.path()), (Names{"target.txt"})) << "nothing beside it";
    EXPECT_EQ(harness::read_file(sources / "new"), "new contents") << "the source stays";
}

TEST_F(Win32Replace, SecondNameSeesTheNewContents) {
    const std::string target = dir / "target.txt";
    harness::write_file(target, "old contents, longer than the new");
    ASSERT_TRUE(CreateHardLinkA((dir / "second").c_str(), target.c_str(), nullptr));
    EXPECT_EQ(replace_contents(source("new"), target), 0);
    EXPECT_EQ(harness::read_file(target), "new");
    EXPECT_EQ(harness::read_file(dir / "second"), "new");
    EXPECT_EQ(harness::list_directory(dir.path()), (Names{"second", "target.txt"}));
}

TEST_F(Win32Replace, FailuresLeaveTheTargetAlone) {
    const std::string target = dir / "target.txt";
    harness::write_file(target, "old");
    EXPECT_EQ(replace_contents(sources / "missing", target), -1);
    EXPECT_EQ(replace_contents(source("new"), dir / "missing"), -1);
    ASSERT_TRUE(CreateDirectoryA((dir / "folder").c_str(), nullptr));
    EXPECT_EQ(replace_contents(source("new"), dir / "folder"), -1);
    EXPECT_EQ(harness::read_file(target), "old");
    EXPECT_EQ(harness::list_directory(dir.path()), (Names{"folder", "target.txt"}));
}

// The name leads to another file than the one listed: nothing is replaced, by the swap or in
// place, and nothing of ours stays beside it.
TEST_F(Win32Replace, ReplacesOnlyTheFileThatWasListed) {
    for (bool hard_linked : {false, true}) {
        const std::string target = dir / "target.txt";
        harness::write_file(target, "old");
        if (hard_linked) {
            ASSERT_TRUE(CreateHardLinkA((dir / "second").c_str(), target.c_str(), nullptr));
        }
        const std::string from = source("new");
        platform::FileIdentity listed = identity_of(target), now;
        ASSERT_TRUE(MoveFileA(target.c_str(), (dir / "moved").c_str()));
        harness::write_file(target, "planted");
        EXPECT_EQ(copy_back(from.c_str(), identity_of(from), target.c_str(), listed, &now), -1)
            << hard_linked;
        EXPECT_EQ(harness::read_file(target), "planted");
        EXPECT_EQ(harness::read_file(dir / "moved"), "old");
        Names expected = {"moved", "target.txt"};
        if (hard_linked) expected.insert(expected.begin() + 1, "second");
        EXPECT_EQ(harness::list_directory(dir.path()), expected);
        for (const char* name : {"moved", "second", "target.txt"})
            DeleteFileA((dir / name).c_str());
    }
}

// The file held since before its conversion, in its state then. Written meanwhile (by another
// handle, as another program would), it is not replaced, by the swap or in place; held and
// left alone, it is, and a rewrite in place leaves nothing beside it, its backup included.
TEST_F(Win32Replace, AHeldFileWrittenMeanwhileIsNotReplaced) {
    for (bool hard_linked : {false, true}) {
        for (bool written : {false, true}) {
            SCOPED_TRACE(std::string(hard_linked ? "second name, " : "") +
                         (written ? "written" : "left alone"));
            const std::string target = dir / "target.txt";
            harness::write_file(target, "old contents");
            if (hard_linked) {
                ASSERT_TRUE(CreateHardLinkA((dir / "second").c_str(), target.c_str(), nullptr));
            }
            platform::FileIdentity listed = identity_of(target), now;
            HeldFile held;
            held.handle = platform::open_to_hold(target.c_str(), listed);
            ASSERT_NE(held.handle, platform::INVALID_FILE_HANDLE);
            ASSERT_EQ(platform::lock_file(held.handle), platform::LOCK_TAKEN);
            ASSERT_EQ(platform::state_of(held.handle, &held.state), 0);
            if (written) {
                HANDLE other = CreateFileA(target.c_str(), FILE_APPEND_DATA,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                ASSERT_NE(other, INVALID_HANDLE_VALUE);
                DWORD put = 0;
                ASSERT_TRUE(WriteFile(other, " and more", 9, &put, nullptr));
                CloseHandle(other);
            }
            const std::string from = source("new");
            CopyNotes notes;
            int result = copy_back(from.c_str(), identity_of(from), target.c_str(), listed, &now,
                                   &held, &notes);
            platform::close_file(held.handle);
            EXPECT_EQ(result, written ? COPY_CHANGED : COPY_DONE);
            EXPECT_EQ(harness::read_file(target), written ? "old contents and more" : "new");
            EXPECT_TRUE(notes.left_behind.empty());
            Names expected = {"target.txt"};
            if (hard_linked) expected.insert(expected.begin(), "second");
            EXPECT_EQ(harness::list_directory(dir.path()), expected);
            for (const char* name : {"second", "target.txt"}) DeleteFileA((dir / name).c_str());
        }
    }
}

// The lock: a second hold of the same file, through its other name, finds it taken until the
// first handle is closed.
TEST_F(Win32Replace, TheLockKeepsASecondHolderOff) {
    const std::string target = dir / "target.txt";
    harness::write_file(target, "old");
    ASSERT_TRUE(CreateHardLinkA((dir / "second").c_str(), target.c_str(), nullptr));
    platform::FileIdentity listed = identity_of(target);
    platform::FileHandle first = platform::open_to_hold(target.c_str(), listed);
    platform::FileHandle second = platform::open_to_hold((dir / "second").c_str(), listed);
    ASSERT_NE(first, platform::INVALID_FILE_HANDLE);
    ASSERT_NE(second, platform::INVALID_FILE_HANDLE);
    EXPECT_EQ(platform::lock_file(first), platform::LOCK_TAKEN);
    EXPECT_EQ(platform::lock_file(second), platform::LOCK_BUSY);
    platform::close_file(first);
    EXPECT_EQ(platform::lock_file(second), platform::LOCK_TAKEN);
    platform::close_file(second);
    EXPECT_EQ(harness::read_file(target), "old") << "the lock keeps no reader off the bytes";
}

// A backup of a rewrite in place that did not end, beside the file, is found; none otherwise.
TEST_F(Win32Replace, ABackupBesideTheFileIsFound) {
    const std::string target = dir / "target.txt";
    harness::write_file(target, "old");
    std::string backup;
    EXPECT_FALSE(backup_in_the_way(target.c_str(), &backup));
    harness::write_file(dir / ".target.txt.kotobane-backup", "older");
    ASSERT_TRUE(backup_in_the_way(target.c_str(), &backup));
    platform::FileIdentity found, made;
    platform::identity_at(backup.c_str(), &found);
    platform::identity_at((dir / ".target.txt.kotobane-backup").c_str(), &made);
    EXPECT_TRUE(platform::same_file(found, made)) << backup;
}

// The clean-up's stop is for good, so it runs in a child process of its own.
TEST_F(Win32Replace, NoneAfterTheStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string target = dir / "target.txt";
    harness::write_file(target, "old");
    const std::string from = source("new");
    EXPECT_EXIT(
        {
            stop_copy_backs();
            std::fprintf(stderr, "result %d\n", replace_contents(from, target));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "result -1");
    EXPECT_EQ(harness::read_file(target), "old");
    EXPECT_EQ(harness::list_directory(dir.path()), (Names{"target.txt"}));
}

}  // namespace

namespace {

DWORD attributes_of(const std::string& path) {
    return GetFileAttributesA(path.c_str());
}

// The files of ours beside a file: a short name, the hidden attribute from the start, and,
// for the new file of a swap, a deletion that waits for its last handle until the swap lets it
// stay: a process that ends before leaves nothing. The swap gives the new file the old one's
// attributes, which ReplaceFileA does not carry under wine, and hides the old one, kept for
// deletion in its turn; an undone swap lets it stay, under the file's name again.
TEST(Win32Beside, OurFilesAreHiddenAndGoUnlessTheyTakeTheFilesPlace) {
    harness::TempDir dir;
    const std::string target = dir / "a.txt";
    harness::write_file(target, "old");
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_ARCHIVE));
    platform::Place place;
    ASSERT_EQ(platform::find_place(target.c_str(), &place), 0);

    // Never let stay: it goes once its keeper, which the end of the process closes, is gone.
    std::string name;
    platform::FileHandle left = platform::create_beside(place, &name);
    ASSERT_NE(left, platform::INVALID_FILE_HANDLE);
    EXPECT_TRUE(platform::is_own_name(name.c_str())) << name;
    EXPECT_EQ(name.size(), 8u) << name;
    EXPECT_TRUE(attributes_of(dir / name) & FILE_ATTRIBUTE_HIDDEN);
    platform::FileIdentity left_identity;
    ASSERT_EQ(platform::identity_of(left, &left_identity), 0);
    EXPECT_EQ(platform::close_file(left), 0);
    EXPECT_TRUE(platform::let_file_go(left_identity)) << "kept for deletion";
    EXPECT_EQ(harness::list_directory(dir.path()), (Names{"a.txt"}));

    // Swapped in: the new text under the name with the old file's attributes, the old text
    // beside it, hidden, until it is removed.
    platform::FileHandle made = platform::create_beside(place, &name);
    ASSERT_NE(made, platform::INVALID_FILE_HANDLE);
    const unsigned char text[] = {'n', 'e', 'w'};
    EXPECT_EQ(platform::write_file(made, text, sizeof text), 3);
    EXPECT_EQ(platform::close_file(made), 0);
    platform::FileIdentity old_identity = identity_of(target);
    std::string displaced;
    ASSERT_EQ(platform::swap_into_place(place, name, &displaced), platform::SWAP_DONE);
    EXPECT_EQ(displaced, name + ".old");
    EXPECT_EQ(harness::read_file(target), "new");
    EXPECT_EQ(attributes_of(target) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
              static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    // The old file, hidden and kept for deletion (a kill now would take it), is still seen.
    platform::EntryFacts old_facts;
    ASSERT_EQ(platform::entry_facts(place, displaced.c_str(), &old_facts), 0);
    EXPECT_TRUE(platform::same_file(old_facts.identity, old_identity));
    EXPECT_TRUE(attributes_of(dir / displaced) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(platform::remove_entry(place, displaced, old_identity), 0);
    EXPECT_EQ(harness::list_directory(dir.path()), (Names{"a.txt"})) << "nothing beside it";

    made = platform::create_beside(place, &name);
    ASSERT_NE(made, platform::INVALID_FILE_HANDLE);
    EXPECT_EQ(platform::close_file(made), 0);
    ASSERT_EQ(platform::swap_into_place(place, name, &displaced), platform::SWAP_DONE);
    EXPECT_EQ(platform::undo_swap(place, name, displaced), 0);
    EXPECT_EQ(harness::read_file(target), "new") << "the file before this swap";
    EXPECT_FALSE(attributes_of(target) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(harness::list_directory(dir.path()), (Names{"a.txt"}));
}

// The pairs that a kill between ReplaceFileA's two renames leaves are found only when no
// handle holds either file (a run under way holds its own), and only as pairs.
TEST(Win32Beside, LeftPairsAreThoseNobodyHolds) {
    harness::TempDir dir;
    for (const char* name : {".ktb0a1b.old", ".ktb0a1b", ".ktb9999.old", ".ktb7777", "x.old"}) {
        harness::write_file(dir / name, "x");
    }
    platform::Place place;
    ASSERT_EQ(platform::find_place((dir / "a.txt").c_str(), &place), 0);
    std::vector<platform::LeftPair> pairs;
    platform::FileHandle held = platform::open_for_reading((dir / ".ktb0a1b").c_str());
    ASSERT_NE(held, platform::INVALID_FILE_HANDLE);
    platform::find_left_pairs(place, &pairs);
    EXPECT_TRUE(pairs.empty()) << "a file held open is a run's";
    EXPECT_EQ(platform::close_file(held), 0);
    platform::find_left_pairs(place, &pairs);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].old_text, place.directory + ".ktb0a1b.old");
    EXPECT_EQ(pairs[0].new_text, place.directory + ".ktb0a1b");
}

// What a killed run left, beside files and in the temporary directory: files under our names
// that no handle holds; a file held open is a run's under way.
TEST(Win32Beside, LeftFilesAreOursThatNobodyHolds) {
    harness::TempDir dir;
    for (const char* name :
         {".ktb0a1b.old", ".ktb0a1b", ".ktb7777", "x.old", ".ktb12345", "ktb1a.tmp", "ktbFFFF.TMP",
          "kotobane-backup-12.tmp", "ktbzz.tmp", "other.tmp", "ktb2b.tmp"}) {
        harness::write_file(dir / name, "x");
    }
    const std::string directory = dir.path() + "\\";
    platform::FileHandle held = platform::open_for_reading((dir / ".ktb7777").c_str());
    platform::FileHandle held_temp = platform::open_for_reading((dir / "ktb2b.tmp").c_str());
    ASSERT_NE(held, platform::INVALID_FILE_HANDLE);
    ASSERT_NE(held_temp, platform::INVALID_FILE_HANDLE);
    std::vector<std::string> beside;
    platform::find_own_left_in(directory, &beside);
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (Names{directory + ".ktb0a1b", directory + ".ktb0a1b.old"}));
    std::vector<std::string> in_temp;
    const char* const prefixes[] = {"ktb", "kotobane-backup-"};
    platform::find_temp_left_in(directory, prefixes, 2, &in_temp);
    std::sort(in_temp.begin(), in_temp.end());
    EXPECT_EQ(in_temp, (Names{directory + "kotobane-backup-12.tmp", directory + "ktb1a.tmp",
                              directory + "ktbFFFF.TMP"}));
    EXPECT_EQ(platform::close_file(held), 0);
    EXPECT_EQ(platform::close_file(held_temp), 0);
}

}  // namespace
