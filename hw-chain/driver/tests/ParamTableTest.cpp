// The parameter-code table: every row both ways, the codes without a DSP id, and a first use
// from many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "vexal/OdspParamTable.h"

namespace {

// Packs text the same way as the header's constexpr code(), with the first character in the lowest
// byte, so "vol" is 'v' | 'o' << 8 | 'l' << 16.
int code(const char* text) {
    uint32_t packed = 0;
    for (size_t i = 0; i < strlen(text); ++i) packed |= static_cast<uint32_t>(text[i]) << (8 * i);
    return static_cast<int>(packed);
}

// The id is -1 for a code the table knows that has no DSP parameter.
struct Row {
    const char* code;
    int32_t id;
};

// There are 88 rows. Only "ver" and "vnbs" have id -1.
constexpr Row kRows[] = {
    {"preg", 0x10728}, {"pstg", 0x10729}, {"xvle", 0x1073C}, {"xvli", 0x1073E}, {"xvlo", 0x1073F},
    {"xvla", 0x1073D}, {"vmb", 0x10757},  {"xvme", 0x10740}, {"xvmc", 0x10741}, {"ieon", 0x10743},
    {"iea", 0x1076A},  {"deon", 0x10738}, {"dea", 0x10739},  {"ded", 0x1073A},  {"ngon", 0x10736},
    {"geon", 0x10748}, {"aoon", 0x10759}, {"arod", 0x10764}, {"artp", 0x10765}, {"plb", 0x10768},
    {"ver", -1},       {"vol", 0x1072A},  {"iebs", 0x108EA}, {"aron", 0x108F4}, {"arde", 0x108F7},
    {"arsa", 0x108F6}, {"arbs", 0x108F5}, {"dom", 0x108DE},  {"dsb", 0x108E4},  {"gebs", 0x108EB},
    {"beon", 0x108EE}, {"beb", 0x108EF},  {"becf", 0x108F0}, {"bew", 0x108F1},  {"vbon", 0x10727},
    {"vbm", 0x108F8},  {"vbsf", 0x108F9}, {"vbog", 0x108FA}, {"vbsg", 0x108FB}, {"vbhg", 0x108FC},
    {"vbmf", 0x108FD}, {"aobs", 0x108EC}, {"msce", 0x108E8}, {"miee", 0x108E5}, {"mdle", 0x108E6},
    {"mdee", 0x108E7}, {"mave", 0x108E9}, {"dfsa", 0x108E1}, {"dsa", 0x108E2},  {"dhsa", 0x108E3},
    {"drsa", 0x1075D}, {"drha", 0x1075E}, {"svsb", 0x1075C}, {"dhfm", 0x108ED}, {"bexe", 0x108F2},
    {"bexf", 0x108F3}, {"ceon", 0x108DF}, {"ceqt", 0x108E0}, {"ards", 0x10763}, {"xvlc", 0x1073B},
    {"mvbe", 0x10751}, {"rsse", 0x1074E}, {"rssa", 0x1074F}, {"dplp", 0x10750}, {"hpon", 0x10752},
    {"hptw", 0x10753}, {"hpat", 0x10754}, {"hpaa", 0x10755}, {"hpar", 0x10756}, {"bmde", 0x1075A},
    {"bmdt", 0x1075B}, {"rvse", 0x10745}, {"rvsa", 0x10746}, {"vssd", 0x10744}, {"vbbg", 0x10732},
    {"vbct", 0x10735}, {"vbhm", 0x10731}, {"vbhb", 0x10733}, {"vbmx", 0x10734}, {"vbrg", 0x10730},
    {"svm", 0x10747},  {"svrc", 0x10749}, {"avsb", 0x1074A}, {"hvm", 0x10737},  {"hvrc", 0x10742},
    {"hlra", 0x1074B}, {"sdfa", 0x1074C}, {"vnbs", -1},
};

// Runs first in this program: many threads make the very first lookups together, and none may
// see a half-built table.
TEST(OdspParamTable, FirstUseFromManyThreadsSeesTheWholeTable) {
    // Each thread spins on go until the main thread sets it, so the first lookups of all eight
    // threads start together.
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (size_t i = 0; i < std::size(kRows); ++i) {
                // The offset of 11 rows per thread starts each thread at a different row, so their
                // first lookups differ.
                const Row& row = kRows[(i + t * 11) % std::size(kRows)];
                // Mismatches from all threads add into one atomic count, which must stay 0.
                if (vexal::odspParamIdForParam(code(row.code)) != row.id) ++wrong;
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(OdspParamTable, EveryRowMapsBothWays) {
    // 88 rows less the two with id -1 leave the 86 distinct ids checked below.
    static_assert(std::size(kRows) == 88);
    std::set<int32_t> ids;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(vexal::odspParamIdForParam(code(row.code)), row.id);
        if (row.id != -1) {
            EXPECT_EQ(vexal::paramIdForOdspId(row.id), code(row.code));
            EXPECT_TRUE(ids.insert(row.id).second) << "ids are distinct";
        }
    }
    EXPECT_EQ(ids.size(), 86u);
}

TEST(OdspParamTable, UnknownCodesAndIdsGiveMinusOne) {
    // Both lookups are exact. The upper-case "VER" and "dom" with an extra high bit set both miss.
    for (int unknown : {0, code("xxxx"), code("VER"), code("dom") | 0x20000000}) {
        EXPECT_EQ(vexal::odspParamIdForParam(unknown), -1) << unknown;
    }
    // 0x10726 is one below the lowest id in the table (0x10727), and 0x108FE is one above the
    // highest (0x108FD). 0x08001026 is the enable sub-parameter, which is not in the table.
    for (int32_t unknown : {-1, 0, 0x10726, 0x108FE, 0x08001026}) {
        EXPECT_EQ(vexal::paramIdForOdspId(unknown), -1) << unknown;
    }
    // Known codes without a DSP parameter stay out of the reverse map.
    vexal::init();
    // Even after an explicit init(), the codes with no DSP id still map to -1.
    EXPECT_EQ(vexal::odspParamIdForParam(code("ver")), -1);
    EXPECT_EQ(vexal::odspParamIdForParam(code("vnbs")), -1);
}

}  // namespace
