#include <android-base/properties.h>
#include <cutils/properties.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <platform/DeviceRoot.h>
#include <platform/LogCapture.h>
#include <platform/PropertyStore.h>
#include <platform/testing/Bounded.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "PropertyFile.h"

extern char** environ;

namespace {

using android::base::GetBoolProperty;
using android::base::GetIntProperty;
using android::base::GetProperty;
using android::base::GetUintProperty;
using android::base::SetProperty;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The setter helper's command line and environment: another process on this test's device
// root, or on `root` when one is given. Kept as strings, with the pointers an exec takes.
struct SetterCommand {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<char*> argv;
    std::vector<char*> envp;

    SetterCommand(int rounds, const std::vector<std::string>& keys, const std::string& root = "") {
        args = {PROPERTY_SETTER_PATH, std::to_string(rounds)};
        args.insert(args.end(), keys.begin(), keys.end());
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (root.empty() || strncmp(*variable, "EFFECT_DEVICE_ROOT=", 19) != 0) {
                env.emplace_back(*variable);
            }
        }
        if (!root.empty()) env.push_back("EFFECT_DEVICE_ROOT=" + root);
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        for (std::string& variable : env) envp.push_back(variable.data());
        envp.push_back(nullptr);
    }
};

// Starts the setter helper; -1 on failure.
pid_t spawnSetter(int rounds, const std::vector<std::string>& keys, const std::string& root = "") {
    SetterCommand command(rounds, keys, root);
    pid_t pid = -1;
    return posix_spawn(&pid, PROPERTY_SETTER_PATH, nullptr, nullptr, command.argv.data(),
                       command.envp.data()) == 0
               ? pid
               : -1;
}

// Waits for a child at most `limit`; its exit status, or -1 (the child is killed) when it ran
// over or did not exit normally.
int waitBounded(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(60)) {
    int status = 0;
    if (!platform::test::reapWithin(pid, limit, &status)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `body` on a thread of its own and gives it `limit`: a body stuck in a system call fails
// the test and ends the binary instead of holding the whole run.
void runBounded(const std::function<void()>& body,
                std::chrono::seconds limit = std::chrono::seconds(30)) {
    platform::test::returnsWithin("a property call", body, limit);
}

// This process on another device root while it lives, with a store copy started afresh on each
// change of root.
class ScopedDeviceRoot {
  public:
    explicit ScopedDeviceRoot(const std::string& root) {
        platform::setDeviceRootForTest(root);
        platform::resetPropertiesForTest(/*keepPersisted=*/true);
    }
    ~ScopedDeviceRoot() {
        platform::setDeviceRootForTest("");
        platform::resetPropertiesForTest(/*keepPersisted=*/true);
    }
    ScopedDeviceRoot(const ScopedDeviceRoot&) = delete;
    ScopedDeviceRoot& operator=(const ScopedDeviceRoot&) = delete;
};

class PropertiesTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::resetPropertiesForTest(false); }
    void TearDown() override { platform::resetPropertiesForTest(false); }
};

TEST_F(PropertiesTest, SetRulesForKeysValuesAndReadOnly) {
    const std::string longest(PROPERTY_VALUE_MAX - 1, 'v');
    const std::string tooLong(PROPERTY_VALUE_MAX, 'v');
    struct Row {
        const char* key;
        std::string value;
        int expected;
    };
    const Row rows[] = {
        {"vendor.audio.x", "1", 0},
        {"persist.vendor.audio.level", longest, 0},
        {"persist.vendor.audio.level", tooLong, -1},
        {"vendor.audio.x", tooLong, -1},
        {"ro.vendor.build", tooLong, 0},   // read-only values may be longer
        {"ro.vendor.build", "again", -1},  // and are set once
        {"", "1", -1},
        {"bad key", "1", -1},
        {"bad=key", "1", -1},
        {"a..b", "1", -1},
        {".lead", "1", -1},
        {"trail.", "1", -1},
        {"vendor.ok-name_2:x@y", "1", 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(property_set(row.key, row.value.c_str()), row.expected)
            << row.key << " = " << row.value.size() << " bytes";
    }
    EXPECT_EQ(GetProperty("persist.vendor.audio.level", ""), longest);
    EXPECT_EQ(GetProperty("ro.vendor.build", ""), tooLong);
    EXPECT_FALSE(SetProperty("vendor.audio.x", tooLong));
    EXPECT_EQ(GetProperty("vendor.audio.x", ""), "1") << "a refused set leaves the old value";
    // No C caller could read a NUL byte back, and the store file could not keep it.
    for (const char* key : {"vendor.audio.x", "persist.vendor.audio.level", "ro.vendor.nul"}) {
        EXPECT_FALSE(SetProperty(key, std::string("a\0b", 3))) << key;
    }
    EXPECT_EQ(GetProperty("persist.vendor.audio.level", ""), longest);
}

TEST_F(PropertiesTest, PropertyGetCopiesBoundedValueOrDefault) {
    char value[PROPERTY_VALUE_MAX];
    EXPECT_EQ(property_get("vendor.unset", value, "fallback"), 8);
    EXPECT_STREQ(value, "fallback");
    EXPECT_EQ(property_get("vendor.unset", value, nullptr), 0);
    EXPECT_STREQ(value, "");

    ASSERT_EQ(property_set("vendor.set", "abc"), 0);
    EXPECT_EQ(property_get("vendor.set", value, "fallback"), 3);
    EXPECT_STREQ(value, "abc");

    // An empty value reads as unset, and setting it clears the key.
    ASSERT_EQ(property_set("vendor.set", ""), 0);
    EXPECT_EQ(property_get("vendor.set", value, "fallback"), 8);
    EXPECT_EQ(GetProperty("vendor.set", "dflt"), "dflt");

    // A long read-only value is cut to fit the caller's buffer.
    ASSERT_EQ(property_set("ro.vendor.long", std::string(200, 'x').c_str()), 0);
    EXPECT_EQ(property_get("ro.vendor.long", value, ""), PROPERTY_VALUE_MAX - 1);
    EXPECT_EQ(std::string(value), std::string(PROPERTY_VALUE_MAX - 1, 'x'));
    EXPECT_EQ(property_get(nullptr, value, "x"), -1);
}

TEST_F(PropertiesTest, NumbersAndBooleansParseWholeValuesOnly) {
    constexpr uint64_t kNoUint = 99;  // the default of the unsigned read
    struct Row {
        const char* value;
        int32_t int32;
        int64_t int64;
        int8_t boolean;  // -1: default kept
        uint64_t uint64;
    };
    const Row rows[] = {
        {"42", 42, 42, -1, 42},
        {"-7", -7, -7, -1, kNoUint},
        {"-1", -1, -1, -1, kNoUint},
        {"-0", 0, 0, -1, kNoUint},
        {"0x10", 16, 16, -1, 16},
        {"010", 8, 8, -1, 8},
        {"1", 1, 1, 1, 1},
        {"0", 0, 0, 0, 0},
        {"2147483648", -99, 2147483648LL, -1, 2147483648ULL},
        {"-2147483649", -99, -2147483649LL, -1, kNoUint},
        {"18446744073709551615", -99, -99, -1, UINT64_MAX},
        {"99999999999999999999", -99, -99, -1, kNoUint},
        {"12abc", -99, -99, -1, kNoUint},
        {" 5", -99, -99, -1, kNoUint},
        {"", -99, -99, -1, kNoUint},
        {"true", -99, -99, 1, kNoUint},
        {"yes", -99, -99, 1, kNoUint},
        {"on", -99, -99, 1, kNoUint},
        {"y", -99, -99, 1, kNoUint},
        {"false", -99, -99, 0, kNoUint},
        {"no", -99, -99, 0, kNoUint},
        {"off", -99, -99, 0, kNoUint},
        {"n", -99, -99, 0, kNoUint},
        {"TRUE", -99, -99, -1, kNoUint},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        ASSERT_EQ(property_set("vendor.number", row.value), 0);
        EXPECT_EQ(property_get_int32("vendor.number", -99), row.int32);
        EXPECT_EQ(property_get_int64("vendor.number", -99), row.int64);
        EXPECT_EQ(GetIntProperty<int32_t>("vendor.number", -99), row.int32);
        EXPECT_EQ(GetUintProperty<uint64_t>("vendor.number", kNoUint), row.uint64);
        EXPECT_EQ(property_get_bool("vendor.number", -1), row.boolean);
        if (row.boolean >= 0) {
            EXPECT_EQ(GetBoolProperty("vendor.number", row.boolean == 0), row.boolean == 1);
        } else {
            EXPECT_TRUE(GetBoolProperty("vendor.number", true));
            EXPECT_FALSE(GetBoolProperty("vendor.number", false));
        }
    }
    ASSERT_EQ(property_set("vendor.number", "50"), 0);
    EXPECT_EQ(GetIntProperty<int>("vendor.number", -1, 0, 49), -1) << "outside [min, max]";
    EXPECT_EQ(GetIntProperty<int>("vendor.number", -1, 0, 50), 50);
    EXPECT_EQ(GetUintProperty<uint8_t>("vendor.number", 1), 50u);
    ASSERT_EQ(property_set("vendor.number", "-1"), 0);
    EXPECT_EQ(GetUintProperty<uint32_t>("vendor.number", 7u), 7u) << "negative is not unsigned";
    ASSERT_EQ(property_set("vendor.number", "300"), 0);
    EXPECT_EQ(GetUintProperty<uint8_t>("vendor.number", 1), 1u);
}

TEST_F(PropertiesTest, PersistedKeysSurviveARestartOthersDoNot) {
    const std::string tricky = "a=b\\c\nsecond line";
    ASSERT_TRUE(SetProperty("persist.vendor.audio.mode", "3"));
    ASSERT_TRUE(SetProperty("persist.vendor.audio.text", tricky));
    ASSERT_TRUE(SetProperty("persist.vendor.audio.gone", "x"));
    ASSERT_TRUE(SetProperty("persist.vendor.audio.gone", ""));  // cleared: not persisted
    ASSERT_TRUE(SetProperty("vendor.audio.volatile", "1"));
    ASSERT_TRUE(SetProperty("ro.vendor.audio.once", "1"));

    const std::string file = platform::persistentPropertyFile();
    EXPECT_EQ(file, platform::deviceRoot() + "/data/property/persistent_properties");
    EXPECT_EQ(readFile(file),
              "persist.vendor.audio.mode=3\n"
              "persist.vendor.audio.text=a=b\\\\c\\nsecond line\n");

    platform::resetPropertiesForTest(/*keepPersisted=*/true);
    EXPECT_EQ(GetProperty("persist.vendor.audio.mode", ""), "3");
    EXPECT_EQ(GetProperty("persist.vendor.audio.text", ""), tricky);
    EXPECT_EQ(GetProperty("persist.vendor.audio.gone", "unset"), "unset");
    EXPECT_EQ(GetProperty("vendor.audio.volatile", "unset"), "unset");
    EXPECT_TRUE(SetProperty("ro.vendor.audio.once", "2")) << "read-only keys start over";

    platform::resetPropertiesForTest(/*keepPersisted=*/false);
    EXPECT_EQ(GetProperty("persist.vendor.audio.mode", "unset"), "unset");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(PropertiesTest, StoreFileLinesThatCannotBeTrustedAreSkippedWhole) {
    const std::string file = platform::persistentPropertyFile();
    ASSERT_TRUE(platform::ensureParentDirectory(file));
    {
        std::ofstream out(file);
        out << "persist.vendor.good=1\n"
            << "# a comment\n"
            << "no equals sign\n"
            << "vendor.not.persist=1\n"
            << "persist.bad key=1\n"
            << "persist.vendor.too.long=" << std::string(PROPERTY_VALUE_MAX, 'x') << "\n"
            << "persist.vendor.empty=\n"
            << "persist.vendor.nul=a" << '\0' << "b\n"
            << "persist.vendor.last=tail";  // no final newline
    }
    platform::resetPropertiesForTest(true);
    EXPECT_EQ(GetProperty("persist.vendor.good", ""), "1");
    EXPECT_EQ(GetProperty("persist.vendor.last", ""), "tail");
    for (const char* key : {"vendor.not.persist", "persist.vendor.too.long", "persist.vendor.empty",
                            "persist.vendor.nul"}) {
        EXPECT_EQ(GetProperty(key, "unset"), "unset") << key;
    }
    // The next write keeps only what was read.
    ASSERT_TRUE(SetProperty("persist.vendor.next", "2"));
    EXPECT_EQ(readFile(file),
              "persist.vendor.good=1\npersist.vendor.last=tail\npersist.vendor.next=2\n");
}

TEST_F(PropertiesTest, StoreFileOverTheBoundIsRefusedAndNeverOverwritten) {
    using platform::properties::kMaxStoreBytes;
    const std::string file = platform::persistentPropertyFile();
    ASSERT_TRUE(platform::ensureParentDirectory(file));
    // Lines of 100 bytes, as many as fit within the bound.
    std::string full;
    for (int i = 0; full.size() + 100 <= kMaxStoreBytes; ++i) {
        char key[32];
        snprintf(key, sizeof(key), "persist.vendor.k%06d=", i);
        full += key + std::string(100 - 1 - strlen(key), 'v') + "\n";
    }
    struct Row {
        const char* name;
        off_t sparseSize;  // 0: `text` is written
        std::string text;
        bool readable;
    };
    const Row rows[] = {
        {"64 GiB sparse", 64LL << 30, "", false},
        {"one byte over", 0, full + std::string(kMaxStoreBytes - full.size() + 1, '#'), false},
        {"at the bound", 0, full + std::string(kMaxStoreBytes - full.size(), '#'), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(file);
        if (row.sparseSize > 0) {
            std::ofstream(file).close();
            ASSERT_EQ(truncate(file.c_str(), row.sparseSize), 0);
        } else {
            std::ofstream(file, std::ios::binary) << row.text;
        }
        const auto sizeBefore = std::filesystem::file_size(file);
        platform::ScopedLogCapture logs(ANDROID_LOG_ERROR);
        platform::resetPropertiesForTest(/*keepPersisted=*/true);
        EXPECT_EQ(GetProperty("persist.vendor.k000000", "dflt"),
                  row.readable ? full.substr(23, 76) : "dflt");
        EXPECT_EQ(logs.contains("properties", "refused"), !row.readable);
        // A store that could not be read is kept, and so is one that a set would grow past the
        // bound: the set fails instead.
        EXPECT_FALSE(SetProperty("persist.vendor.new", std::string(PROPERTY_VALUE_MAX - 1, 'n')));
        EXPECT_EQ(std::filesystem::file_size(file), sizeBefore);
        if (row.sparseSize == 0) {
            EXPECT_EQ(readFile(file), row.text);
        }
        EXPECT_EQ(property_set("vendor.not.persisted", "1"), 0);
    }
    std::filesystem::remove(file);
}

TEST_F(PropertiesTest, StoreFileUnreadableAfterAnotherProcessSetKeepsTheValuesLastRead) {
    using platform::properties::kMaxStoreBytes;
    const std::string file = platform::persistentPropertyFile();
    struct Row {
        const char* name;
        std::function<int()> spoil;
        const char* logged;
    };
    const Row rows[] = {
        {"over the bound", [&] { return truncate(file.c_str(), kMaxStoreBytes + 1); }, "refused"},
        {"a FIFO", [&] { return unlink(file.c_str()) == 0 ? mkfifo(file.c_str(), 0600) : -1; },
         "is not a regular file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(SetProperty("persist.vendor.level", "7"));
        ASSERT_EQ(property_get_int32("persist.vendor.level", -1), 7);
        // A change this process is told of, then a store it cannot read.
        const pid_t setter = spawnSetter(1, {"persist.vendor.level"});
        ASSERT_GT(setter, 0);
        ASSERT_EQ(waitBounded(setter), 0);
        ASSERT_EQ(row.spoil(), 0);
        runBounded([&] {
            platform::ScopedLogCapture logs(ANDROID_LOG_ERROR);
            EXPECT_EQ(property_get_int32("persist.vendor.level", -1), 7);
            EXPECT_TRUE(logs.contains("properties", row.logged)) << "the store was not read again";
        });
        unlink(file.c_str());
        platform::resetPropertiesForTest(/*keepPersisted=*/false);
    }
}

TEST_F(PropertiesTest, NameOfTheTempFileHeldByAnotherFileIsNeverWrittenThrough) {
    const std::string file = platform::persistentPropertyFile();
    ASSERT_TRUE(platform::ensureParentDirectory(file));
    const std::string temp = file + ".tmp." + std::to_string(getpid());
    const std::string victim = platform::deviceRoot() + "/victim";
    const std::function<int()> plants[] = {
        [&] { return link(victim.c_str(), temp.c_str()); },
        [&] { return symlink(victim.c_str(), temp.c_str()); },
    };
    for (const auto& plant : plants) {
        std::ofstream(victim) << "not a store";
        ASSERT_EQ(chmod(victim.c_str(), 0644), 0);
        ASSERT_EQ(plant(), 0);
        ASSERT_TRUE(SetProperty("persist.vendor.x", "1"));
        EXPECT_EQ(readFile(victim), "not a store");
        EXPECT_EQ(readFile(file), "persist.vendor.x=1\n");
        struct stat store {};
        struct stat other {};
        ASSERT_EQ(lstat(file.c_str(), &store), 0);
        ASSERT_EQ(stat(victim.c_str(), &other), 0);
        EXPECT_TRUE(S_ISREG(store.st_mode));
        EXPECT_NE(store.st_ino, other.st_ino);
        EXPECT_EQ(store.st_mode & 07777, 0600u);
        EXPECT_EQ(other.st_mode & 07777, 0644u);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp)));
        std::filesystem::remove(victim);
        platform::resetPropertiesForTest(/*keepPersisted=*/false);
    }
}

TEST_F(PropertiesTest, PersistFailureIsReportedAndNotKept) {
    ASSERT_TRUE(SetProperty("persist.vendor.kept", "1"));
    const std::string folder = platform::deviceRoot() + "/data/property";
    std::filesystem::remove_all(folder);
    // A plain file where the folder should be makes every write fail.
    ASSERT_TRUE(platform::ensureParentDirectory(folder));
    std::ofstream(folder) << "blocker";

    EXPECT_EQ(property_set("persist.vendor.kept", "2"), -1);
    EXPECT_EQ(property_set("persist.vendor.fresh", "1"), -1);
    EXPECT_EQ(GetProperty("persist.vendor.kept", ""), "1");
    EXPECT_EQ(GetProperty("persist.vendor.fresh", "unset"), "unset");
    EXPECT_EQ(property_set("vendor.not.persisted", "1"), 0);
    std::filesystem::remove(folder);
}

TEST_F(PropertiesTest, ConcurrentSettersAndReadersSeeWholeValues) {
    constexpr int kThreads = 6;
    // Every persisted write syncs the store file to disk; 60 rounds still run each value length
    // (1 to 60) once per thread while the others write.
    constexpr int kRounds = 60;
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &torn] {
            const std::string key = "persist.vendor.thread" + std::to_string(t);
            for (int i = 0; i < kRounds; ++i) {
                // Values are the round number repeated, so a mixed-up value is easy to tell.
                const std::string value(static_cast<size_t>(1 + i % 60),
                                        static_cast<char>('a' + i % 26));
                if (property_set(key.c_str(), value.c_str()) != 0) torn = true;
                const std::string other =
                    GetProperty("persist.vendor.thread" + std::to_string((t + 1) % kThreads), "");
                if (!other.empty() && other.find_first_not_of(other[0]) != std::string::npos) {
                    torn = true;
                }
                if (GetProperty(key, "") != value) torn = true;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(torn);

    // Every thread's last value reached the store file.
    platform::resetPropertiesForTest(true);
    const int last = kRounds - 1;
    const std::string expected(static_cast<size_t>(1 + last % 60),
                               static_cast<char>('a' + last % 26));
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(GetProperty("persist.vendor.thread" + std::to_string(t), ""), expected) << t;
    }
}

TEST_F(PropertiesTest, ProcessesOnOneRootKeepEachOthersChanges) {
    constexpr int kProcesses = 4;
    constexpr int kRounds = 25;
    // Read first, so this process holds a copy that the others then make stale.
    ASSERT_TRUE(SetProperty("persist.vendor.here", "start"));
    EXPECT_EQ(GetProperty("persist.vendor.p0", "unset"), "unset");

    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = spawnSetter(kRounds, {"persist.vendor.p" + std::to_string(p)});
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (int round = 0; round < kRounds; ++round) {
        EXPECT_TRUE(SetProperty("persist.vendor.here", std::to_string(round)));
    }
    for (pid_t pid : children) EXPECT_EQ(waitBounded(pid), 0) << "setter " << pid;

    const std::string last = std::to_string(kRounds - 1);
    // Seen at once by this running process, and again after a restart.
    for (bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "after a restart" : "while running");
        if (restarted) platform::resetPropertiesForTest(/*keepPersisted=*/true);
        EXPECT_EQ(GetProperty("persist.vendor.here", ""), last);
        for (int p = 0; p < kProcesses; ++p) {
            EXPECT_EQ(GetProperty("persist.vendor.p" + std::to_string(p), ""), last) << p;
        }
    }
}

TEST_F(PropertiesTest, ReadSeesAnotherProcessChangeAndSteadyReadDoesNotAllocate) {
    ASSERT_TRUE(SetProperty("persist.vendor.level", "old"));
    char value[PROPERTY_VALUE_MAX];
    ASSERT_EQ(property_get("persist.vendor.level", value, ""), 3);

    const long before = test::threadAllocationCount();
    for (int i = 0; i < 100; ++i) {
        property_get("persist.vendor.level", value, "");
        property_get_int32("persist.vendor.level", 0);
        property_get_bool("persist.vendor.level", 0);
    }
    EXPECT_EQ(test::threadAllocationCount(), before) << "reads of an unchanged store";

    const pid_t pid = spawnSetter(3, {"persist.vendor.level"});
    ASSERT_GT(pid, 0);
    ASSERT_EQ(waitBounded(pid), 0);
    EXPECT_EQ(property_get_int32("persist.vendor.level", -1), 2);
}

TEST_F(PropertiesTest, FilesBesideTheStoreCutOrRemovedKillNoReaderAndChangesStillArrive) {
    const std::string file = platform::persistentPropertyFile();
    const std::string lockFile = file + ".lock";
    const std::function<void()> changes[] = {
        [&] { ASSERT_EQ(truncate(lockFile.c_str(), 0), 0); },
        [&] {
            ASSERT_EQ(unlink(lockFile.c_str()), 0);
            std::ofstream(lockFile) << "not what a writer left";
        },
        // Whatever else a writer left in the folder is gone: a process that starts now must
        // still reach the processes that run.
        [&] {
            for (const auto& entry :
                 std::filesystem::directory_iterator(std::filesystem::path(file).parent_path())) {
                if (entry.path() != file) std::filesystem::remove(entry.path());
            }
        },
    };
    for (const auto& change : changes) {
        ASSERT_TRUE(SetProperty("persist.vendor.level", "7"));
        ASSERT_EQ(property_get_int32("persist.vendor.level", -1), 7);
        change();
        // A child holds all that this process holds, so a read that faults ends only the child.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(property_get_int32("persist.vendor.level", -1) == 7 ? 0 : 1);
        EXPECT_EQ(waitBounded(child), 0) << "the reader died or read a wrong value";

        const pid_t setter = spawnSetter(3, {"persist.vendor.level"});
        ASSERT_GT(setter, 0);
        ASSERT_EQ(waitBounded(setter), 0);
        EXPECT_EQ(property_get_int32("persist.vendor.level", -1), 2);
    }
}

TEST_F(PropertiesTest, WriterLockHeldForEverKeepsNoReaderWaiting) {
    ASSERT_TRUE(SetProperty("persist.vendor.level", "7"));
    const std::string lockFile = platform::persistentPropertyFile() + ".lock";
    // Another open of the lock file conflicts with this process's own, as another process's
    // would.
    const int holder = open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    platform::resetPropertiesForTest(/*keepPersisted=*/true);
    runBounded([] {
        platform::ScopedLogCapture logs(ANDROID_LOG_WARN);
        // A first read needs no lock: it neither waits for the holder nor gives up on it.
        EXPECT_EQ(property_get_int32("persist.vendor.level", -1), 7);
        EXPECT_FALSE(logs.contains("properties", "lock"));
    });
    close(holder);
    const pid_t setter = spawnSetter(3, {"persist.vendor.level"});
    ASSERT_GT(setter, 0);
    ASSERT_EQ(waitBounded(setter), 0);
    EXPECT_EQ(property_get_int32("persist.vendor.level", -1), 2);
}

// Makes every later call of `syscallNumber` in this process fail with `error`.
bool failSystemCall(long syscallNumber, int error) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(syscallNumber), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<uint32_t>(error)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Another process in two steps: a forked child runs `before`, says it is done and waits until
// this process lets it go on, then runs `after`. Each step returns the child's exit status, and
// the child stops at the first step that does not return 0.
class SteppedChild {
  public:
    SteppedChild(const std::function<int()>& before, const std::function<int()>& after) {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, mChannel) != 0) return;
        mPid = fork();
        if (mPid == 0) {
            close(mChannel[0]);
            const int status = before();
            if (status != 0) _exit(status);
            char go = 0;
            if (send(mChannel[1], "s", 1, MSG_NOSIGNAL) != 1 || recv(mChannel[1], &go, 1, 0) != 1) {
                _exit(kNoGo);
            }
            _exit(after());
        }
        close(mChannel[1]);
    }
    ~SteppedChild() { finish(); }

    // Whether the child finished its first step, within 30 s.
    bool ready() {
        pollfd readable{mChannel[0], POLLIN, 0};
        char done = 0;
        mReady = mPid > 0 && poll(&readable, 1, 30000) == 1 && recv(mChannel[0], &done, 1, 0) == 1;
        return mReady;
    }
    // Lets a child that was ready go on (one that was not stops with kNoGo) and returns its exit
    // status (-1: it did not start, or ran over).
    int finish() {
        if (mReady) send(mChannel[0], "g", 1, MSG_NOSIGNAL);
        mReady = false;
        if (mChannel[0] >= 0) close(mChannel[0]);
        mChannel[0] = -1;
        if (mPid <= 0) return -1;
        const int status = waitBounded(mPid);
        mPid = -1;
        return status;
    }

    static constexpr int kNoGo = 99;  // the child was not let go on

  private:
    int mChannel[2] = {-1, -1};
    pid_t mPid = -1;
    bool mReady = false;
};

TEST_F(PropertiesTest, ProcessWithoutSharedMemoryReadsTheStoreAndSetsOnlyWhereOthersHear) {
    struct Row {
        const char* name;
        long failing;      // the system call that fails in the child
        bool othersShare;  // this process holds a segment that the child should count up
        bool setTaken;
    };
    const Row rows[] = {
        {"no segment can be made", SYS_shmget, false, true},
        {"no segment can be attached", SYS_shmat, true, false},
        {"no segment can be listed", SYS_shmctl, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(SetProperty("persist.vendor.level", "7"));
        if (!row.othersShare) platform::resetPropertiesForTest(/*keepPersisted=*/true);
        // The child sets, says so, then reads what this process sets meanwhile.
        SteppedChild child(
            [&] {
                platform::resetPropertiesForTest(/*keepPersisted=*/true);
                if (!failSystemCall(row.failing, ENOSPC)) return 10;
                if (property_get_int32("persist.vendor.level", -1) != 7) return 11;
                if ((property_set("persist.vendor.level", "8") == 0) != row.setTaken) return 12;
                return 0;
            },
            [] { return property_get_int32("persist.vendor.level", -1) == 9 ? 0 : 14; });
        if (child.ready()) {
            EXPECT_EQ(property_get_int32("persist.vendor.level", -1), row.setTaken ? 8 : 7);
            EXPECT_TRUE(SetProperty("persist.vendor.level", "9"));
        }
        EXPECT_EQ(child.finish(), 0);
    }
}

TEST_F(PropertiesTest, NonRegularStoreFileIsReportedNeverWaitedOn) {
    const std::string file = platform::persistentPropertyFile();
    ASSERT_TRUE(platform::ensureParentDirectory(file));
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    runBounded([&] {
        platform::ScopedLogCapture logs(ANDROID_LOG_ERROR);
        platform::resetPropertiesForTest(/*keepPersisted=*/true);
        EXPECT_EQ(GetProperty("persist.vendor.x", "unset"), "unset");
        EXPECT_TRUE(logs.contains("properties", "is not a regular file"));
        EXPECT_EQ(property_set("persist.vendor.x", "1"), -1);
        EXPECT_EQ(property_set("vendor.not.persisted", "1"), 0);
    });
    struct stat st {};
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "what is not ours is left alone";
    unlink(file.c_str());

    // A FIFO in place of the lock file is refused the same way.
    const std::string lockFile = file + ".lock";
    unlink(lockFile.c_str());
    ASSERT_EQ(mkfifo(lockFile.c_str(), 0600), 0);
    runBounded([&] { EXPECT_EQ(property_set("persist.vendor.x", "1"), -1); });
    unlink(lockFile.c_str());
    // A new lock file serves again, and this process follows it.
    EXPECT_EQ(property_set("persist.vendor.x", "1"), 0);
    const pid_t pid = spawnSetter(1, {"persist.vendor.x"});
    ASSERT_GT(pid, 0);
    ASSERT_EQ(waitBounded(pid), 0);
    EXPECT_EQ(GetProperty("persist.vendor.x", ""), "0");
}

TEST_F(PropertiesTest, TempFilesOfDeadWritersAreRemoved) {
    const std::string file = platform::persistentPropertyFile();
    ASSERT_TRUE(platform::ensureParentDirectory(file));
    // A writer that has ended: a child that ran and was reaped.
    const pid_t dead = spawnSetter(0, {"persist.vendor.none"});
    ASSERT_GT(dead, 0);
    ASSERT_EQ(waitBounded(dead), 0);
    const std::string deadTemp = file + ".tmp." + std::to_string(dead);
    const std::string liveTemp = file + ".tmp." + std::to_string(getppid());
    const std::string notATemp = file + ".tmp.12ab";
    for (const std::string& path : {deadTemp, liveTemp, notATemp}) {
        std::ofstream(path) << "persist.vendor.half=";
    }
    ASSERT_TRUE(SetProperty("persist.vendor.after", "1"));
    EXPECT_FALSE(std::filesystem::exists(deadTemp));
    EXPECT_TRUE(std::filesystem::exists(liveTemp)) << "its writer may still be at work";
    EXPECT_TRUE(std::filesystem::exists(notATemp));
    std::filesystem::remove(liveTemp);
    std::filesystem::remove(notATemp);
}

// A case that needs a user other than the test's runs in a forked child which, as root, becomes
// this user, with a scratch device root that it owns.
constexpr uid_t kUnprivileged = 65534;
constexpr int kFolderOutOfReach = 15;
constexpr int kCannotDropRoot = 16;

// In the forked child, run as root: gives `folder` to the unprivileged user and becomes that
// user, or ends the child with one of the statuses above.
void becomeUnprivilegedOwnerOf(const std::string& folder) {
    if (chown(folder.c_str(), kUnprivileged, kUnprivileged) != 0 || setgroups(0, nullptr) != 0 ||
        setresgid(kUnprivileged, kUnprivileged, kUnprivileged) != 0 ||
        setresuid(kUnprivileged, kUnprivileged, kUnprivileged) != 0) {
        _exit(kCannotDropRoot);
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) _exit(kFolderOutOfReach);
}

// A folder of its own in the shared temporary folder, where an unprivileged user can reach it
// (the test's device root may be out of that user's reach). Removed with all it holds however the
// test ends; a forked child leaves it with _exit.
class ScopedTempFolder {
  public:
    explicit ScopedTempFolder(const std::string& prefix)
        : mPath((std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string()) {
        if (mkdtemp(mPath.data()) == nullptr) mPath.clear();
    }
    ~ScopedTempFolder() {
        std::error_code ignored;
        if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
    }
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

    // "" when it could not be made.
    const std::string& path() const { return mPath; }

  private:
    std::string mPath;
};

// Why a case cannot be run, after its child ended with `status`; "" when it could.
std::string whyNoUnprivilegedUser(int status, const std::string& folder) {
    if (status == kFolderOutOfReach) {
        return "the temporary folder " + folder + " is out of an unprivileged user's reach";
    }
    if (status == kCannotDropRoot) {
        return "this test may not become an unprivileged user (it needs CAP_SETUID, CAP_SETGID "
               "and CAP_CHOWN when run as root)";
    }
    return "";
}

TEST_F(PropertiesTest, SegmentOfAnotherProgramThatCannotBeAttachedStopsNoSet) {
    // Root may attach any segment, so a user without that right meets the fault: as root, the
    // child turns into an unprivileged user, with a device root of its own that it may write.
    const bool root = geteuid() == 0;
    const ScopedTempFolder scratch("property-user");
    const std::string& folder = scratch.path();
    ASSERT_FALSE(folder.empty());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (root) becomeUnprivilegedOwnerOf(folder);
        // Another program's segment of the store's size that this user may only read. Kept
        // attached and marked for removal, so that it goes with the child.
        const int id =
            shmget(IPC_PRIVATE, sizeof(platform::properties::GenerationSegment), IPC_CREAT | 0400);
        if (id < 0) _exit(11);
        void* const planted = shmat(id, nullptr, SHM_RDONLY);
        shmctl(id, IPC_RMID, nullptr);
        if (planted == reinterpret_cast<void*>(-1)) _exit(12);
        if (access(folder.c_str(), W_OK | X_OK) != 0) _exit(kFolderOutOfReach);
        platform::setDeviceRootForTest(folder);
        platform::resetPropertiesForTest(/*keepPersisted=*/true);
        if (property_set("persist.vendor.level", "3") != 0) _exit(13);
        _exit(property_get_int32("persist.vendor.level", -1) == 3 ? 0 : 14);
    }
    const int status = waitBounded(child);
    if (const std::string why = whyNoUnprivilegedUser(status, folder); !why.empty()) {
        GTEST_SKIP() << why;
    }
    EXPECT_EQ(status, 0) << "11, 12: the child could not set up; 13: the set was refused; 14: it "
                            "was not read back";
}

TEST_F(PropertiesTest, SetKeepsTheStoreFilesOwnerAndMode) {
    const std::string file = platform::persistentPropertyFile();
    ASSERT_TRUE(SetProperty("persist.vendor.level", "1"));
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(SetProperty("persist.vendor.level", "2"));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A set by root in another user's store leaves it that user's to set.
    if (geteuid() != 0) GTEST_SKIP() << "the owner of a store is kept only by root's sets";
    const ScopedTempFolder userFolder("property-owner");
    const std::string& folder = userFolder.path();
    ASSERT_FALSE(folder.empty());
    const auto setAsTheUser = [&](const char* value) {
        const pid_t child = fork();
        if (child == 0) {
            becomeUnprivilegedOwnerOf(folder);
            platform::setDeviceRootForTest(folder);
            platform::resetPropertiesForTest(/*keepPersisted=*/true);
            if (property_set("persist.vendor.level", value) != 0) _exit(13);
            _exit(GetProperty("persist.vendor.level", "") == value ? 0 : 14);
        }
        return child > 0 ? waitBounded(child) : -1;
    };
    int status = setAsTheUser("3");
    if (status == 0) {
        ScopedDeviceRoot scratch(folder);
        EXPECT_TRUE(SetProperty("persist.vendor.level", "4"));
        ASSERT_EQ(stat(platform::persistentPropertyFile().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kUnprivileged);
        EXPECT_EQ(st.st_gid, kUnprivileged);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        status = setAsTheUser("5");
    }
    // A store that root took in the user's folder is the user's again at the user's next set:
    // the owner cannot be given back, and the group that could not be kept gets what others get.
    if (status == 0) {
        const std::string store = folder + "/data/property/persistent_properties";
        ASSERT_EQ(chown(store.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(store.c_str(), 0664), 0);
        status = setAsTheUser("6");
        ASSERT_EQ(stat(store.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kUnprivileged);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
    if (const std::string why = whyNoUnprivilegedUser(status, folder); !why.empty()) {
        GTEST_SKIP() << why;
    }
    EXPECT_EQ(status, 0) << "13: the user's set was refused; 14: it was not read back";
}

TEST_F(PropertiesTest, SetReachesAProcessOnAnotherCounterOfTheStore) {
    using platform::properties::GenerationSegment;
    ASSERT_TRUE(SetProperty("persist.vendor.level", "7"));
    // No counter of this store is left: the one made next is the only one this process finds.
    platform::resetPropertiesForTest(/*keepPersisted=*/true);
    struct stat folder {};
    ASSERT_EQ(stat(std::filesystem::path(platform::persistentPropertyFile()).parent_path().c_str(),
                   &folder),
              0);
    const int id = shmget(IPC_PRIVATE, sizeof(GenerationSegment), IPC_CREAT | 0600);
    ASSERT_GE(id, 0);
    auto* const counter = static_cast<GenerationSegment*>(shmat(id, nullptr, 0));
    shmctl(id, IPC_RMID, nullptr);
    ASSERT_NE(counter, reinterpret_cast<void*>(-1));
    counter->device = folder.st_dev;
    counter->inode = folder.st_ino;
    counter->pathHash = 0;
    counter->generation = 0;
    std::atomic_ref<uint64_t> magic(counter->magic);
    magic.store(platform::properties::kSegmentMagic, std::memory_order_release);
    ASSERT_EQ(property_get_int32("persist.vendor.level", -1), 7);

    // Hidden while a second process joins, as a counter still being made is: that process then
    // makes a counter of its own, and sets through it once this one is whole again.
    magic.store(0, std::memory_order_release);
    SteppedChild child(
        [] {
            platform::resetPropertiesForTest(/*keepPersisted=*/true);
            return property_get_int32("persist.vendor.level", -1) == 7 ? 0 : 10;
        },
        [] { return property_set("persist.vendor.level", "8") == 0 ? 0 : 12; });
    EXPECT_TRUE(child.ready()) << "the second process did not say it had joined";
    magic.store(platform::properties::kSegmentMagic, std::memory_order_release);
    EXPECT_EQ(child.finish(), 0) << "10: its first read; 12: the set was refused";
    EXPECT_EQ(property_get_int32("persist.vendor.level", -1), 8)
        << "a set through another counter of the store did not reach this process";
    shmdt(counter);
}

// A set made through another path to the store folder reaches this process, which reads through
// its own path: `start` runs the setter on that other path (one round: "0").
void expectSetThroughAnotherPathIsSeen(const std::function<pid_t()>& start) {
    ASSERT_TRUE(SetProperty("persist.vendor.level", "7"));
    ASSERT_EQ(property_get_int32("persist.vendor.level", -1), 7);
    const pid_t setter = start();
    ASSERT_GT(setter, 0);
    ASSERT_EQ(waitBounded(setter), 0) << "the setter on the other path failed";
    EXPECT_EQ(property_get_int32("persist.vendor.level", -1), 0)
        << "a running process missed a set made through another path";
}

TEST_F(PropertiesTest, SetThroughALinkedStoreFolderReachesRunningProcesses) {
    // Another device root whose data folder is this root's.
    const std::string other = platform::deviceRoot() + "/linked";
    ASSERT_TRUE(platform::ensureParentDirectory(other + "/data"));
    ASSERT_TRUE(platform::ensureParentDirectory(platform::persistentPropertyFile()));
    ASSERT_EQ(symlink((platform::deviceRoot() + "/data").c_str(), (other + "/data").c_str()), 0);
    expectSetThroughAnotherPathIsSeen(
        [&] { return spawnSetter(1, {"persist.vendor.level"}, other); });
    std::filesystem::remove_all(other);
}

TEST_F(PropertiesTest, SetIntoAStoreFolderMadeAgainReachesRunningProcesses) {
    ASSERT_TRUE(SetProperty("persist.vendor.level", "7"));
    ASSERT_EQ(property_get_int32("persist.vendor.level", -1), 7);
    // The old folder is kept until the setter has made a new one, which so has an inode of its
    // own.
    const std::string folder =
        std::filesystem::path(platform::persistentPropertyFile()).parent_path();
    std::filesystem::rename(folder, folder + ".old");
    const pid_t setter = spawnSetter(1, {"persist.vendor.level"});
    ASSERT_GT(setter, 0);
    EXPECT_EQ(waitBounded(setter), 0);
    std::filesystem::remove_all(folder + ".old");
    EXPECT_EQ(property_get_int32("persist.vendor.level", -1), 0)
        << "a running process missed a set into the store folder made again";
}

TEST_F(PropertiesTest, ProcessJoinedThroughALinkKeepsHearingSetsAfterTheStoreFolderIsMadeAgain) {
    const std::string root = platform::deviceRoot();
    const std::string folder =
        std::filesystem::path(platform::persistentPropertyFile()).parent_path();
    // Another device root whose data folder is this root's: this process reaches the store only
    // through the link.
    const std::string linked = root + "/linked";
    ASSERT_TRUE(platform::ensureParentDirectory(linked + "/data"));
    ASSERT_TRUE(platform::ensureParentDirectory(folder + "/x"));
    ASSERT_EQ(symlink((root + "/data").c_str(), (linked + "/data").c_str()), 0);
    struct Row {
        const char* name;
        // What this process does once the folder is made again, before the second set.
        std::function<void()> meanwhile;
    };
    const Row rows[] = {
        {"it reads", [] { EXPECT_EQ(property_get_int32("persist.vendor.level", -1), 1); }},
        // The change that tells of the new folder is taken by this process's own set.
        {"it sets", [] { EXPECT_TRUE(SetProperty("persist.vendor.level", "8")); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedDeviceRoot throughTheLink(linked);
        ASSERT_TRUE(SetProperty("persist.vendor.level", "7"));
        ASSERT_EQ(property_get_int32("persist.vendor.level", -1), 7);
        // The old folder is kept until the other process has made a new one, which so has an
        // inode of its own. That process sets through the store's own path, twice.
        std::filesystem::rename(folder, folder + ".old");
        const auto setOnTheRoot = [&](const char* value) {
            return property_set("persist.vendor.level", value) == 0 ? 0 : 10;
        };
        SteppedChild child(
            [&] {
                platform::setDeviceRootForTest(root);
                platform::resetPropertiesForTest(/*keepPersisted=*/true);
                return setOnTheRoot("1");
            },
            [&] { return setOnTheRoot("2"); });
        ASSERT_TRUE(child.ready()) << "the other process did not make its first set";
        std::filesystem::remove_all(folder + ".old");
        row.meanwhile();
        EXPECT_EQ(child.finish(), 0) << "10: a set of the other process was refused";
        EXPECT_EQ(property_get_int32("persist.vendor.level", -1), 2)
            << "this process missed a set into the store folder made again";
    }
    std::filesystem::remove_all(linked);
}

// In a mount namespace of this process's own, so that the mount goes with it and no other
// process sees it. System calls only: run in a forked child.
bool bindMountPrivately(const std::string& source, const std::string& target) {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

TEST_F(PropertiesTest, SetThroughABindMountOfTheRootReachesRunningProcesses) {
    const std::string root = platform::deviceRoot();
    const std::string bound = root + "/bound";
    ASSERT_TRUE(platform::ensureParentDirectory(bound + "/x"));
    const pid_t probe = fork();
    ASSERT_GE(probe, 0);
    if (probe == 0) _exit(bindMountPrivately(root, bound) ? 0 : 1);
    if (waitBounded(probe) != 0) {
        rmdir(bound.c_str());
        GTEST_SKIP() << "this test may not mount (it needs root or CAP_SYS_ADMIN)";
    }
    SetterCommand command(1, {"persist.vendor.level"}, bound);
    expectSetThroughAnotherPathIsSeen([&] {
        const pid_t child = fork();
        if (child != 0) return child;
        if (!bindMountPrivately(root, bound)) _exit(10);
        execve(PROPERTY_SETTER_PATH, command.argv.data(), command.envp.data());
        _exit(11);
    });
    rmdir(bound.c_str());
}

}  // namespace
