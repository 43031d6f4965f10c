/*
 * Tests how the device root is chosen and how fixed paths map under it: from EFFECT_DEVICE_ROOT,
 * from a root set for a test, relative to the working folder, or from a folder of this user's in
 * TMPDIR. Each case checks that the real "/" and ".." climbs are refused and that persist.*
 * properties are read and written only under a root that was accepted. TearDown clears the test
 * root after each test, and the scoped helpers put back the working folder and environment
 * variables that a test changes.
 */
#include <cutils/properties.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <platform/DeviceRoot.h>
#include <platform/LogCapture.h>
#include <platform/PropertyStore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

class DeviceRootTest : public ::testing::Test {
  protected:
    // Clears the root set by a test, so the next test starts from the runner's root.
    void TearDown() override { platform::setDeviceRootForTest(""); }
};

// The root that the test runner gives this binary, as set; "" (and a failure) in a run without
// one, where the tests that write below it must not go on.
std::string runnerRoot() {
    // An unset variable and an empty one are treated alike: both fail the calling test, which then
    // stops on the empty result.
    const char* env = getenv("EFFECT_DEVICE_ROOT");
    if (env != nullptr && env[0] != '\0') return env;
    ADD_FAILURE() << "the test runner gives every test binary its own root (EFFECT_DEVICE_ROOT)";
    return {};
}

TEST_F(DeviceRootTest, RootComesFromTheEnvironment) {
    const std::string env = runnerRoot();
    ASSERT_FALSE(env.empty());
    // The expected root is the variable made canonical with any trailing slash dropped, so
    // "/tmp/r/" is compared as "/tmp/r".
    std::string expected = std::filesystem::weakly_canonical(env).string();
    if (expected.size() > 1 && expected.back() == '/') expected.pop_back();
    EXPECT_EQ(platform::deviceRoot(), expected);
}

TEST_F(DeviceRootTest, FixedPathsMapUnderTheRootAndDotDotIsRefused) {
    // The trailing slash of the root is dropped, doubled slashes and "." are collapsed, a relative
    // fixed path is taken from "/", and any ".." part is refused even where it would stay inside
    // the root ("vendor/lib/.."). "..hidden" is an ordinary name.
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
    const std::string runner = runnerRoot();
    ASSERT_FALSE(runner.empty());
    const std::string scratch = runner + "/root-spellings";
    std::filesystem::create_directories(scratch);
    const std::string link = scratch + "/to-slash";
    std::filesystem::remove(link);
    // A link to the real "/" inside a root that exists, which must not be followed to the real
    // root.
    std::filesystem::create_directory_symlink("/", link);
    std::string climb;
    // 64 levels of "../" climb from the working folder up to "/".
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
        // rfind(prefix, 0) is a prefix test: no root may map "/data/x" onto the real /data; a
        // refused root gives "", which passes.
        EXPECT_NE(platform::devicePath("/data/x").rfind("/data/", 0), 0u) << resolved;
    }
    // A root that does not exist yet resolves as far as it exists and is kept as written below.
    platform::setDeviceRootForTest(scratch + "/./gone/../new/./root/");
    EXPECT_EQ(platform::deviceRoot(),
              std::filesystem::weakly_canonical(scratch).string() + "/new/root");
}

// Goes back to the working folder it was made in when it goes.
class ScopedWorkingFolder {
  public:
    // Holding the folder open rather than its path lets the destructor return even when that path
    // is longer than a system call takes.
    ScopedWorkingFolder() : mFd(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~ScopedWorkingFolder() {
        if (mFd >= 0 && fchdir(mFd) != 0) ADD_FAILURE() << "cannot go back to the working folder";
        if (mFd >= 0) close(mFd);
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

  private:
    int mFd;
};

TEST_F(DeviceRootTest, RelativeRootGoesByTheWorkingFolderOrIsRefused) {
    const std::string runner = runnerRoot();
    ASSERT_FALSE(runner.empty());
    const std::string scratch = std::filesystem::weakly_canonical(runner).string() + "/relative";
    std::filesystem::remove_all(scratch);
    ASSERT_TRUE(std::filesystem::create_directories(scratch));
    // A relative root is resolved against the working folder at each call, so the blocks below see
    // it through different working folders.
    platform::setDeviceRootForTest("a/x");
    {
        SCOPED_TRACE("a working folder that was removed");
        const std::string gone = scratch + "/gone";
        std::string root = "unset";
        std::string path = "unset";
        platform::ScopedLogCapture logs(ANDROID_LOG_ERROR);
        {
            ScopedWorkingFolder back;
            // The working folder is removed while this process stands in it, so it has no path to
            // resolve "a/x" against; the root is refused with an error log.
            ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
            ASSERT_EQ(chdir(gone.c_str()), 0);
            ASSERT_EQ(rmdir(gone.c_str()), 0);
            root = platform::deviceRoot();
            path = platform::devicePath("/data/property/persistent_properties");
        }
        EXPECT_EQ(root, "");
        EXPECT_EQ(path, "");
        EXPECT_TRUE(logs.contains("device_root", "device root a/x refused"));
    }
    {
        SCOPED_TRACE("a working folder whose path is longer than 4096 bytes");
        // Each level adds 201 bytes, so the loop stops once the working folder's path passes 4096
        // bytes, beyond what getcwd-style buffers of that size hold.
        const std::string name(200, 'd');
        std::string deep = scratch;
        int levels = 0;
        std::string root;
        {
            ScopedWorkingFolder back;
            ASSERT_EQ(chdir(scratch.c_str()), 0);
            while (deep.size() <= 4096) {
                ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
                ASSERT_EQ(chdir(name.c_str()), 0);
                deep += "/" + name;
                ++levels;
            }
            root = platform::deviceRoot();
            // Longer than a path that a system call takes: taken down from within.
            for (; levels > 0; --levels) {
                ASSERT_EQ(chdir(".."), 0);
                ASSERT_EQ(rmdir(name.c_str()), 0);
            }
        }
        // The root is still the full working folder path with "a/x" appended.
        EXPECT_EQ(root, deep + "/a/x");
    }
    std::filesystem::remove_all(scratch);
}

// Sets or unsets environment variables for one test and puts them back when it goes.
class ScopedEnvironment {
  public:
    ~ScopedEnvironment() {
        // Restores in reverse order, so a name set twice ends with the value it had before the
        // first set.
        for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }
    void set(const char* name, const char* value) {
        const char* old = getenv(name);
        // Records the value before this set, or nullopt when the name was unset, so the destructor
        // can unset it again.
        mSaved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

TEST_F(DeviceRootTest, RootInTheTemporaryFolderIsOnlyEverTheUsersOwn) {
    constexpr uid_t kOtherUser = 65534;
    constexpr const char* kLevel = "persist.vendor.audio.surround.level";
    // A temporary folder of this test's own stands in for the shared one.
    const std::string runner = runnerRoot();
    ASSERT_FALSE(runner.empty());
    std::string tmp = std::filesystem::weakly_canonical(runner).string();
    std::filesystem::create_directories(tmp);
    tmp += "/tmp-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, giving a folder that only this test uses.
    ASSERT_NE(mkdtemp(tmp.data()), nullptr);
    // The per-user name under TMPDIR that an accepted root is expected to have.
    const std::string root = tmp + "/effect-device-root-" + std::to_string(getuid());
    const std::string store = root + "/data/property/persistent_properties";
    const std::string own = tmp + "/own";
    // Only root may give a folder to another user.
    const bool mayChown = geteuid() == 0;
    bool skipped = false;
    {
        ScopedEnvironment environment;
        environment.set("TMPDIR", tmp.c_str());
        // With these unset, the root is taken from TMPDIR alone.
        for (const char* name : {"EFFECT_DEVICE_ROOT", "XDG_STATE_HOME", "HOME"}) {
            environment.set(name, nullptr);
        }
        const auto folder = [&](mode_t mode, uid_t owner) {
            // chmod after mkdir sets the exact bits that the umask may have stripped; a group of
            // -1 leaves the group as it is.
            return mkdir(root.c_str(), mode) == 0 && chmod(root.c_str(), mode) == 0 &&
                   chown(root.c_str(), owner, static_cast<gid_t>(-1)) == 0;
        };
        struct Row {
            const char* name;
            std::function<bool()> plant;
            bool otherUser;  // the folder is another user's
            bool used;
        };
        // Only the first row, with nothing planted, is to be used; another user's folder, a
        // group-writable one or a link are all refused.
        const Row rows[] = {
            {"none there: made 0700", [] { return true; }, false, true},
            {"another user's, writable by all, holding a store",
             [&] {
                 if (!folder(0777, kOtherUser)) return false;
                 std::filesystem::create_directories(std::filesystem::path(store).parent_path());
                 std::ofstream(store) << kLevel << "=7\n";
                 return true;
             },
             true, false},
            {"another user's, writable by that user alone",
             [&] { return folder(0755, kOtherUser); }, true, false},
            {"this user's, writable by its group", [&] { return folder(0770, geteuid()); }, false,
             false},
            {"a link to a folder of this user's",
             [&] {
                 return mkdir(own.c_str(), 0700) == 0 && symlink(own.c_str(), root.c_str()) == 0;
             },
             false, false},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            // Rows that need chown are skipped without root and reported as a skip at the end
            // instead of passing unnoticed.
            if (row.otherUser && !mayChown) {
                skipped = true;
                continue;
            }
            std::filesystem::remove_all(root);
            std::filesystem::remove_all(own);
            ASSERT_TRUE(row.plant());
            // The planted store, or "" when none, compared with the file after a refused row to
            // show it was not touched.
            std::ifstream in(store);
            const std::string planted((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
            platform::ScopedLogCapture logs(ANDROID_LOG_ERROR);
            // Nothing is stored in a root outside the stand-in (the real temporary folder).
            const std::string found = platform::deviceRoot();
            // The root found is either refused ("") or exactly the expected one, never some other
            // folder.
            ASSERT_TRUE(found.empty() || found == root) << found;
            platform::resetPropertiesForTest(/*keepPersisted=*/true);
            if (row.used) {
                EXPECT_EQ(found, root);
                EXPECT_EQ(property_set(kLevel, "3"), 0);
                EXPECT_EQ(property_get_int32(kLevel, -1), 3);
                // lstat, not stat, so a link at the root path would be seen as a link: the root
                // made must be a real folder of this user's with mode 0700.
                struct stat st {};
                ASSERT_EQ(lstat(root.c_str(), &st), 0);
                EXPECT_TRUE(S_ISDIR(st.st_mode));
                EXPECT_EQ(st.st_mode & 07777, 0700u);
                EXPECT_EQ(st.st_uid, geteuid());
            } else {
                EXPECT_EQ(platform::devicePath("/data/x"), "");
                // The planted value 7 must not be read: the default -1 comes back, a set fails
                // with -1, and the error log names the refused root.
                EXPECT_EQ(property_get_int32(kLevel, -1), -1) << "a planted store was read";
                EXPECT_EQ(property_set(kLevel, "3"), -1);
                EXPECT_TRUE(logs.contains("device_root", "device root " + root + " refused"));
                std::ifstream after(store);
                EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)),
                                      std::istreambuf_iterator<char>()),
                          planted);
            }
        }
    }
    // Resets the property state again once the environment is put back, so later tests do not keep
    // this test's root.
    platform::resetPropertiesForTest(/*keepPersisted=*/true);
    std::filesystem::remove_all(tmp);
    if (skipped) {
        GTEST_SKIP() << "the rows with a folder of another user need root (CAP_CHOWN)";
    }
}

TEST_F(DeviceRootTest, EnsureParentDirectoryCreatesTheChain) {
    // The path maps under the runner's root; ensureParentDirectory makes every missing folder of
    // the chain and succeeds again when they all exist.
    const std::string path = platform::devicePath("/data/vendor/deep/er/file.bin");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(platform::ensureParentDirectory(path));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(path).parent_path()));
    EXPECT_TRUE(platform::ensureParentDirectory(path)) << "existing folders are fine";
}

}  // namespace
