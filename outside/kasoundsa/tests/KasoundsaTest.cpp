// The spatial-audio engine stand-in: its data files are checked, and it renders a standard
// downmix.
#include <DivorirSAWrapper.h>
#include <KasoundsaFiles.h>
#include <gtest/gtest.h>
#include <platform/DeviceRoot.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace {

using DivorirSpatialAudio::DivorirSAWrapper;

// Ensures the parent directory exists, so the writes that follow do not fail on a missing
// directory.
std::string pathOf(const char* name) {
    const std::string path = platform::devicePath(std::string("/kasoundsa-test/") + name);
    platform::ensureParentDirectory(path);
    return path;
}

std::vector<char> readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the statement, so the bytes are on disk before the
// engine opens the file.
void writeAll(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Each row spoils a copy of a good config file; the version reads 4 only after a load that
// returned 0, and 0 otherwise.
TEST(KasoundsaTest, DataFilesAreCheckedBeforeUse) {
    const std::string good = pathOf("good.bin");
    ASSERT_TRUE(kasoundsa_files::writeConfigFile(good));
    const std::vector<char> bytes = readAll(good);
    // Makes sure every byte index the spoilers touch, up to 23, exists in the good file.
    ASSERT_GT(bytes.size(), 28u);
    struct Row {
        const char* what;
        std::function<void(std::vector<char>&)> spoil;
        int expected;
    };
    const std::vector<Row> rows = {
        {"valid", [](std::vector<char>&) {}, 0},
        {"bad magic", [](std::vector<char>& b) { b[0] = 'X'; }, -22},
        {"other format", [](std::vector<char>& b) { b[4] = 2; }, -22},
        {"truncated header", [](std::vector<char>& b) { b.resize(10); }, -22},
        {"truncated payload", [](std::vector<char>& b) { b.pop_back(); }, -22},
        {"trailing bytes", [](std::vector<char>& b) { b.push_back(0); }, -22},
        {"bad checksum", [](std::vector<char>& b) { b.back() ^= 1; }, -22},
        {"huge length", [](std::vector<char>& b) { b[23] = 0x7f; }, -22},
    };
    // The model path does not exist, so only the config load is exercised.
    char model[] = "/nonexistent";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh copy per row, so one row's spoiling does not carry into the next.
        std::vector<char> spoiled = bytes;
        row.spoil(spoiled);
        std::string path = pathOf("config.bin");
        writeAll(path, spoiled);
        // A new engine per row, so a version from an earlier successful load cannot show in a
        // later row.
        DivorirSAWrapper engine(model);
        EXPECT_EQ(engine.LoadModelSpkConfig(path.data()), row.expected);
        const int* version = engine.GetConfigVersion();
        EXPECT_EQ(version[0], row.expected == 0 ? 4 : 0);
    }
    char missing[] = "/nonexistent/config.bin";
    DivorirSAWrapper engine(model);
    // A file that cannot be opened gets -2, unlike the -22 of a file that is present but wrong.
    EXPECT_EQ(engine.LoadModelSpkConfig(missing), -2);
    // Without a model the engine renders silence and says so.
    std::vector<float> in(12, 1.0f), out(6, 9.0f);
    // 12 floats are 2 frames of 6 channels, 48 bytes; the stereo output of 2 frames fills only the
    // first 4 floats, and the last two keep 9.
    EXPECT_EQ(engine.Process(in.data(), out.data(), 48, 6), -19);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 0, 9, 9}));  // two frames
}

TEST(KasoundsaTest, RendersAStandardDownmixForEachLayout) {
    std::string model = pathOf("model.bin");
    ASSERT_TRUE(kasoundsa_files::writeModelFile(model));
    DivorirSAWrapper engine(model.data());
    EXPECT_EQ(engine.GetVersion()[2], 3);
    EXPECT_EQ(engine.GetBuildDate()[0], 2026);
    // Shared gain of about 0.7071.
    const float c = std::sqrt(0.5f);
    struct Row {
        int channels;
        // Left gain of each channel before scaling; right gains mirror left and right.
        std::vector<float> left;
        std::vector<float> right;
    };
    const std::vector<Row> rows = {
        {6, {1, 0, c, 0, c, 0}, {0, 1, c, 0, 0, c}},
        {8, {1, 0, c, 0, c, 0, c, 0}, {0, 1, c, 0, 0, c, 0, c}},
        {12,
         {1, 0, c, 0, c, 0, c, 0, 0.5f, 0, 0.5f, 0},
         {0, 1, c, 0, 0, c, 0, c, 0, 0.5f, 0, 0.5f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.channels);
        // Output gains are divided by the sum of the left gains; for 6 channels that is 1 + 2c,
        // about 2.414, so front left alone comes out near 0.414.
        float sum = 0.0f;
        for (float g : row.left) sum += g;
        // One frame per channel, that channel alone at 1.
        const int channels = row.channels;
        std::vector<float> in(channels * channels, 0.0f);
        for (int ch = 0; ch < channels; ch++) in[ch * channels + ch] = 1.0f;
        std::vector<float> out(channels * 2);
        // The size is in bytes: 6 channels give 36 floats, 144 bytes.
        ASSERT_EQ(engine.Process(in.data(), out.data(), static_cast<int>(in.size() * 4), channels),
                  0);
        for (int ch = 0; ch < channels; ch++) {
            // The output is interleaved stereo, so frame ch has left at 2*ch and right at 2*ch+1.
            EXPECT_NEAR(out[2 * ch], row.left[ch] / sum, 1e-6f) << ch;
            EXPECT_NEAR(out[2 * ch + 1], row.right[ch] / sum, 1e-6f) << ch;
        }
        // In place, as the effect calls it, and a constant signal keeps its level.
        std::vector<float> block(channels * 4, 0.5f);
        // 4 frames are channels*16 bytes; with 0.5 on every channel each side sums its gains,
        // divided by the same sum, so 0.5 comes out, and the 8 stereo floats are checked.
        ASSERT_EQ(engine.Process(block.data(), block.data(), channels * 16, channels), 0);
        for (int i = 0; i < 8; i++) EXPECT_NEAR(block[i], 0.5f, 1e-6f);
    }
    // Rotated by 270 degrees: left and right change places.
    engine.SetRotation(1);
    std::vector<float> in = {1, 0, 0, 0, 0, 0}, out(2);
    // One 6-channel frame, 24 bytes, with only the first channel set, which the 6-channel row
    // sends only to the left.
    ASSERT_EQ(engine.Process(in.data(), out.data(), 24, 6), 0);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_GT(out[1], 0.0f);
    // Bad arguments write nothing.
    EXPECT_EQ(engine.Process(nullptr, out.data(), 24, 6), -22);
    // A one-channel, 4-byte call is refused even with input and output at the same address.
    EXPECT_EQ(engine.Process(in.data(), in.data(), 4, 1), -22);
}

}  // namespace
