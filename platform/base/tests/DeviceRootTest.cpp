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
    std::string expected = std::filesystem::weakly_canonical(env).string();
    if (expected.size() > 1 && expected.back() == '/') expected.pop_back();
    EXPECT_EQ(platform::deviceRoot(), expected);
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

TEST_F(DeviceRootTest, RealRootIsNeverUsedHoweverSpelled) {
    // A link to "/" inside a root that exists, and a relative climb out of the working folder.
    const std::string scratch = std::string(getenv("EFFECT_DEVICE_ROOT")) + "/root-spellings";
    std::filesystem::create_directories(scratch);
    const std::string link = scratch + "/to-slash";
    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink("/", link);
    std::string climb;
    for (int i = 0; i < 64; ++i) climb += "../";
    for (const std::string& root :
         {std::string("/"), std::string("///"), std::string("/."), std::string("//."),
          std::string("/./"), std::string("/usr/.."), std::string("/no/such/../../."), link,
          link + "/.", scratch + "/../" + "root-spellings/to-slash/", climb}) {
        SCOPED_TRACE(root);
        platform::setDeviceRootForTest(root);
        const std::string resolved = platform::deviceRoot();
        EXPECT_NE(resolved, "/");
        EXPECT_NE(resolved, "");
        EXPECT_NE(platform::devicePath("/data/x").rfind("/data/", 0), 0u) << resolved;
    }
    // A root that does not exist yet resolves as far as it exists and is kept as written below.
    platform::setDeviceRootForTest(scratch + "/./gone/../new/./root/");
    EXPECT_EQ(platform::deviceRoot(),
              std::filesystem::weakly_canonical(scratch).string() + "/new/root");
}

TEST_F(DeviceRootTest, EnsureParentDirectoryCreatesTheChain) {
    const std::string path = platform::devicePath("/data/vendor/deep/er/file.bin");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(platform::ensureParentDirectory(path));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(path).parent_path()));
    EXPECT_TRUE(platform::ensureParentDirectory(path)) << "existing folders are fine";
}

}  // namespace
