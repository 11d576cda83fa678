// The Win32 backends of the file access and of the temporary directory and file, on real
// files: open, read, write, step back and close (the file can be deleted after); the temporary
// directory and file.

#include "platform/file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>

#include "harness.h"
#include "platform/temp.h"

namespace {

using platform::INVALID_FILE_HANDLE;

// Gives a copy of the path with each '/' turned into '\\', for calls that go to the platform layer
// or to Windows itself; the harness is mostly given the path as it was.
std::string win(const std::string& path) {
    std::string name = path;
    for (char& c : name) {
        if (c == '/') c = '\\';
    }
    return name;
}

TEST(Win32File, OpensOnlyWhatItShould) {
    harness::TempDir dir;
    harness::write_file(dir / "old", "old contents");
    CreateDirectoryA(win(dir / "folder").c_str(), nullptr);

    // Four refusals: a name that does not exist, a directory opened for reading, a directory
    // opened for writing, and a file whose parent directory is absent, so opening for writing
    // makes no directories.
    EXPECT_EQ(platform::open_for_reading(win(dir / "missing").c_str()), INVALID_FILE_HANDLE);
    EXPECT_EQ(platform::open_for_reading(win(dir / "folder").c_str()), INVALID_FILE_HANDLE);
    EXPECT_EQ(platform::open_for_writing(win(dir / "folder").c_str()), INVALID_FILE_HANDLE);
    EXPECT_EQ(platform::open_for_writing(win(dir / "none/file").c_str()), INVALID_FILE_HANDLE);

    // Nothing is written through this handle, so the empty contents read below show that the open
    // itself discards what an existing file held.
    platform::FileHandle emptied = platform::open_for_writing(win(dir / "old").c_str());
    ASSERT_NE(emptied, INVALID_FILE_HANDLE);
    EXPECT_EQ(platform::close_file(emptied), 0);
    EXPECT_EQ(harness::read_file(dir / "old"), "");
}

TEST(Win32File, ReadsWritesAndStepsBack) {
    harness::TempDir dir;
    const std::string path = win(dir / "file");
    platform::FileHandle out = platform::open_for_writing(path.c_str());
    ASSERT_NE(out, INVALID_FILE_HANDLE);
    const unsigned char text[] = {'a', 'b', '\n', 'c'};
    EXPECT_EQ(platform::write_file(out, text, sizeof text), 4);
    EXPECT_EQ(platform::close_file(out), 0);
    EXPECT_EQ(harness::read_file(dir / "file"), "ab\nc") << "no translation in this layer";

    platform::FileHandle in = platform::open_for_reading(path.c_str());
    ASSERT_NE(in, INVALID_FILE_HANDLE);
    unsigned char buffer[8] = {};
    // The refused step must also leave the position at 0, since the next read counts on getting
    // the first three bytes.
    EXPECT_EQ(platform::step_back(in), -1) << "nothing before the first byte";
    EXPECT_EQ(platform::read_file(in, buffer, 3), 3);
    // The file is 4 bytes long: the read of 3 leaves the position at 3 and the step moves it to 2.
    // The next read asks for 8 bytes and gets the 2 that are left, '\n' and 'c'.
    EXPECT_EQ(platform::step_back(in), 0);
    EXPECT_EQ(platform::read_file(in, buffer, sizeof buffer), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "\nc");
    EXPECT_EQ(platform::read_file(in, buffer, sizeof buffer), 0) << "the end of the file";
    EXPECT_EQ(platform::write_file(in, text, 1), -1) << "opened for reading only";
    EXPECT_EQ(platform::close_file(in), 0);

    EXPECT_EQ(harness::delete_file(path), 0);
    EXPECT_EQ(harness::delete_file(path), -1) << "gone already";
    EXPECT_FALSE(harness::exists(dir / "file"));
}

TEST(Win32Temp, DirectoryAndFile) {
    std::string directory;
    ASSERT_TRUE(platform::temp_directory(&directory));
    ASSERT_FALSE(directory.empty());
    EXPECT_LT(directory.size(), 259u) << "room for a name in MAX_PATH";
    EXPECT_EQ(directory.back(), '\\');

    // A directory too long for a name in MAX_PATH is no directory to use.
    char saved[MAX_PATH * 2];
    DWORD saved_length = GetEnvironmentVariableA("TMP", saved, sizeof saved);
    ASSERT_LT(saved_length, sizeof saved);
    ASSERT_TRUE(SetEnvironmentVariableA("TMP", ("C:\\" + std::string(300, 'd')).c_str()));
    std::string too_long = "left alone";
    EXPECT_FALSE(platform::temp_directory(&too_long));
    EXPECT_EQ(too_long, "left alone");
    SetEnvironmentVariableA("TMP", saved_length == 0 ? nullptr : saved);
    std::string again;
    ASSERT_TRUE(platform::temp_directory(&again));
    EXPECT_EQ(again, directory);

    std::string first, second;
    platform::FileIdentity first_identity, second_identity;
    ASSERT_EQ(platform::create_temp_file(directory, "ktb", &first, &first_identity), 0);
    ASSERT_EQ(platform::create_temp_file(directory, "ktb", &second, &second_identity), 0);
    EXPECT_NE(first, second);
    EXPECT_FALSE(platform::same_file(first_identity, second_identity));
    platform::FileIdentity found;
    ASSERT_EQ(platform::identity_at(first.c_str(), &found), 0);
    EXPECT_TRUE(platform::same_file(first_identity, found));
    // A scratch file is held for deletion from the start: it opens only for those that let it
    // go, and goes with its last handle once it is removed.
    for (const auto& [name, identity] :
         {std::pair{first, first_identity}, {second, second_identity}}) {
        EXPECT_EQ(name.rfind(directory + "ktb", 0), 0u) << name;
        platform::FileHandle in = platform::open_for_reading(name.c_str(), &identity);
        ASSERT_NE(in, INVALID_FILE_HANDLE) << name;
        unsigned char byte = 0;
        EXPECT_EQ(platform::read_file(in, &byte, 1), 0) << "made empty";
        EXPECT_EQ(platform::delete_own_file(name.c_str(), identity), 0);
        EXPECT_EQ(platform::close_file(in), 0);
        EXPECT_FALSE(harness::exists(name)) << name;
    }
    // The run's scratch file kept open for its maker: the handle is a second one, so that closing
    // it leaves the file for the streams, held for deletion as before.
    std::string scratch;
    platform::FileIdentity scratch_identity;
    platform::FileHandle scratch_handle = INVALID_FILE_HANDLE;
    ASSERT_EQ(
        platform::create_temp_file(directory, "ktb", &scratch, &scratch_identity, &scratch_handle),
        0);
    const unsigned char text[] = {'x'};
    EXPECT_EQ(platform::write_file(scratch_handle, text, 1), 1);
    EXPECT_EQ(platform::close_file(scratch_handle), 0);
    platform::FileHandle reader = platform::open_for_reading(scratch.c_str(), &scratch_identity);
    ASSERT_NE(reader, INVALID_FILE_HANDLE) << "still there for the streams";
    EXPECT_EQ(platform::delete_own_file(scratch.c_str(), scratch_identity), 0);
    EXPECT_EQ(platform::close_file(reader), 0);
    EXPECT_FALSE(harness::exists(scratch));
    // A file that its maker keeps open is to outlast the run (a backup): it stays until removed.
    std::string kept_name;
    platform::FileIdentity kept_identity;
    platform::FileHandle kept = INVALID_FILE_HANDLE;
    ASSERT_EQ(platform::create_temp_file(directory, "kotobane-backup-", &kept_name, &kept_identity,
                                         &kept),
              0);
    EXPECT_EQ(platform::close_file(kept), 0);
    EXPECT_EQ(harness::read_file(kept_name), "");
    EXPECT_EQ(platform::delete_own_file(kept_name.c_str(), kept_identity), 0);
    EXPECT_FALSE(harness::exists(kept_name));
    harness::TempDir dir;
    std::string none = "left alone";
    platform::FileIdentity none_identity;
    EXPECT_EQ(platform::create_temp_file(win(dir / "missing\\"), "ktb", &none, &none_identity), -1);
    EXPECT_EQ(none, "left alone");
}

}  // namespace

// The times that --keep-date carries, set through a handle to the system's 100 ns: both read
// back through it, and the modification time still there once it is closed. (Wine sets a
// file's access time whenever it is opened again, so that one is read before the close.)
TEST(Win32File, TimesAreReadAndSetThroughHandles) {
    harness::TempDir dir;
    const std::string path = win(dir / "file");
    harness::write_file(dir / "file", "text");
    platform::FileHandle out = platform::open_for_writing(path.c_str());
    ASSERT_NE(out, INVALID_FILE_HANDLE);
    const unsigned char text[] = {'n', 'e', 'w'};
    // The write comes before the times are set, because a later one could move the modification
    // time again.
    EXPECT_EQ(platform::write_file(out, text, sizeof text), 3);
    platform::FileTimes wanted;
    // The last seven digits of each value are the fraction of a second, 0.1234567 and 0.9876543
    // here, so rounding to anything coarser than 100 ns would fail the comparisons.
    wanted.accessed = 125911584001234567;  // 2000-01-01, in 100 ns steps from 1601
    wanted.modified = 126263232009876543;  // 2001-02-13
    EXPECT_EQ(platform::set_times(out, wanted), 0);
    platform::FileTimes got;
    ASSERT_EQ(platform::times_of(out, &got), 0);
    EXPECT_EQ(got.accessed, wanted.accessed);
    EXPECT_EQ(got.modified, wanted.modified);
    EXPECT_EQ(platform::close_file(out), 0);
    platform::FileHandle in = platform::open_for_reading(path.c_str());
    ASSERT_NE(in, INVALID_FILE_HANDLE);
    ASSERT_EQ(platform::times_of(in, &got), 0);
    EXPECT_EQ(got.modified, wanted.modified) << "the last write came before the times";
    EXPECT_EQ(platform::close_file(in), 0);
}
