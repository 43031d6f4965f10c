// The host as a person runs it: exit statuses and messages for missing files and libraries
// without entry points, the listing of small stand-in plug-ins, and the jobs' exit statuses
// over the built plug-ins (cases whose plug-in is not built are skipped).

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DescriptorText.h"

namespace {

using effect_host::parseUuid;
using effect_host::uuidToString;

const std::string kPluginDir = TEST_PLUGIN_DIR;
const std::string kFakeUuid = "11111111-2222-3333-4444-555566667777";

struct RunResult {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string scratchDir() {
    static const std::string dir = [] {
        std::string pattern = testing::TempDir() + "effect-host-XXXXXX";
        return std::string(mkdtemp(pattern.data()));
    }();
    return dir;
}

// Runs effect-host with `args`, its output and errors caught in files.
RunResult runHost(const std::vector<std::string>& args) {
    const std::string outPath = scratchDir() + "/out";
    const std::string errPath = scratchDir() + "/err";
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(EFFECT_HOST_PATH));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(EFFECT_HOST_PATH, argv.data());
        _exit(127);
    }
    RunResult result;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    }
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

struct HostCase {
    const char* name;
    std::vector<std::string> args;
    int exitStatus;
    std::vector<std::string> inOut;  // each must appear on stdout
    std::vector<std::string> inErr;  // each must appear on stderr
    std::string plugin = {};         // a plug-in of the build the case needs
    std::vector<std::string> notInOut = {};
};

const std::string kBuiltPluginDir =
    std::filesystem::path(EFFECT_HOST_PATH).parent_path().string() + "/../lib";
const std::string kThreeChannelWav = scratchDir() + "/three-channels.wav";
const std::string kForeignLibrary = scratchDir() + "/libforeign.so";
#if defined(__aarch64__)
constexpr uint16_t kForeignMachine = EM_X86_64;
const std::string kForeignMessage = "built for x86-64, this host is AArch64";
#else
constexpr uint16_t kForeignMachine = EM_AARCH64;
const std::string kForeignMessage = "built for AArch64, this host is x86-64";
#endif

void put(std::string& bytes, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i));
}

// A 16-bit PCM WAV file of silence.
void writeWav(const std::string& path, int channels, int frames) {
    const uint32_t dataBytes = static_cast<uint32_t>(channels * frames * 2);
    std::string bytes = "RIFF";
    put(bytes, 36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    put(bytes, 16, 4);
    put(bytes, 1, 2);  // PCM
    put(bytes, channels, 2);
    put(bytes, 48000, 4);
    put(bytes, 48000 * channels * 2, 4);
    put(bytes, channels * 2, 2);
    put(bytes, 16, 2);
    bytes += "data";
    put(bytes, dataBytes, 4);
    bytes.append(dataBytes, '\0');
    std::ofstream(path, std::ios::binary) << bytes;
}

// The files the cases read, made once.
void prepareFixtures() {
    static const bool prepared = [] {
        writeWav(kThreeChannelWav, 3, 1920);
        // The fake plug-in with the machine of its ELF header changed.
        std::string library = readFile(kPluginDir + "/libeffect_host_fake.so");
        if (library.size() > EI_NIDENT + 4) {
            memcpy(library.data() + EI_NIDENT + 2, &kForeignMachine, sizeof(kForeignMachine));
        }
        std::ofstream(kForeignLibrary, std::ios::binary) << library;
        return true;
    }();
    (void)prepared;
}

void PrintTo(const HostCase& c, std::ostream* os) {
    *os << c.name;
}

class EffectHostTest : public testing::TestWithParam<HostCase> {};

TEST_P(EffectHostTest, ExitStatusAndMessages) {
    const HostCase& c = GetParam();
    struct stat st {};
    if (!c.plugin.empty() && stat((kBuiltPluginDir + "/" + c.plugin).c_str(), &st) != 0) {
        GTEST_SKIP() << c.plugin << " is not built";
    }
    prepareFixtures();
    const RunResult result = runHost(c.args);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << result.out << result.err;
    for (const std::string& text : c.inOut) {
        EXPECT_NE(result.out.find(text), std::string::npos) << "missing \"" << text << "\" in\n"
                                                            << result.out;
    }
    for (const std::string& text : c.inErr) {
        EXPECT_NE(result.err.find(text), std::string::npos) << "missing \"" << text << "\" in\n"
                                                            << result.err;
    }
    for (const std::string& text : c.notInOut) {
        EXPECT_EQ(result.out.find(text), std::string::npos) << "\"" << text << "\" in\n"
                                                            << result.out;
    }
}

const std::string kFake = kPluginDir + "/libeffect_host_fake.so";

INSTANTIATE_TEST_SUITE_P(
    Cases, EffectHostTest,
    testing::Values(
        HostCase{"MissingFile",
                 {"list", kPluginDir + "/libnot_there.so"},
                 1,
                 {},
                 {"libnot_there.so: No such file or directory"}},
        HostCase{"NoEntryPoints",
                 {"list", kPluginDir + "/libeffect_host_nothing.so"},
                 1,
                 {},
                 {"exports no effect entry points"}},
        HostCase{"PartOfTheEntryPoints",
                 {"list", kPluginDir + "/libeffect_host_partial.so"},
                 1,
                 {},
                 {"lacks the entry points createEffect, destroyEffect"}},
        HostCase{"AFolder", {"list", kPluginDir}, 1, {}, {"not a file"}},
        HostCase{"NotALibrary",
                 {"list", kPluginDir + "/../CTestTestfile.cmake"},
                 1,
                 {},
                 {"cannot load", "CTestTestfile.cmake"}},
        HostCase{"ListsTheFakePlugin",
                 {"list", kFake, kFakeUuid},
                 0,
                 {"libeffect_host_fake.so", "effect \"FakeEcho\" by \"Effect Host Tests\"",
                  "uuid:        " + kFakeUuid, "type:        fedcba98-2222-3333-4444-555566667777",
                  "type PRE_PROC, insert FIRST", "indications: device bypass"},
                 {}},
        HostCase{"NoKnownUuid", {"list", kFake}, 1, {}, {"no implementation UUID is known"}},
        HostCase{"UuidThePluginRefuses",
                 {"list", kFake, "00000000-2222-3333-4444-555566667777"},
                 1,
                 {},
                 {"refused with -3 (EX_ILLEGAL_ARGUMENT)"}},
        HostCase{"NotAUuid", {"list", kFake, "fake-uuid"}, 1, {}, {"\"fake-uuid\" is not a UUID"}},
        HostCase{"ListWithoutPath", {"list"}, 2, {}, {"list needs the path"}},
        HostCase{"NoArguments", {}, 2, {}, {"usage:"}},
        HostCase{"Help", {"help"}, 0, {"effect-host demo"}, {}},
        HostCase{"UnknownCommand", {"frobnicate"}, 2, {}, {"unknown command \"frobnicate\""}},
        HostCase{"DemoOverAFolderWithoutKnownPlugins",
                 {"demo", kPluginDir},
                 0,
                 {"no plug-in that a job knows is in"},
                 {}},
        HostCase{"DemoOverAMissingFolder",
                 {"demo", kPluginDir + "/nowhere"},
                 1,
                 {},
                 {"is not a folder"}},
        HostCase{"LibraryForAnotherMachine",
                 {"list", kForeignLibrary},
                 1,
                 {},
                 {"cannot load " + kForeignLibrary + ": " + kForeignMessage, "(the loader says: "}},
        // The capture jobs: an input shape the effect refuses, a refused parameter, an output
        // that cannot be written (found before the effect runs), command lines they cannot use.
        HostCase{"WindNoiseRefusesTheInputShape",
                 {"windns", "--in", kThreeChannelWav, "--out", scratchDir() + "/three.wav"},
                 1,
                 {"2 blocks of 960 frames, 2 reported a failure, 0 frames out"},
                 {"windns: the effect refused every block of the 3-channel 48000 Hz input, no "
                  "output written; it takes 2, 4, 6"},
                 "libventaro.so",
                 {"output:"}},
        HostCase{"CaptureRefusesTheParameter",
                 {"capture", "--param", "abc", "--out", scratchDir() + "/param.wav"},
                 1,
                 {},
                 {"capture: the effect refused the parameter value \"abc\": "},
                 "libcaprion.so",
                 {"blocks of", "output:"}},
        HostCase{"OutputFolderMissing",
                 {"windns", "--out", scratchDir() + "/missing/out.wav"},
                 1,
                 {},
                 {"windns: cannot write " + scratchDir() + "/missing/out.wav: the folder " +
                  scratchDir() + "/missing does not exist"},
                 "libventaro.so",
                 {"blocks of"}},
        HostCase{"OutputIsAFolder",
                 {"windns", "--out", scratchDir()},
                 1,
                 {},
                 {"it is a folder"},
                 "libventaro.so",
                 {"blocks of"}},
        HostCase{"WindNoiseWritesItsOutput",
                 {"windns", "--out", scratchDir() + "/wind.wav"},
                 0,
                 {"50 blocks of 960 frames, 0 reported a failure",
                  "output: " + scratchDir() + "/wind.wav"},
                 {},
                 "libventaro.so"},
        HostCase{
            "EmptyOutputName", {"windns", "--out", ""}, 2, {}, {"windns: --out needs a file name"}},
        HostCase{"OptionWithoutValue", {"capture", "--in"}, 2, {}, {"capture: --in needs a value"}},
        // The sorvella job: steps it cannot read, and commands the library refuses.
        HostCase{"SorvellaIdNotANumber",
                 {"sorvella", "set", "abc", "1"},
                 2,
                 {},
                 {"sorvella: set: the id \"abc\" is not a 32-bit integer"}},
        HostCase{"SorvellaValueOutOfRange",
                 {"sorvella", "set", "16", "0x100000000"},
                 2,
                 {},
                 {"sorvella: set: the value \"0x100000000\" is not a 32-bit integer"}},
        HostCase{
            "SorvellaEmptyLibraryFolder", {"sorvella", "--lib="}, 2, {}, {"--lib= needs a folder"}},
        HostCase{"SorvellaUnknownStep",
                 {"sorvella", "frobnicate"},
                 2,
                 {},
                 {"unknown step \"frobnicate\""}},
        HostCase{"SorvellaNegativeBandIsABand",
                 {"sorvella", "get", "2", "-1"},
                 1,
                 {"get 2 -1: result -22"},
                 {"sorvella: 1 of 1 commands refused; the first, \"get 2 -1\" answered -22"},
                 "libsorvella.so"},
        HostCase{"SorvellaCommandsTaken",
                 {"sorvella", "set", "16", "3", "get", "2", "1"},
                 0,
                 {"set 16 3: result 0, reply 0", "get 2 1: result 0, status 0"},
                 {},
                 "libsorvella.so"}
#if EFFECT_HOST_HAS_LEGACY_EFFECTS
        ,
        HostCase{
            "ListsALegacyLibrary",
            {"list", kPluginDir + "/libeffect_host_legacy.so",
             "0a0b0c0d-0e0f-1011-1213-141516171819"},
            0,
            {"legacy library \"Fake Legacy Library\" by \"Effect Host Tests\"",
             "uuid:        0a0b0c0d-0e0f-1011-1213-141516171819",
             "type:        f46b26a0-dddd-11db-8afd-0002a5d5c51b",
             "\"" + std::string(64, 'N') + "\" by",
             "insert FIRST, volume NONE, hardware TUNNEL; indications: device offload; other bits "
             "0x07000000",
             "api version: 2.0"},
            {}}
#endif
        ),
    [](const testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

TEST(UuidTextTest, RoundTripsAndRefusesMalformedText) {
    for (const char* text :
         {"bb8c97a8-cc6c-11ec-9d64-0242ac120002", "ffffffff-ffff-ffff-ffff-ffffffffffff",
          "00000000-0000-0000-0000-000000000000"}) {
        const auto uuid = parseUuid(text);
        ASSERT_TRUE(uuid.has_value()) << text;
        EXPECT_EQ(uuidToString(*uuid), text);
    }
    const auto upper = parseUuid("BB8C97A8-CC6C-11EC-9D64-0242AC120002");
    ASSERT_TRUE(upper.has_value());
    EXPECT_EQ(upper->timeLow, static_cast<int32_t>(0xBB8C97A8));
    EXPECT_EQ(upper->clockSeq, 0x9D64);
    EXPECT_EQ(upper->node, (std::vector<uint8_t>{0x02, 0x42, 0xAC, 0x12, 0x00, 0x02}));
    for (const char* bad :
         {"", "bb8c97a8cc6c11ec9d640242ac120002",
          "bb8c97a8-cc6c-11ec-9d64-0242ac12000",  // one digit short
          "bb8c97a8-cc6c-11ec-9d64-0242ac1200022", "bb8c97a8-cc6c-11ec-9d64-0242ac12000g",
          "bb8c97a8+cc6c-11ec-9d64-0242ac120002"}) {
        EXPECT_FALSE(parseUuid(bad).has_value()) << bad;
    }
}

}  // namespace
