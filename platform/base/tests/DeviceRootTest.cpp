#include <gtest/gtest.h>
#include <platform/DeviceRoot.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class DeviceRootTest : public ::testing::Test {
  protected:
    void TearDown() override { platform::setDeviceRootForTest(""); }
};

TEST_F(DeviceRootTest, RootComesFromTheEnvironment) {
    const char* env = getenv("EFFECT_DEVICE_ROOT");
    ASSERT_NE(env, nullptr) << "the test runner gives every test binary its own root";
    EXPECT_EQ(platform::deviceRoot(), std::filesystem::path(env).lexically_normal().string());
}

TEST_F(DeviceRootTest, FixedPathsMapUnderTheRootAndDotDotIsRefused) {
    platform::setDeviceRootForTest("/tmp/root/");
    struct Row {
        const char* fixed;
        const char* mapped;  // "" = refused
    };
    const Row rows[] = {
        {"/vendor/etc/audio_effects.xml", "/tmp/root/vendor/etc/audio_effects.xml"},
        {"/odm/etc/x.bin", "/tmp/root/odm/etc/x.bin"},
        {"/data/vendor/audio/", "/tmp/root/data/vendor/audio"},
        {"vendor/lib/rfsa/adsp/", "/tmp/root/vendor/lib/rfsa/adsp"},
        {"//vendor/./lib//x", "/tmp/root/vendor/lib/x"},
        {"/", "/tmp/root"},
        {"", ""},
        {"../etc/passwd", ""},
        {"/vendor/../../etc/passwd", ""},
        {"vendor/lib/..", ""},
        {"/vendor/..hidden/x", "/tmp/root/vendor/..hidden/x"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(platform::devicePath(row.fixed), row.mapped) << row.fixed;
    }
}

TEST_F(DeviceRootTest, RealRootIsNeverUsed) {
    for (const char* root : {"/", "///"}) {
        platform::setDeviceRootForTest(root);
        const std::string resolved = platform::deviceRoot();
        EXPECT_NE(resolved, "/");
        EXPECT_NE(resolved, "");
        EXPECT_NE(platform::devicePath("/data/x").rfind("/data/", 0), 0u) << resolved;
    }
}

TEST_F(DeviceRootTest, EnsureParentDirectoryCreatesTheChain) {
    const std::string path = platform::devicePath("/data/vendor/deep/er/file.bin");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(platform::ensureParentDirectory(path));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(path).parent_path()));
    EXPECT_TRUE(platform::ensureParentDirectory(path)) << "existing folders are fine";
}

}  // namespace
