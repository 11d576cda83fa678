#include "batch/backup.h"

#include "platform/replace.h"

namespace {

// The file made for the backup, and the place it is made in, let go at the end.
struct Made {
    platform::Place place;
    platform::FileHandle file = platform::INVALID_FILE_HANDLE;
    std::string name;  // its name while it is not named yet; empty when it has none
    bool named = false;

    ~Made() {
        if (file != platform::INVALID_FILE_HANDLE) {
            platform::FileIdentity identity;
            if (!named && !name.empty() && platform::identity_of(file, &identity) == 0) {
                platform::remove_entry(place, name, identity);
            }
            platform::close_file(file);
        }
        platform::leave_place(&place);
    }
};

}  // namespace

BackupResult keep_backup(const char* target, const platform::FileIdentity& listed,
                         platform::FileHandle held, const char* suffix, std::string* path) {
    Made made;
    if (platform::find_place(target, &made.place) != 0) {
        *path = std::string(target) + suffix;
        return BACKUP_FAILED;
    }
    const platform::Place& place = made.place;
    std::string backup_name = place.name + suffix;
    *path = place.directory + backup_name;
    platform::EntryFacts facts;
    if (platform::entry_facts(place, place.name.c_str(), &facts) != 0 ||
        !platform::same_file(facts.identity, listed)) {
        return BACKUP_FAILED;
    }
    platform::EntryFacts there;
    if (platform::entry_facts(place, backup_name.c_str(), &there) == 0) return BACKUP_IN_THE_WAY;
    platform::FileTimes times;
    bool have_times = platform::times_of(held, &times) == 0;
    made.file = platform::create_unnamed_beside(place, &made.name);
    if (made.file == platform::INVALID_FILE_HANDLE) return BACKUP_FAILED;
    // The held file is read from its start, and left at its start for whoever reads it next.
    bool copied = platform::rewind_file(held) == 0 && platform::copy_data(held, made.file) == 0;
    if (platform::rewind_file(held) != 0) copied = false;
    if (!copied) return BACKUP_FAILED;
    // The owner first (a change of owner clears the set-ID bits), then the mode. A file of
    // another user, which only its owner or root may give away, keeps ours.
    platform::give_owner(made.file, facts);
    if (platform::give_mode(made.file, facts) != 0) return BACKUP_FAILED;
    if (have_times) platform::set_times(made.file, times);
    if (platform::flush_file(made.file) != 0) return BACKUP_FAILED;
    if (platform::name_beside(place, made.file, made.name, backup_name) != 0) {
        return platform::entry_facts(place, backup_name.c_str(), &there) == 0 ? BACKUP_IN_THE_WAY
                                                                              : BACKUP_FAILED;
    }
    made.named = true;
    return platform::flush_place(place) == 0 ? BACKUP_MADE : BACKUP_FAILED;
}
