// The list of encodings: every name of every row leads to that row, in any case, and no name
// to two rows; a reading that widens another belongs to its family.

#include "codec/encodings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::string upper(const char* name) {
    std::string text = name;
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

TEST(Encodings, EveryNameLeadsToItsRow) {
    std::set<std::string> seen;
    for (const EncodingRow& row : ENCODINGS) {
        EXPECT_EQ(&encoding_row(row.id), &row) << row.shown << ": the rows follow the identifiers";
        ASSERT_NE(row.names[0], nullptr) << row.shown << " has no name";
        for (const char* name : row.names) {
            if (name == nullptr) break;
            EXPECT_TRUE(seen.insert(name).second) << name << " names two encodings";
            EXPECT_EQ(encoding_named(name), row.id) << name;
            EXPECT_EQ(encoding_named(upper(name).c_str()), row.id) << upper(name);
        }
    }
}

TEST(Encodings, AWideningReadingBelongsToItsFamily) {
    for (const EncodingRow& row : ENCODINGS) {
        if (row.recognition.kind != RECOGNITION_WIDENING) continue;
        Encoding narrow = row.recognition.widens;
        EXPECT_NE(narrow, row.id);
        EXPECT_EQ(family_of(narrow), row.family) << row.shown;
        EXPECT_EQ(widener_of(narrow), row.id) << row.shown;
        EXPECT_EQ(narrower_of(row.id), narrow) << row.shown;
    }
}

}  // namespace
