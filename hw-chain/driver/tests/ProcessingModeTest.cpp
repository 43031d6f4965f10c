// The processing-mode parameter 'dom': the layout cached for each input list, 'svm' on the
// speaker class, the mono switch, and lists that would walk or copy out of bounds.
#include <numeric>

#include "DriverTestSupport.h"

namespace driver_test {
namespace {

using ::testing::ElementsAreArray;

std::vector<int> iota(int count, int first) {
    std::vector<int> values(count);
    std::iota(values.begin(), values.end(), first);
    return values;
}

std::vector<int> concat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// {mode, speakers, coefficients..., zeros up to n coefficients}
std::vector<int> layout(int mode, int speakers, std::vector<int> coefficients, int n) {
    std::vector<int> out = {mode, speakers};
    coefficients.resize(n, 0);
    out.insert(out.end(), coefficients.begin(), coefficients.end());
    return out;
}

const std::vector<int> kTwoSpeakerBlock = {0x4000, 0, 0, 0x4000, 0x2D3F, 0x2D3F, 0x2000, 0x2000,
                                           0x4000, 0, 0, 0x4000, 0x4000, 0,      0,      0x4000,
                                           0x4000, 0, 0, 0x4000, 0x4000, 0,      0,      0x4000};
const std::vector<int> kFourSpeakerSvm2Start = {0x4000, 0, 0x4000, 0, 0, 0x4000, 0, 0x4000};
const std::vector<int> kFourSpeakerBlock = {
    0x3333, 0,      0x2666, 0,      0,      0x3333, 0,      0x2666, 0x2000, 0x2000, 0x2000, 0x2000,
    0x2000, 0x2000, 0x2000, 0x2000, 0x3333, 0,      0x2666, 0,      0,      0x3333, 0,      0x2666,
    0x3333, 0,      0x2666, 0,      0,      0x3333, 0,      0x2666, 0,      0,      0x4000, 0,
    0,      0,      0,      0x4000, 0,      0,      0x4000, 0,      0,      0,      0,      0x4000};

class ProcessingModeTest : public DriverFixture {
  protected:
    std::vector<int> cachedDom(audio_devices_t device) {
        std::vector<int> values(1700, -7);
        int count = static_cast<int>(values.size()) - 90;
        EXPECT_EQ(mDriver->getParam(device, code("dom"), values.data(), &count), 0);
        // The cached list ends where the sentinel starts.
        auto end = std::find(values.begin(), values.end(), -7);
        return {values.begin(), end};
    }
    int setDom(audio_devices_t device, const std::vector<int>& values) {
        return mDriver->setParam(device, code("dom"), values.data(),
                                 static_cast<int>(values.size()));
    }
};

struct DomCase {
    const char* name;
    audio_devices_t device;
    std::vector<std::pair<const char*, std::vector<int>>> before;  // global 'hvm', speaker 'svm'
    std::vector<int> input;
    std::vector<int> cached;
    int speakers;
};

class DomLayoutTest : public ProcessingModeTest, public ::testing::WithParamInterface<DomCase> {};

TEST_P(DomLayoutTest, CachesTheLayout) {
    const DomCase& c = GetParam();
    for (const auto& [text, values] : c.before) {
        set(std::string(text) == "hvm" ? kGlobal : kSpeaker, text, values);
    }
    ASSERT_EQ(setDom(c.device, c.input), 0);
    EXPECT_THAT(cachedDom(c.device), ElementsAreArray(c.cached));
    EXPECT_EQ(mDriver->speakerCount(), c.speakers);
}

const std::vector<int> k48 = iota(48, 100);
const std::vector<int> k60 = iota(60, 500);

INSTANTIATE_TEST_SUITE_P(
    Lists, DomLayoutTest,
    ::testing::Values(
        DomCase{"Mode0", kSpeaker, {}, {1, 0, 0}, layout(0, 2, {0x4000, 0x4000}, 24), 2},
        DomCase{
            "Mode0TakesBlock0", kSpeaker, {}, {1, 0, 0, 0, 2, 7, 8}, layout(0, 2, {7, 8}, 24), 2},
        DomCase{"Mode1BeforeTheRuleForV1", kSpeaker, {}, {0, 1, 0}, layout(1, 2, {}, 24), 2},
        DomCase{
            "Mode9WithGlobalHvm2", kSpeaker, {{"hvm", {2}}}, {1, 1, 0}, layout(9, 2, {}, 24), 2},
        DomCase{"Mode8WithoutHvm", kSpeaker, {{"hvm", {1}}}, {1, 1, 0}, layout(8, 2, {}, 24), 2},
        DomCase{"Mode10FromTheSavedBlock",
                kSpeaker,
                {},
                concat({{1, 0, 1, 15, 48}, k48}),
                concat({{10, 4}, k48}),
                4},
        DomCase{"Mode15FromTheBlock",
                kSpeaker,
                {{"svm", {3}}},
                concat({{1, 0, 1, 15, 48}, k48}),
                concat({{15, 4}, k48}),
                4},
        DomCase{"Mode10FromItsOwnBlock",
                kSpeaker,
                {},
                concat({{1, 0, 1, 10, 12}, iota(12, 1)}),
                layout(10, 2, iota(12, 1), 24),
                2},
        // Four speakers and no block for the mode: the built-in blocks.
        DomCase{"FourSpeakerDefaultWhenSvmIsNot2",
                kSpeaker,
                {{"svm", {1}}},
                concat({{1, 0, 1, 1, 8}, iota(8, 1)}),
                concat({{10, 4}, kFourSpeakerBlock}),
                4},
        DomCase{"FourSpeakerMode1Default",
                kSpeaker,
                {},
                concat({{0, 0, 1, 15, 48}, k48}),
                layout(1, 4, kFourSpeakerSvm2Start, 48),
                4},
        DomCase{"OtherDevice", kWired, {}, {1, 1, 0}, layout(8, 2, {0x4000, 0, 0, 0x4000}, 24), 2},
        DomCase{"TwoSpeakerDefaultWhenNoBlockMatches",
                kSpeaker,
                {},
                {1, 0, 1, 7, 1, 9},
                layout(10, 2, kTwoSpeakerBlock, 24),
                2},
        // A block longer than the room behind the mode and count is cut to the room.
        DomCase{"LongBlockIsCut",
                kSpeaker,
                {},
                concat({{1, 0, 1, 1, 4, 1, 2, 3, 4, 10, 60}, k60}),
                layout(10, 2, iota(24, 500), 24),
                2},
        DomCase{"MostSpeakersOneRecordCarries",
                kSpeaker,
                {},
                concat({{1, 0, 1, 0, 133}, iota(133, 1)}),
                layout(10, 133, {}, 133 * 12),
                133}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessingModeTest, ListsThatCannotBeWalkedAreRefused) {
    const std::vector<int> before = {1, 0, 0};
    ASSERT_EQ(setDom(kSpeaker, before), 0);
    const auto cached = cachedDom(kSpeaker);
    const std::vector<std::vector<int>> refused = {
        {1, 0},                                     // too short
        {1, 0, 1, 10},                              // a block without its length
        {1, 0, 1, 10, -1},                          // negative length
        {1, 0, 1, 10, -3, 1, 2},                    // negative length that would walk backwards
        {1, 0, 1, 10, 12, 1, 2},                    // runs past the list (a two-speaker length)
        {1, 0, 1, 10, 2, 1, 2, 4},                  // a trailing value that is no block
        {1, 0, 1, 0, 0},                            // zero speakers
        concat({{1, 0, 1, 0, 134}, iota(134, 1)}),  // more speakers than one record carries
        {1, 0, 1, 7, 3, 1, 2},                      // one value past (id 7 sets no speaker count)
        {1, 0, 1, 7, 4, 1, 2},                      // two values past
    };
    for (const auto& list : refused) {
        SCOPED_TRACE(testing::PrintToString(list));
        EXPECT_EQ(setDom(kSpeaker, list), -22);
    }
    EXPECT_EQ(cachedDom(kSpeaker), cached);
    EXPECT_EQ(mDriver->speakerCount(), 2);
}

TEST_F(ProcessingModeTest, TheSavedBlockFollowsTheSpeakerLayout) {
    // Saved for two speakers (24 values; two speakers take the built-in block)...
    ASSERT_EQ(setDom(kSpeaker, concat({{1, 0, 1, 15, 24}, iota(24, 1)})), 0);
    EXPECT_THAT(cachedDom(kSpeaker), ElementsAreArray(layout(10, 2, kTwoSpeakerBlock, 24)));
    // ...and made again for four: the four-speaker default, never 48 values read from 24.
    ASSERT_EQ(setDom(kSpeaker, {1, 0, 1, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0}), 0);
    EXPECT_EQ(mDriver->speakerCount(), 4);
    EXPECT_THAT(cachedDom(kSpeaker), ElementsAreArray(layout(10, 4, kFourSpeakerSvm2Start, 48)));
}

TEST_F(ProcessingModeTest, SvmThreeTurnsMode10IntoMode15WithTheSavedBlock) {
    ASSERT_EQ(setDom(kSpeaker, concat({{1, 0, 1, 15, 48}, k48})), 0);
    set(kSpeaker, "svm", {2});  // unchanged: nothing happens
    EXPECT_EQ(cachedDom(kSpeaker)[0], 10);
    set(kSpeaker, "svm", {3});
    EXPECT_THAT(cachedDom(kSpeaker), ElementsAreArray(concat({{15, 4}, k48})));
    int svm = 0;
    int count = 1;
    ASSERT_EQ(mDriver->getParam(kSpeaker, code("svm"), &svm, &count), 0);
    EXPECT_EQ(svm, 3) << "cached as any code";
}

TEST_F(ProcessingModeTest, MonoSpeaker) {
    set(kGlobal, "vol", {1});
    ASSERT_EQ(setDom(kSpeaker, {1, 1, 0}), 0);
    mDriver->setDevice(kSpeaker);
    newCalls();

    ASSERT_EQ(mDriver->setMonoSpeaker(true), 0);
    const auto mono = layout(0, 1, {0x4000}, 24);
    EXPECT_THAT(cachedDom(kSpeaker), ElementsAreArray(mono));
    // The changed speaker set is committed.
    const auto calls = newCalls();
    ASSERT_EQ(calls.size(), 4u);
    std::vector<uint32_t> words = {0x100108DB, 0x108DE, 4 * 26};
    words.insert(words.end(), mono.begin(), mono.end());
    EXPECT_THAT(calls[0].words(), ElementsAreArray(listSend({words})));

    // While mono every list has 26 values and one speaker.
    ASSERT_EQ(setDom(kSpeaker, concat({{1, 0, 1, 15, 48}, k48})), 0);
    EXPECT_THAT(cachedDom(kSpeaker), ElementsAreArray(mono));
    EXPECT_EQ(mDriver->speakerCount(), 1);
    EXPECT_EQ(mDriver->setMonoSpeaker(true), 0);
    EXPECT_EQ(mDriver->setMonoSpeaker(false), 0);
    EXPECT_TRUE(newCalls().empty());
}

}  // namespace
}  // namespace driver_test
