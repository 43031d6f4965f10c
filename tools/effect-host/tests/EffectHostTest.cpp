// The host as a person runs it: exit statuses and messages for missing files and libraries
// without entry points, the listing of small stand-in plug-ins, and the jobs' exit statuses
// over the built plug-ins (cases whose plug-in is not built are skipped); what the streaming
// jobs write (as many frames as they read, the engine asked for) and the host's number parser.

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <platform/testing/Bounded.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DescriptorText.h"
#include "Numbers.h"

namespace {

using effect_host::parseUuid;
using effect_host::uuidToString;

const std::string kPluginDir = TEST_PLUGIN_DIR;
const std::string kFakeUuid = "11111111-2222-3333-4444-555566667777";

struct RunResult {
    int exitStatus = -1;  // 128 + the signal for a host that a signal ended, as a shell says
    std::string out;
    std::string err;
    long maxResidentKb = 0;  // the child's peak memory
};

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The folder every file of the tests goes in; removed with all it holds when the tests end, passed
// or failed.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = testing::TempDir() + "effect-host-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) mPath = pattern;
    }
    ~ScratchFolder() {
        std::error_code error;
        if (!mPath.empty()) std::filesystem::remove_all(mPath, error);
    }
    const std::string& path() const { return mPath; }

  private:
    std::string mPath;
};

std::string scratchDir() {
    static const ScratchFolder folder;
    return folder.path();
}

// How a run of the host differs from a plain one.
struct HostRun {
    std::vector<std::string> env = {};  // "NAME=value", set for the host only
    // Run as root without root's power to write where the mode bits say no (CAP_DAC_OVERRIDE),
    // so that a read-only folder is read-only to the host. Nothing changes for other users.
    bool withoutWriteOverride = false;
    std::string workingFolder = {};  // empty: the tests' own
    // Run in the host's process before the host starts, system calls only (it is a fork of this
    // program); false when the host cannot be run so (see cannotSetUp).
    std::function<bool()> setUp = {};
    std::string stdoutPath = {};  // where the host's standard output goes, read by the case
    std::function<void(pid_t)> started = {};  // told the host's process id
};

// The exit status of a host that could not be run without the write override (see
// cannotDropWriteOverride).
constexpr int kNoWriteOverrideDrop = 125;
// The exit status of a host whose setUp failed.
constexpr int kCannotSetUp = 124;

// Longer than any run here takes under a sanitizer, well short of the test program's timeout:
// a host that hangs (a close that never sees its worker leave, say) fails its case instead.
constexpr std::chrono::seconds kHostRunBound{40};

// Reaps the host, killing it when it outlives kHostRunBound. False when it had to be killed.
bool waitForHost(pid_t child, const std::vector<std::string>& args, int* status,
                 struct rusage* usage) {
    if (platform::test::reapWithin(child, kHostRunBound, status, usage)) return true;
    std::string command = "effect-host";
    for (const std::string& arg : args) command += " " + arg;
    ADD_FAILURE() << command << " did not end within " << kHostRunBound.count() << " s";
    return false;
}

// Runs effect-host with `args`, its output and errors caught in files.
RunResult runHost(const std::vector<std::string>& args, const HostRun& how = {}) {
    const std::string outPath = how.stdoutPath.empty() ? scratchDir() + "/out" : how.stdoutPath;
    const std::string errPath = scratchDir() + "/err";
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // The host starts with the signals' own actions, whatever this program was given (a
        // background job's SIGINT is ignored).
        for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) signal(number, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (how.setUp && !how.setUp()) _exit(kCannotSetUp);
        for (const std::string& setting : how.env) putenv(const_cast<char*>(setting.c_str()));
        if (!how.workingFolder.empty() && chdir(how.workingFolder.c_str()) != 0) _exit(127);
        if (how.withoutWriteOverride && geteuid() == 0 &&
            prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0) {
            _exit(kNoWriteOverrideDrop);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(EFFECT_HOST_PATH));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(EFFECT_HOST_PATH, argv.data());
        _exit(127);
    }
    if (child > 0 && how.started) how.started(child);
    RunResult result;
    int status = 0;
    struct rusage usage {};
    if (child > 0 && waitForHost(child, args, &status, &usage)) {
        if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.exitStatus = 128 + WTERMSIG(status);
        result.maxResidentKb = usage.ru_maxrss;
    }
    if (how.stdoutPath.empty()) result.out = readFile(outPath);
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
    std::vector<std::string> env = {};  // "NAME=value" for the host
    std::string workingFolder = {};
};

const std::string kBuiltPluginDir =
    std::filesystem::path(EFFECT_HOST_PATH).parent_path().string() + "/../lib";
const std::string kThreeChannelWav = scratchDir() + "/three-channels.wav";
const std::string kEmptyStereoWav = scratchDir() + "/empty-stereo.wav";
const std::string kEmpty51Wav = scratchDir() + "/empty-5.1.wav";
// 5.1 blocks that the engines turn into NaN (any engine) and infinite (the supplier's) output.
const std::string kNan51Wav = scratchDir() + "/nan-5.1.wav";
const std::string kHuge51Wav = scratchDir() + "/huge-5.1.wav";
// Sample rates whose bytes a second, as the host writes them, do not fit a WAV header's 32 bits.
const std::string kHugeRateStereoWav = scratchDir() + "/2147483647-hz-stereo.wav";
const std::string kHugeRate51Wav = scratchDir() + "/2147483647-hz-5.1.wav";
const std::string kSocket = scratchDir() + "/socket";
// FLAC stream headers that declare far more frames than the file holds (none).
const std::string kFlacClaimingAll36Bits = scratchDir() + "/claims-2^36-1-frames.flac";
const std::string kFlacClaiming100M = scratchDir() + "/claims-100M-frames.flac";
const std::string kForeignLibrary = scratchDir() + "/libforeign.so";
// The built spatializer under a name of its own, in a folder of its own, named bare on the command
// line.
const std::string kBareNameFolder = scratchDir() + "/bare-name";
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

// The header of a WAV file of `frames` frames of `sampleBytes`-byte samples, PCM (format 1) or
// IEEE float (format 3).
std::string wavHeader(int channels, int frames, int format, int sampleBytes,
                      uint32_t sampleRate = 48000) {
    const uint32_t dataBytes = static_cast<uint32_t>(channels * frames * sampleBytes);
    std::string bytes = "RIFF";
    put(bytes, 36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    put(bytes, 16, 4);
    put(bytes, format, 2);
    put(bytes, channels, 2);
    put(bytes, sampleRate, 4);
    put(bytes, static_cast<uint32_t>(uint64_t{sampleRate} * channels * sampleBytes), 4);
    put(bytes, channels * sampleBytes, 2);
    put(bytes, 8 * sampleBytes, 2);
    bytes += "data";
    put(bytes, dataBytes, 4);
    return bytes;
}

// A 16-bit PCM WAV file of silence.
void writeWav(const std::string& path, int channels, int frames, uint32_t sampleRate = 48000) {
    std::string bytes = wavHeader(channels, frames, 1, 2, sampleRate);
    bytes.append(static_cast<size_t>(channels) * frames * 2, '\0');
    std::ofstream(path, std::ios::binary) << bytes;
}

// A 32-bit float WAV file whose i-th sample (frames interleaved) is sample(i).
void writeFloatWav(const std::string& path, int channels, int frames,
                   const std::function<float(size_t)>& sample) {
    std::string bytes = wavHeader(channels, frames, 3, 4);
    for (size_t i = 0; i < static_cast<size_t>(channels) * frames; ++i) {
        uint32_t word = 0;
        const float value = sample(i);
        memcpy(&word, &value, sizeof(word));
        put(bytes, word, 4);
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

// A 42-byte FLAC file: the stream marker and one stream-information block, no audio frames.
void writeFlacHeader(const std::string& path, int channels, uint64_t declaredFrames) {
    std::vector<uint8_t> info(34, 0);
    uint64_t bitPosition = 0;
    auto bits = [&](uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i, ++bitPosition) {
            if ((value >> i) & 1)
                info[bitPosition / 8] |= static_cast<uint8_t>(0x80 >> (bitPosition % 8));
        }
    };
    bits(4096, 16);  // smallest block
    bits(4096, 16);  // largest block
    bits(0, 24);     // smallest frame: unknown
    bits(0, 24);     // largest frame: unknown
    bits(48000, 20);
    bits(static_cast<uint64_t>(channels - 1), 3);
    bits(15, 5);  // 16 bits per sample
    bits(declaredFrames, 36);
    std::string bytes = "fLaC";
    bytes += static_cast<char>(0x80);  // the last metadata block, stream information
    bytes += std::string{'\0', '\0', static_cast<char>(info.size())};
    bytes.append(info.begin(), info.end());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The files the cases read, made once; the spatializer's runs keep their state in a device root
// of their own.
void prepareFixtures() {
    static const bool prepared = [] {
        setenv("EFFECT_DEVICE_ROOT", (scratchDir() + "/device-root").c_str(), 1);
        writeWav(kThreeChannelWav, 3, 1920);
        writeWav(kEmptyStereoWav, 2, 0);
        writeWav(kEmpty51Wav, 6, 0);
        writeFloatWav(kNan51Wav, 6, 960, [](size_t) { return std::nanf(""); });
        writeFloatWav(kHuge51Wav, 6, 960, [](size_t) { return 1e38f; });
        writeFlacHeader(kFlacClaimingAll36Bits, 6, (uint64_t{1} << 36) - 1);
        writeFlacHeader(kFlacClaiming100M, 6, 100'000'000);
        writeWav(kHugeRateStereoWav, 2, 1000, 2147483647);
        writeWav(kHugeRate51Wav, 6, 1000, 2147483647);
        // A socket's name stays when the socket is closed.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (kSocket.size() < sizeof(address.sun_path)) {
            kSocket.copy(address.sun_path, kSocket.size());
            const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
            close(socketFd);
        }
        // The fake plug-in with the machine of its ELF header changed.
        std::string library = readFile(kPluginDir + "/libeffect_host_fake.so");
        if (library.size() > EI_NIDENT + 4) {
            memcpy(library.data() + EI_NIDENT + 2, &kForeignMachine, sizeof(kForeignMachine));
        }
        std::ofstream(kForeignLibrary, std::ios::binary) << library;
        std::filesystem::create_directories(kBareNameFolder);
        std::error_code error;
        std::filesystem::create_symlink(kBuiltPluginDir + "/libtorvane.so",
                                        kBareNameFolder + "/t.so", error);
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
    const RunResult result = runHost(c.args, {.env = c.env, .workingFolder = c.workingFolder});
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
        HostCase{"NotAUuid", {"list", kFake, "fake-uuid"}, 2, {}, {"\"fake-uuid\" is not a UUID"}},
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
        HostCase{"OutputIsASocket",
                 {"windns", "--out", kSocket},
                 1,
                 {},
                 {"windns: cannot write " + kSocket + ": it is a socket"},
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
                 "libsorvella.so"},
        // Inputs that hold no audio, whatever their header declares.
        HostCase{"WindNoiseOverAnEmptyFile",
                 {"windns", "--in", kEmptyStereoWav, "--out", scratchDir() + "/empty.wav"},
                 1,
                 {},
                 {"windns: " + kEmptyStereoWav + " holds no audio"},
                 "libventaro.so",
                 {"output:"}},
        HostCase{"SpatializerOverAnEmptyFile",
                 {"torvane", "--in", kEmpty51Wav, "--out", scratchDir() + "/empty.wav"},
                 1,
                 {},
                 {"torvane: " + kEmpty51Wav + " holds no audio"},
                 "libtorvane.so",
                 {"output:"}},
        HostCase{"SpatializerOverAFlacClaiming2To36Frames",
                 {"torvane", "--in", kFlacClaimingAll36Bits, "--out", scratchDir() + "/flac.wav"},
                 1,
                 {},
                 {"torvane: " + kFlacClaimingAll36Bits + " holds no audio"},
                 "libtorvane.so",
                 {"output:"}},
        HostCase{"SpatializerOverAFlacClaiming100MFrames",
                 {"torvane", "--in", kFlacClaiming100M, "--out", scratchDir() + "/flac.wav"},
                 1,
                 {},
                 {"torvane: " + kFlacClaiming100M + " holds no audio"},
                 "libtorvane.so",
                 {"output:"}},
        // A sample rate whose bytes a second the output's WAV header cannot hold.
        HostCase{"WindNoiseAtASampleRateBeyondTheWavHeader",
                 {"windns", "--in", kHugeRateStereoWav, "--out", scratchDir() + "/rate.wav"},
                 2,
                 {},
                 {"windns: 2 channels at 2147483647 Hz are 17179869176 bytes a second, more than "
                  "the 4294967295 a WAV file's header holds\n"},
                 "libventaro.so",
                 {"blocks of", "output:"}},
        HostCase{"SpatializerAtASampleRateBeyondTheWavHeader",
                 {"torvane", "--in", kHugeRate51Wav, "--out", scratchDir() + "/rate.wav"},
                 2,
                 {},
                 {"torvane: 2 channels at 2147483647 Hz are 17179869176 bytes a second"},
                 "libtorvane.so",
                 {"engine:", "block", "output:"}},
        // Command lines the jobs cannot use: each names the argument and what it takes.
        HostCase{"SwitchTimeNotANumber",
                 {"torvane", "--switch-at", "nan"},
                 2,
                 {},
                 {"torvane: --switch-at takes a time in seconds, 0 or more, not \"nan\""},
                 "libtorvane.so"},
        HostCase{"SwitchTimeInfinite",
                 {"torvane", "--switch-at", "inf"},
                 2,
                 {},
                 {"torvane: --switch-at takes a time in seconds, 0 or more, not \"inf\""},
                 "libtorvane.so"},
        HostCase{"SwitchTimeFarPastTheEnd",
                 {"torvane", "--switch-at", "1e300", "--out", scratchDir() + "/switch.wav"},
                 2,
                 {},
                 {"torvane: --switch-at takes a time within the input (96000 frames, 2 s)"},
                 "libtorvane.so",
                 {"block", "output:"}},
        HostCase{"SwitchTimeAtTheEnd",
                 {"torvane", "--switch-at", "2", "--out", scratchDir() + "/switch.wav"},
                 2,
                 {},
                 {"torvane: --switch-at takes a time within the input (96000 frames, 2 s), not 2"},
                 "libtorvane.so",
                 {"block", "output:"}},
        HostCase{"HeadTrackingNotNumbers",
                 {"torvane", "--head", "a,b,c,d,e,f"},
                 2,
                 {},
                 {"torvane: --head takes six finite numbers separated by commas, not "
                  "\"a,b,c,d,e,f\""},
                 "libtorvane.so"},
        HostCase{"HeadTrackingSevenValues",
                 {"torvane", "--head", "1,2,3,4,5,6,7"},
                 2,
                 {},
                 {"torvane: --head takes six finite numbers"},
                 "libtorvane.so"},
        HostCase{"RotationNotANumber",
                 {"torvane", "--rotation", "abc"},
                 2,
                 {},
                 {"torvane: --rotation takes whole degrees as a 32-bit integer, not \"abc\""},
                 "libtorvane.so"},
        HostCase{"RotationBeyond32Bits",
                 {"torvane", "--rotation", "99999999999"},
                 2,
                 {},
                 {"torvane: --rotation takes whole degrees as a 32-bit integer"},
                 "libtorvane.so"},
        // Quantities are decimal: a leading 0 is no octal.
        HostCase{"RotationWithALeadingZero",
                 {"torvane", "--rotation", "010", "--out", scratchDir() + "/rotation.wav"},
                 0,
                 {"speaker rotation: ok"},
                 {"SPEAKER_ROTATION is 10\n"},
                 "libtorvane.so",
                 {},
                 {"EFFECT_LOG_LEVEL=v"}},
        HostCase{"RotationWithALeadingZeroAndANine",
                 {"torvane", "--rotation", "090", "--out", scratchDir() + "/rotation.wav"},
                 0,
                 {"speaker rotation: ok"},
                 {"SPEAKER_ROTATION is 90\n"},
                 "libtorvane.so",
                 {},
                 {"EFFECT_LOG_LEVEL=v"}},
        HostCase{"RotationInHex",
                 {"torvane", "--rotation", "0x10", "--out", scratchDir() + "/rotation.wav"},
                 2,
                 {},
                 {"torvane: --rotation takes whole degrees as a 32-bit integer, not \"0x10\""},
                 "libtorvane.so"},
        HostCase{
            "SwitchTimeASubnormalDouble",
            {"torvane", "--switch-at", "1e-320", "--out", scratchDir() + "/switch.wav"},
            0,
            {"block   0: status 0, consumed 5760, produced 1920, level", "fade-out 1/5", "output:"},
            {},
            "libtorvane.so"},
        // A block that is not a number is not silence.
        HostCase{"LevelOfANanBlock",
                 {"torvane", "--in", kNan51Wav, "--out", scratchDir() + "/nan.wav"},
                 0,
                 {"block   0: status 0, consumed 5760, produced 1920, level nan\n"},
                 {},
                 "libtorvane.so",
                 {"dBFS"}},
        HostCase{"LevelOfAnInfiniteBlock",
                 {"torvane", "--engine", "vexal", "--in", kHuge51Wav, "--out",
                  scratchDir() + "/inf.wav"},
                 0,
                 {"block   0: status 0, consumed 5760, produced 1920, level inf\n"},
                 {},
                 "libtorvane.so",
                 {"dBFS"}},
        HostCase{"SpatializerPluginByABareFileName",
                 {"torvane", "--plugin", "t.so", "--out", scratchDir() + "/bare-name.wav"},
                 0,
                 {"engine: varnok", "output: " + scratchDir() + "/bare-name.wav"},
                 {},
                 "libtorvane.so",
                 {},
                 {},
                 kBareNameFolder},
        HostCase{"SpatializerEmptyOutputName",
                 {"torvane", "--out", ""},
                 2,
                 {},
                 {"torvane: --out needs a file name"},
                 "libtorvane.so"},
        HostCase{"LayoutWithAFile",
                 {"torvane", "--layout", "7.1", "--in", kEmpty51Wav},
                 2,
                 {},
                 {"torvane: --layout shapes the generated signal; the file of --in has its own"},
                 "libtorvane.so"},
        HostCase{"ChainValueBeyond32Bits",
                 {"helmsic", "set", "18", "4294967297"},
                 2,
                 {},
                 {"helmsic: set: the value \"4294967297\" is not a 32-bit integer"},
                 "libhelmsic.so"},
        HostCase{"ChainIdBeyond32Bits",
                 {"helmsic", "set", "4294967314", "0"},
                 2,
                 {},
                 {"helmsic: set: the id \"4294967314\" is not a 32-bit integer"},
                 "libhelmsic.so"},
        HostCase{"ChainReplyRoomTooLarge",
                 {"helmsic", "get", "9", "70000"},
                 2,
                 {},
                 {"helmsic: get: the room \"70000\" takes 0 to 65536 bytes"},
                 "libhelmsic.so"},
        HostCase{"ChainFloatBeyondFloat",
                 {"helmsic", "setf", "515", "1e39"},
                 2,
                 {},
                 {"helmsic: setf: the value \"1e39\" is not a finite 32-bit float"},
                 "libhelmsic.so"},
        // Each job's usage on request.
        HostCase{"SpatializerHelp",
                 {"torvane", "--help"},
                 0,
                 {"usage: effect-host torvane"},
                 {},
                 "libtorvane.so"},
        HostCase{"CaptureHelp",
                 {"capture", "--help"},
                 0,
                 {"usage: effect-host capture"},
                 {},
                 "libcaprion.so"},
        HostCase{"WindNoiseHelp",
                 {"windns", "--help"},
                 0,
                 {"usage: effect-host windns"},
                 {},
                 "libventaro.so"},
        HostCase{"ChainHelp",
                 {"helmsic", "--help"},
                 0,
                 {"usage: effect-host helmsic"},
                 {},
                 "libhelmsic.so"},
        HostCase{"SorvellaHelp",
                 {"sorvella", "--help"},
                 0,
                 {"usage: effect-host sorvella"},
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

// The frames of a 32-bit float WAV file as the host writes it; empty when it is not one, or not
// whole (its header says another length).
struct FloatWav {
    int channels = 0;
    std::vector<float> samples;
    // Its header keeps room for the 64-bit sizes that RF64 takes past 4 GiB (a JUNK chunk first).
    bool roomForRf64 = false;
    size_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

FloatWav readFloatWav(const std::string& path) {
    const std::string bytes = readFile(path);
    FloatWav wav;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        return wav;
    }
    auto word = [&](size_t at, int size) {
        uint32_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
        return value;
    };
    if (word(4, 4) != bytes.size() - 8) return wav;
    // ds64 holds three 64-bit sizes.
    wav.roomForRf64 = bytes.size() >= 20 && bytes.compare(12, 4, "JUNK") == 0 && word(16, 4) >= 24;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = word(at + 4, 4);
        if (at + 8 + size > bytes.size()) break;
        if (id == "fmt ") wav.channels = static_cast<int>(word(at + 10, 2));
        if (id == "data") {
            wav.samples.resize(size / sizeof(float));
            memcpy(wav.samples.data(), bytes.data() + at + 8, wav.samples.size() * sizeof(float));
        }
        at += 8 + size + (size & 1);
    }
    return wav;
}

bool pluginBuilt(const std::string& plugin) {
    struct stat st {};
    return stat((kBuiltPluginDir + "/" + plugin).c_str(), &st) == 0;
}

// Every streaming job writes exactly as many frames as it read: the last block's padding is
// not written, whatever the length. The file is plain WAV, whole, from a writer that turns it into
// RF64 past 4 GiB.
TEST(StreamingJobsTest, WriteAsManyFramesAsTheyRead) {
    struct Row {
        const char* job;
        const char* plugin;
        int channels;
        int frames;
    };
    prepareFixtures();
    for (const Row& row :
         {Row{"torvane", "libtorvane.so", 6, 8000}, Row{"torvane", "libtorvane.so", 6, 1000},
          Row{"torvane", "libtorvane.so", 8, 960}, Row{"torvane", "libtorvane.so", 12, 1},
          Row{"windns", "libventaro.so", 2, 1000}, Row{"windns", "libventaro.so", 2, 961},
          Row{"capture", "libcaprion.so", 4, 1000}}) {
        SCOPED_TRACE(std::string(row.job) + ", " + std::to_string(row.frames) + " frames");
        if (!pluginBuilt(row.plugin)) continue;
        const std::string in = scratchDir() + "/frames-in.wav";
        const std::string out = scratchDir() + "/frames-out.wav";
        writeWav(in, row.channels, row.frames);
        const RunResult result = runHost({row.job, "--in", in, "--out", out});
        ASSERT_EQ(result.exitStatus, 0) << result.out << result.err;
        const FloatWav wav = readFloatWav(out);
        EXPECT_EQ(wav.frames(), static_cast<size_t>(row.frames));
        EXPECT_TRUE(wav.roomForRf64) << "no room for the sizes past 4 GiB in " << out;
    }
}

// The host holds a block at a time: its peak memory over a long input is that over a short one.
TEST(StreamingJobsTest, MemoryDoesNotGrowWithTheInput) {
    if (!pluginBuilt("libventaro.so")) GTEST_SKIP() << "libventaro.so is not built";
    constexpr int kShortFrames = 48000;
    constexpr int kLongFrames = 60 * 48000;  // a minute: 22 MB as floats in and out
    constexpr long kGrowthAllowedKb = 8 * 1024;
    const std::string in = scratchDir() + "/memory-in.wav";
    const std::string out = scratchDir() + "/memory-out.wav";
    long peakKb[2] = {};
    int i = 0;
    for (int frames : {kShortFrames, kLongFrames}) {
        writeWav(in, 2, frames);
        const RunResult result = runHost({"windns", "--in", in, "--out", out});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        ASSERT_EQ(readFloatWav(out).frames(), static_cast<size_t>(frames));
        peakKb[i++] = result.maxResidentKb;
    }
    EXPECT_LT(peakKb[1] - peakKb[0], kGrowthAllowedKb)
        << "short input: " << peakKb[0] << " kB, long input: " << peakKb[1] << " kB";
}

// A folder of its own under the scratch folder, made empty.
std::string freshFolder(const std::string& name) {
    const std::string folder = scratchDir() + "/" + name;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder);
    return folder;
}

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A folder's mode for as long as the object lives.
class FolderMode {
  public:
    FolderMode(const std::string& folder, mode_t mode) : mFolder(folder) {
        chmod(mFolder.c_str(), mode);
    }
    ~FolderMode() { chmod(mFolder.c_str(), 0700); }

  private:
    std::string mFolder;
};

bool cannotDropWriteOverride(const RunResult& result) {
    return result.exitStatus == kNoWriteOverrideDrop;
}

bool cannotSetUp(const RunResult& result) {
    return result.exitStatus == kCannotSetUp;
}

// For a setUp: the host on a file system without unnamed files (O_TMPFILE), as NFS is, so that
// it writes its output under a temporary name. An open with O_TMPFILE's own bit fails as it fails
// there.
bool withoutUnnamedFiles() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 2),
        // The flags' low word (little-endian).
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The first name the host tries for its temporary beside `name`: with ".partial", cut so as to
// leave room for a random tail too within the folder's 255 bytes.
std::string firstTemporaryName(const std::string& name) {
    return name.substr(0, 255 - std::string(".partial-XXXXXX").size()) + ".partial";
}

// The names the output is written under first can be a file or a link that is already there:
// the input itself, or a link planted to have some other file overwritten. Neither is ever
// opened, whether the temporary is an unnamed file that takes a name at the end or, on a file
// system without those, a named file from the start; and every output name the folder takes
// leaves room for the temporary's.
TEST(OutputFileTest, TheTemporaryIsNeverAFileThatWasThere) {
    if (!pluginBuilt("libcaprion.so") || !pluginBuilt("libventaro.so")) {
        GTEST_SKIP() << "libcaprion.so or libventaro.so is not built";
    }
    prepareFixtures();
    const mode_t mask = umask(022);
    umask(mask);
    for (const bool unnamedFiles : {true, false}) {
        SCOPED_TRACE(unnamedFiles ? "unnamed files" : "no unnamed files");
        const HostRun how{.setUp = unnamedFiles ? nullptr : withoutUnnamedFiles};
        {
            SCOPED_TRACE("the input under the temporary's first name");
            const std::string folder = freshFolder("input-as-partial");
            const std::string in = folder + "/" + firstTemporaryName("x.wav");
            writeFloatWav(in, 2, 1000, [](size_t i) { return 0.25f * std::sin(0.01f * i); });
            const std::string inBytes = readFile(in);
            const RunResult result =
                runHost({"windns", "--in", in, "--out", folder + "/x.wav"}, how);
            if (cannotSetUp(result)) GTEST_SKIP() << "cannot filter the host's system calls";
            EXPECT_TRUE(readFile(in) == inBytes) << "the input was written over";
            ASSERT_EQ(result.exitStatus, 0) << result.err;
            const FloatWav wav = readFloatWav(folder + "/x.wav");
            EXPECT_EQ(wav.frames(), 1000u);
            EXPECT_TRUE(std::any_of(wav.samples.begin(), wav.samples.end(), [](float sample) {
                return sample != 0.0f;
            })) << "the output holds only zeros";
            EXPECT_EQ(namesIn(folder),
                      (std::set<std::string>{"x.wav", firstTemporaryName("x.wav")}));
        }
        struct Row {
            const char* name;
            std::string out;
            std::vector<std::string> args;
            int exitStatus;
        };
        for (const Row& row : {Row{"a run that succeeds", "out.wav", {}, 0},
                               Row{"a run that fails", "out.wav", {"--param", "abc"}, 1},
                               Row{"a name of 255 bytes, the folder's limit",
                                   std::string(251, 'n') + ".wav",
                                   {},
                                   0}}) {
            SCOPED_TRACE(std::string("a link planted at the temporary's first name, ") + row.name);
            const std::string folder = freshFolder("planted-link");
            const std::string target = folder + "/precious";
            const std::string out = folder + "/" + row.out;
            const std::string planted = firstTemporaryName(row.out);
            std::ofstream(target) << "keep me";
            ASSERT_EQ(symlink(target.c_str(), (folder + "/" + planted).c_str()), 0);
            std::vector<std::string> args = {"capture", "--out", out};
            args.insert(args.end(), row.args.begin(), row.args.end());
            const RunResult result = runHost(args, how);
            EXPECT_EQ(result.exitStatus, row.exitStatus) << result.err;
            EXPECT_TRUE(readFile(target) == "keep me") << "the link's target was written over";
            struct stat st {};
            if (row.exitStatus == 0) {
                ASSERT_EQ(lstat(out.c_str(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode)) << out << " is not a regular file";
                // As a plain create would make it.
                EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
                EXPECT_EQ(readFloatWav(out).channels, 4);
                EXPECT_EQ(namesIn(folder), (std::set<std::string>{row.out, planted, "precious"}));
            } else {
                EXPECT_EQ(namesIn(folder), (std::set<std::string>{planted, "precious"}))
                    << "a failed run leaves its temporary";
            }
        }
    }
}

// What a FIFO's reader got, read until the writer closed it, `bound` passed or, for a reader that
// leaves early, `leaveAfter` bytes came.
struct FifoReader {
    std::string bytes;
    bool ended = false;  // a writer came and went
    std::thread thread;

    FifoReader(const std::string& path, std::chrono::seconds bound,
               size_t leaveAfter = std::numeric_limits<size_t>::max())
        : thread([this, path, bound, leaveAfter] { read(path, bound, leaveAfter); }) {}
    ~FifoReader() {
        if (thread.joinable()) thread.join();
    }

    void read(const std::string& path, std::chrono::seconds bound, size_t leaveAfter) {
        // Non-blocking, so that the open itself never waits for a writer; then a read of 0
        // bytes is the end only once a writer has been there (poll says so with POLLHUP).
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        char buffer[65536];
        while (!ended && bytes.size() < leaveAfter && std::chrono::steady_clock::now() < deadline) {
            pollfd waiting{fd, POLLIN, 0};
            if (poll(&waiting, 1, 100) <= 0) continue;
            const ssize_t got = ::read(fd, buffer, sizeof(buffer));
            if (got > 0) {
                bytes.append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || (waiting.revents & POLLHUP) != 0) {
                ended = (waiting.revents & POLLHUP) != 0 || !bytes.empty();
            }
        }
        close(fd);
    }
};

// A FIFO or a device named by --out is written to and stays what it is.
TEST(OutputFileTest, AFifoOrADeviceIsWrittenToNotReplaced) {
    if (!pluginBuilt("libventaro.so")) GTEST_SKIP() << "libventaro.so is not built";
    prepareFixtures();
    {
        SCOPED_TRACE("a FIFO");
        const std::string fifo = freshFolder("fifo") + "/out.wav";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        FifoReader reader(fifo, std::chrono::seconds(20));
        const RunResult result = runHost({"windns", "--out", fifo});
        reader.thread.join();
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_TRUE(reader.ended) << "the reader saw no writer close the FIFO within 20 s";
        const std::string copy = scratchDir() + "/fifo-copy.wav";
        std::ofstream(copy, std::ios::binary) << reader.bytes;
        const FloatWav wav = readFloatWav(copy);
        EXPECT_EQ(wav.channels, 2);
        EXPECT_EQ(wav.frames(), 48000u);
        struct stat st {};
        ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << fifo << " is no longer a FIFO";
        EXPECT_EQ(namesIn(scratchDir() + "/fifo"), std::set<std::string>{"out.wav"});
    }
    {
        // As root, a node of the same device in the scratch folder: a host that replaced its
        // output would replace the system's /dev/null, which root may do.
        const std::string device =
            geteuid() == 0 ? freshFolder("device") + "/null" : std::string("/dev/null");
        SCOPED_TRACE(device);
        if (device != "/dev/null" && mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            GTEST_SKIP() << "cannot make a character device here: " << std::strerror(errno);
        }
        struct stat before {};
        ASSERT_EQ(stat(device.c_str(), &before), 0);
        const RunResult result = runHost({"windns", "--out", device});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.out.find("output: " + device), std::string::npos) << result.out;
        struct stat after {};
        ASSERT_EQ(lstat(device.c_str(), &after), 0);
        EXPECT_TRUE(S_ISCHR(after.st_mode)) << device << " is no longer a device";
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (device != "/dev/null") {
            EXPECT_EQ(namesIn(scratchDir() + "/device"), std::set<std::string>{"null"});
        }
    }
}

// A float WAV file of `frames` frames of stereo silence.
std::string silentStereoWav(int frames) {
    std::string bytes = wavHeader(2, frames, 3, 4);
    bytes.append(static_cast<size_t>(2) * frames * 4, '\0');
    return bytes;
}

// Writes all of `bytes` to the non-blocking `fd` before `deadline`; false when that fails.
bool writeAll(int fd, const std::string& bytes, std::chrono::steady_clock::time_point deadline) {
    size_t done = 0;
    while (done < bytes.size() && std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{fd, POLLOUT, 0};
        if (poll(&waiting, 1, 100) <= 0) continue;
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
        } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
    }
    return done == bytes.size();
}

// An output that was a FIFO when the job started and is a link to a regular file when it ends is
// some other file: it is not written through.
TEST(OutputFileTest, AFifoOutputReplacedByALinkIsNotWrittenThrough) {
    if (!pluginBuilt("libventaro.so")) GTEST_SKIP() << "libventaro.so is not built";
    prepareFixtures();
    const std::string folder = freshFolder("swapped-output");
    const std::string in = folder + "/in.wav";
    const std::string out = folder + "/out.wav";
    const std::string target = folder + "/precious";
    ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
    std::ofstream(target) << "keep me";
    ASSERT_EQ(symlink(target.c_str(), (folder + "/link").c_str()), 0);
    // Opened for reading too, so that neither this open nor the host's waits for the other.
    const int writer = open(in.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    // Two seconds of stereo input: once three quarters of it are in, far more than a FIFO holds,
    // the host has made its output and is running the effect.
    const std::string bytes = silentStereoWav(96000);
    const size_t firstPart = bytes.size() * 3 / 4;
    RunResult result;
    std::thread host([&] { result = runHost({"windns", "--in", in, "--out", out}); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    EXPECT_TRUE(writeAll(writer, bytes.substr(0, firstPart), deadline))
        << "the host did not read the first part of its input within 20 s";
    const bool swapped = rename((folder + "/link").c_str(), out.c_str()) == 0;
    EXPECT_TRUE(swapped) << std::strerror(errno);
    EXPECT_TRUE(writeAll(writer, bytes.substr(firstPart), deadline))
        << "the host did not read the rest of its input within 20 s";
    close(writer);
    {
        // A host still holding the FIFO as its output finds a reader and ends.
        std::optional<FifoReader> reader;
        if (!swapped) reader.emplace(out, std::chrono::seconds(20));
        host.join();
    }
    EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
    EXPECT_NE(result.err.find("windns: cannot write " + out + ": it is no longer a FIFO"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(readFile(target) == "keep me") << "the file the link names was written over";
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"in.wav", "out.wav", "precious"}));
}

// A folder that cannot take the temporary is named, before the effect runs: the output's own, or
// that of the file a link names.
TEST(OutputFileTest, AReadOnlyFolderIsNamed) {
    if (!pluginBuilt("libventaro.so")) GTEST_SKIP() << "libventaro.so is not built";
    prepareFixtures();
    const std::string folder = freshFolder("read-only");
    const std::string links = freshFolder("links-into-read-only");
    std::ofstream(folder + "/old.wav") << "old";
    for (const std::string name : {"new.wav", "old.wav"}) {
        ASSERT_EQ(symlink((folder + "/" + name).c_str(), (links + "/" + name).c_str()), 0);
    }
    const FolderMode readOnly(folder, 0555);
    for (const std::string& out :
         {folder + "/new.wav", folder + "/old.wav", links + "/new.wav", links + "/old.wav"}) {
        SCOPED_TRACE(out);
        const RunResult result = runHost({"windns", "--out", out}, {.withoutWriteOverride = true});
        if (cannotDropWriteOverride(result)) GTEST_SKIP() << "root cannot drop CAP_DAC_OVERRIDE";
        EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
        EXPECT_NE(result.err.find("windns: cannot write " + out + ": the folder " + folder + " "),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.out.find("blocks of"), std::string::npos) << result.out;
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"old.wav"});
        EXPECT_EQ(readFile(folder + "/old.wav"), "old");
        EXPECT_EQ(namesIn(links), (std::set<std::string>{"new.wav", "old.wav"}));
        struct stat st {};
        EXPECT_TRUE(lstat((links + "/new.wav").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    }
}

// A file the user cannot write is refused before the effect runs, as a shell's > refuses it,
// though its folder would take the temporary that replaces it: named itself or through a link.
TEST(OutputFileTest, AFileTheUserCannotWriteIsRefused) {
    if (!pluginBuilt("libventaro.so")) GTEST_SKIP() << "libventaro.so is not built";
    prepareFixtures();
    const std::string folder = freshFolder("read-only-file");
    const std::string file = folder + "/old.wav";
    std::ofstream(file) << "old";
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    const std::string link = freshFolder("link-to-read-only-file") + "/out.wav";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    for (const std::string& out : {file, link}) {
        SCOPED_TRACE(out);
        const RunResult result = runHost({"windns", "--out", out}, {.withoutWriteOverride = true});
        if (cannotDropWriteOverride(result)) GTEST_SKIP() << "root cannot drop CAP_DAC_OVERRIDE";
        EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
        EXPECT_NE(result.err.find("windns: cannot write " + out + ": Permission denied\n"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.out.find("blocks of"), std::string::npos) << result.out;
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"old.wav"});
        EXPECT_EQ(readFile(file), "old");
        struct stat st {};
        EXPECT_TRUE(lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    }
}

constexpr uid_t kNobody = 65534;  // also the group's id

// A replaced output keeps its mode and, as far as the host may set it, its owner: a private file
// is not made world-readable, nor anyone else's file the host's. A group the host may not give it
// (it runs without CAP_CHOWN and is not in the group) reads no more than others do. An audio file
// is never run: it has no set-user-ID or set-group-ID bit, whoever replaces it.
TEST(OutputFileTest, AReplacedFileKeepsItsModeAndOwner) {
    if (!pluginBuilt("libventaro.so")) GTEST_SKIP() << "libventaro.so is not built";
    prepareFixtures();
    const std::function<bool()> withoutChown = [] {
        return prctl(PR_CAPBSET_DROP, CAP_CHOWN, 0, 0, 0) == 0;
    };
    struct Row {
        const char* name;
        mode_t mode;
        uid_t owner;
        gid_t group;
        std::function<bool()> setUp;
        mode_t keptMode;
        uid_t keptOwner;
        gid_t keptGroup;
    };
    const uid_t self = geteuid();
    const gid_t group = getegid();
    std::string notRun;
    for (const Row& row :
         {Row{"another user's private file", 0600, kNobody, kNobody, nullptr, 0600, kNobody,
              kNobody},
          Row{"another group's, no unnamed files", 0640, self, kNobody, withoutUnnamedFiles, 0640,
              self, kNobody},
          Row{"the user's own", 0604, self, group, nullptr, 0604, self, group},
          Row{"the user's own set-ID file", 06755, self, group, nullptr, 0755, self, group},
          Row{"a group the host may not give", 02664, self, kNobody, withoutChown, 0644, self,
              group}}) {
        SCOPED_TRACE(row.name);
        // Only root gives a file away.
        if (self != 0 && (row.owner != self || row.group != group)) {
            notRun += std::string(notRun.empty() ? "" : ", ") + row.name;
            continue;
        }
        const std::string folder = freshFolder("replaced");
        const std::string out = folder + "/out.wav";
        std::ofstream(out) << "old";
        ASSERT_EQ(chown(out.c_str(), row.owner, row.group), 0) << std::strerror(errno);
        ASSERT_EQ(chmod(out.c_str(), row.mode), 0);
        const RunResult result = runHost({"windns", "--out", out}, {.setUp = row.setUp});
        if (cannotSetUp(result)) {
            notRun += std::string(notRun.empty() ? "" : ", ") + row.name;
            continue;
        }
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(readFloatWav(out).frames(), 48000u);
        struct stat st {};
        ASSERT_EQ(lstat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, row.keptMode);
        EXPECT_EQ(st.st_uid, row.keptOwner);
        EXPECT_EQ(st.st_gid, row.keptGroup);
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"out.wav"});
    }
    if (!notRun.empty()) {
        GTEST_SKIP() << "not run without root, or the rights to filter the host's system calls or "
                        "drop its CAP_CHOWN: "
                     << notRun;
    }
}

// A link named by --out is written through to the file it names, made when missing, as a shell's
// > writes: the link stays a link, and the temporary goes beside the file.
TEST(OutputFileTest, ALinkIsWrittenThroughToItsTarget) {
    if (!pluginBuilt("libventaro.so")) GTEST_SKIP() << "libventaro.so is not built";
    prepareFixtures();
    struct Row {
        const char* name;
        bool targetExists;
        bool throughASecondLink;  // out.wav names hop.wav by its full name, hop.wav the file
    };
    for (const Row& row :
         {Row{"a link to a file", true, false}, Row{"a dangling link", false, false},
          Row{"a link to a link", true, true}}) {
        SCOPED_TRACE(row.name);
        const std::string links = freshFolder("link");
        const std::string real = freshFolder("link-target");
        if (row.targetExists) std::ofstream(real + "/target.wav") << "old";
        std::set<std::string> linkNames = {"out.wav"};
        std::string linkTo = "../link-target/target.wav";
        if (row.throughASecondLink) {
            ASSERT_EQ(symlink(linkTo.c_str(), (links + "/hop.wav").c_str()), 0);
            linkTo = links + "/hop.wav";
            linkNames.insert("hop.wav");
        }
        ASSERT_EQ(symlink(linkTo.c_str(), (links + "/out.wav").c_str()), 0);
        const RunResult result = runHost({"windns", "--out", links + "/out.wav"});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.out.find("output: " + links + "/out.wav"), std::string::npos)
            << result.out;
        EXPECT_EQ(readFloatWav(real + "/target.wav").frames(), 48000u);
        EXPECT_EQ(namesIn(real), std::set<std::string>{"target.wav"});
        EXPECT_EQ(namesIn(links), linkNames);
        std::error_code notALink;
        EXPECT_EQ(std::filesystem::read_symlink(links + "/out.wav", notALink).string(), linkTo)
            << "the link was replaced";
    }
}

// The host follows the output's links itself and counts them as the kernel does, a link that stands
// for a folder of the name once: what the kernel opens through its 40 links is written, and one
// link more is too many.
TEST(OutputFileTest, TheOutputsLinksAreCountedAsTheKernelCountsThem) {
    if (!pluginBuilt("libventaro.so")) GTEST_SKIP() << "libventaro.so is not built";
    prepareFixtures();
    for (const int chain : {39, 40}) {
        SCOPED_TRACE(std::to_string(chain) + " links after the folder's");
        const std::string top = freshFolder("link-count");
        const std::string real = top + "/real";
        ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
        ASSERT_EQ(symlink("real", (top + "/d").c_str()), 0);
        for (int i = 1; i <= chain; ++i) {
            const std::string to = i == chain ? "t.wav" : "l" + std::to_string(i + 1);
            ASSERT_EQ(symlink(to.c_str(), (real + "/l" + std::to_string(i)).c_str()), 0);
        }
        std::ofstream(real + "/t.wav") << "old";
        const std::string out = top + "/d/l1";
        const int fd = open(out.c_str(), O_RDONLY | O_CLOEXEC);
        const bool kernelFollows = fd >= 0;
        if (fd >= 0) close(fd);
        ASSERT_EQ(kernelFollows, chain == 39) << "the scratch folder's own path holds a link";
        const RunResult result = runHost({"windns", "--out", out});
        if (kernelFollows) {
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_EQ(readFloatWav(real + "/t.wav").frames(), 48000u);
        } else {
            EXPECT_EQ(result.exitStatus, 1) << result.err;
            EXPECT_NE(result.err.find("cannot write " + out + ": " + std::strerror(ELOOP)),
                      std::string::npos)
                << result.err;
            EXPECT_TRUE(readFile(real + "/t.wav") == "old") << "the link's target was written";
        }
    }
}

// In a folder that is sticky and that everyone writes, as the shared temporary folder is, a link is
// followed and a file replaced only when it is the user's own or the folder owner's, whatever the
// machine's own protection of such folders: else anyone could have the host write over root's
// files through a link, or give root's output to whoever made the file first. Each link of a chain
// counts, and so does a link that stands for a folder of the name; a folder that is not both
// sticky and written by all is as any other.
TEST(OutputFileTest, InASharedFolderOnlyTheUsersOrTheFolderOwnersLinksAndFilesAreTaken) {
    if (!pluginBuilt("libventaro.so")) GTEST_SKIP() << "libventaro.so is not built";
    if (geteuid() != 0) GTEST_SKIP() << "only root plants another user's links and files";
    prepareFixtures();
    enum class Planted {
        kLink,        // out.wav in the shared folder, a link to a root-only file
        kSecondLink,  // hop.wav there, that link, which out.wav, root's link elsewhere, names
        kFile,        // out.wav in the shared folder, a file
        kFolderLink,  // d in the shared folder, a link to the secret's folder, which out names
        kFolderLinkBehindOwnLink,  // that link, named by root's out.wav elsewhere
    };
    struct Row {
        const char* name;
        Planted planted;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t plantedOwner;
        bool refused;
    };
    for (const Row& row :
         {Row{"another user's link", Planted::kLink, 01777, 0, kNobody, true},
          Row{"another user's link second in a chain", Planted::kSecondLink, 01777, 0, kNobody,
              true},
          Row{"another user's file", Planted::kFile, 01777, 0, kNobody, true},
          Row{"another user's link as a folder of the name", Planted::kFolderLink, 01777, 0,
              kNobody, true},
          Row{"another user's link as a folder behind the user's own link",
              Planted::kFolderLinkBehindOwnLink, 01777, 0, kNobody, true},
          Row{"the user's own link as a folder of the name", Planted::kFolderLink, 01777, kNobody,
              0, false},
          Row{"the user's own link", Planted::kLink, 01777, kNobody, 0, false},
          Row{"the user's own file", Planted::kFile, 01777, kNobody, 0, false},
          Row{"a link of the folder's owner", Planted::kLink, 01777, kNobody, kNobody, false},
          Row{"a file of the folder's owner", Planted::kFile, 01777, kNobody, kNobody, false},
          Row{"another user's link, a folder not written by all", Planted::kLink, 01770, 0, kNobody,
              false},
          Row{"another user's file, a folder not written by all", Planted::kFile, 01770, 0, kNobody,
              false},
          Row{"another user's link, a folder not sticky", Planted::kLink, 0777, 0, kNobody,
              false}}) {
        SCOPED_TRACE(row.name);
        const std::string shared = freshFolder("shared");
        const std::string own = freshFolder("own");
        const std::string secretFolder = freshFolder("secret");
        const std::string secret = secretFolder + "/secret";
        std::ofstream(secret) << "secret";
        ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
        const bool file = row.planted == Planted::kFile;
        const bool folderLink =
            row.planted == Planted::kFolderLink || row.planted == Planted::kFolderLinkBehindOwnLink;
        const bool ownLink =
            row.planted == Planted::kSecondLink || row.planted == Planted::kFolderLinkBehindOwnLink;
        const std::string planted = shared + (folderLink                            ? "/d"
                                              : row.planted == Planted::kSecondLink ? "/hop.wav"
                                                                                    : "/out.wav");
        if (file) {
            std::ofstream(planted) << "planted";
            ASSERT_EQ(chmod(planted.c_str(), 0644), 0);
        } else {
            ASSERT_EQ(symlink(folderLink ? secretFolder.c_str() : secret.c_str(), planted.c_str()),
                      0);
        }
        ASSERT_EQ(lchown(planted.c_str(), row.plantedOwner, row.plantedOwner), 0);
        std::string out = folderLink ? planted + "/secret" : shared + "/out.wav";
        if (ownLink) {
            const std::string named = folderLink ? out : planted;
            out = own + "/out.wav";
            ASSERT_EQ(symlink(named.c_str(), out.c_str()), 0);
        }
        ASSERT_EQ(chown(shared.c_str(), row.folderOwner, row.folderOwner), 0);
        ASSERT_EQ(chmod(shared.c_str(), row.folderMode), 0);
        const RunResult result = runHost({"windns", "--out", out});
        const std::string written = file ? planted : secret;
        if (row.refused) {
            EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
            EXPECT_NE(result.err.find("windns: cannot write " + out + ": Permission denied\n"),
                      std::string::npos)
                << result.err;
            EXPECT_EQ(result.out.find("blocks of"), std::string::npos) << result.out;
            EXPECT_TRUE(readFile(written) == (file ? "planted" : "secret"))
                << written << " was written over";
        } else {
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_EQ(readFloatWav(written).frames(), 48000u);
        }
        // Replaced or not, the file keeps its mode and owner, and the links stay links.
        struct stat st {};
        ASSERT_EQ(lstat(written.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, file ? 0644u : 0600u);
        EXPECT_EQ(st.st_uid, file ? row.plantedOwner : 0);
        if (!file) {
            EXPECT_TRUE(lstat(planted.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                << planted << " is no longer a link";
        }
        EXPECT_EQ(namesIn(shared), std::set<std::string>{planted.substr(shared.size() + 1)});
        EXPECT_EQ(namesIn(own),
                  ownLink ? std::set<std::string>{"out.wav"} : std::set<std::string>{});
        EXPECT_EQ(namesIn(secretFolder), std::set<std::string>{"secret"});
    }
}

// SIGINT, SIGTERM or SIGHUP in the middle of a run end it as interrupted (128 + the signal), with
// no temporary left, named or not, and an existing output as it was; until then a named
// temporary is readable by no more than that output, and its name, cut to fit, is still whole
// UTF-8.
TEST(OutputFileTest, AnInterruptedRunLeavesNothing) {
    if (!pluginBuilt("libventaro.so")) GTEST_SKIP() << "libventaro.so is not built";
    prepareFixtures();
    std::string twoByteLetters;  // é, 125 times
    for (int i = 0; i < 125; ++i) twoByteLetters += "\xc3\xa9";
    struct Row {
        int signal;
        bool unnamedFiles;
        std::string out;
        std::string temporary;  // the named temporary the run has; none when empty
    };
    for (const Row& row :
         {Row{SIGINT, true, "out.wav", ""}, Row{SIGINT, false, "out.wav", "out.wav.partial"},
          // 255 bytes, the folder's limit: a cut at 240 bytes, room for ".partial-XXXXXX", would
          // split the 120th two-byte letter, which goes whole.
          Row{SIGTERM, false, "x" + twoByteLetters + ".wav",
              "x" + twoByteLetters.substr(0, 2 * 119) + ".partial"},
          Row{SIGHUP, false, "out.wav", "out.wav.partial"}}) {
        SCOPED_TRACE(std::string(strsignal(row.signal)) +
                     (row.unnamedFiles ? ", unnamed files" : ", no unnamed files"));
        const std::string folder = freshFolder("interrupted");
        const std::string in = folder + "/in.wav";
        const std::string out = folder + "/" + row.out;
        ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
        std::ofstream(out) << "old";
        ASSERT_EQ(chmod(out.c_str(), 0600), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(out.c_str(), kNobody, kNobody), 0);
        }
        // Opened for reading too, so that neither this open nor the host's waits for the other.
        const int writer = open(in.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writer, 0) << std::strerror(errno);
        const std::string bytes = silentStereoWav(96000);
        std::atomic<pid_t> host{0};
        RunResult result;
        std::thread run([&] {
            result = runHost({"windns", "--in", in, "--out", out},
                             {.setUp = row.unnamedFiles ? nullptr : withoutUnnamedFiles,
                              .started = [&](pid_t pid) { host = pid; }});
        });
        // Once more of the input is in than a FIFO holds, the host has made its output.
        const bool reading = writeAll(writer, bytes.substr(0, bytes.size() * 3 / 4),
                                      std::chrono::steady_clock::now() + std::chrono::seconds(20));
        EXPECT_TRUE(reading) << "the host did not read the first part of its input within 20 s";
        std::set<std::string> temporaries = namesIn(folder);
        temporaries.erase("in.wav");
        temporaries.erase(row.out);
        EXPECT_EQ(temporaries, row.temporary.empty() ? std::set<std::string>{}
                                                     : std::set<std::string>{row.temporary});
        for (const std::string& name : temporaries) {
            struct stat st {};
            EXPECT_EQ(lstat((folder + "/" + name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 077, 0u) << name << " is readable by more than " << out;
        }
        // Only a host still reading: one that has ended may have been reaped, and its id given to
        // another process.
        if (const pid_t pid = host; reading && pid > 0) kill(pid, row.signal);
        run.join();
        close(writer);
        if (cannotSetUp(result)) GTEST_SKIP() << "cannot filter the host's system calls";
        EXPECT_EQ(result.exitStatus, 128 + row.signal) << result.err;
        EXPECT_EQ(namesIn(folder), (std::set<std::string>{"in.wav", row.out}));
        EXPECT_EQ(readFile(out), "old");
    }
}

// For a setUp: the files the host writes end at 64 KiB, a third of its output; a core dump (the
// default of SIGXFSZ) is none.
bool limitFileSize() {
    const rlimit fileSize{64 * 1024, 64 * 1024};
    const rlimit noCore{0, 0};
    return setrlimit(RLIMIT_CORE, &noCore) == 0 && setrlimit(RLIMIT_FSIZE, &fileSize) == 0;
}

// A file that would grow past the size limit and a FIFO whose reader leaves are each a one-line
// error, exit 1, with nothing left behind.
TEST(OutputFileTest, AFileTooLargeOrAReaderGoneIsAnError) {
    if (!pluginBuilt("libventaro.so")) GTEST_SKIP() << "libventaro.so is not built";
    prepareFixtures();
    for (const bool unnamedFiles : {true, false}) {
        SCOPED_TRACE(unnamedFiles ? "too large, unnamed files" : "too large, no unnamed files");
        const std::string folder = freshFolder("too-large");
        const std::string out = folder + "/out.wav";
        std::ofstream(out) << "old";
        const RunResult result =
            runHost({"windns", "--out", out}, {.setUp = [unnamedFiles] {
                        return limitFileSize() && (unnamedFiles || withoutUnnamedFiles());
                    }});
        if (cannotSetUp(result)) GTEST_SKIP() << "cannot limit the host's files";
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_NE(result.err.find("windns: cannot write " + out + ": File too large"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(namesIn(folder), std::set<std::string>{"out.wav"});
        EXPECT_EQ(readFile(out), "old");
    }
    {
        SCOPED_TRACE("a FIFO whose reader leaves");
        const std::string fifo = freshFolder("reader-gone") + "/out.wav";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        FifoReader reader(fifo, std::chrono::seconds(20), 1);
        const RunResult result = runHost({"windns", "--out", fifo});
        reader.thread.join();
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_NE(result.err.find("windns: cannot write " + fifo + ": Broken pipe\n"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(namesIn(scratchDir() + "/reader-gone"), std::set<std::string>{"out.wav"});
    }
}

// For a setUp: /dev read-only to the host, in a mount namespace of its own, so that a host that
// put its temporary beside /dev/stdout and renamed it over (as one did) could not do it to the
// machine's. Writing to its devices still works.
bool withReadOnlyDev() {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("/dev", "/dev", nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
           mount(nullptr, "/dev", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// The names of standard output are written in place, a file or a FIFO behind them, and the
// report then goes to standard error.
TEST(OutputFileTest, StandardOutputIsWrittenInPlace) {
    if (!pluginBuilt("libventaro.so")) GTEST_SKIP() << "libventaro.so is not built";
    prepareFixtures();
    for (const std::string path : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        for (const bool fifo : {false, true}) {
            SCOPED_TRACE(path + (fifo ? " on a FIFO" : " on a file"));
            const std::string folder = freshFolder("standard-output");
            const std::string stdoutPath = folder + "/stdout";
            if (fifo) {
                ASSERT_EQ(mkfifo(stdoutPath.c_str(), 0600), 0);
            } else {
                // A set-ID file stays one through a cut by root; the WAV file written to it
                // must not.
                std::ofstream(stdoutPath) << "old";
                ASSERT_EQ(chmod(stdoutPath.c_str(), 06755), 0);
            }
            std::optional<FifoReader> reader;
            if (fifo) reader.emplace(stdoutPath, std::chrono::seconds(20));
            const RunResult result = runHost({"windns", "--out", path},
                                             {.setUp = withReadOnlyDev, .stdoutPath = stdoutPath});
            if (reader) reader->thread.join();
            if (cannotSetUp(result)) {
                GTEST_SKIP() << "cannot give the host a read-only /dev of its own (it needs root "
                                "or CAP_SYS_ADMIN)";
            }
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_NE(result.err.find("50 blocks of 960 frames"), std::string::npos) << result.err;
            EXPECT_NE(result.err.find("output: " + path + "\n"), std::string::npos) << result.err;
            if (reader) std::ofstream(folder + "/copy.wav", std::ios::binary) << reader->bytes;
            const FloatWav wav = readFloatWav(fifo ? folder + "/copy.wav" : stdoutPath);
            EXPECT_EQ(wav.channels, 2) << "standard output holds no WAV file alone";
            EXPECT_EQ(wav.frames(), 48000u);
            struct stat st {};
            ASSERT_EQ(lstat(stdoutPath.c_str(), &st), 0);
            EXPECT_EQ(fifo ? S_ISFIFO(st.st_mode) : S_ISREG(st.st_mode), true);
            if (!fifo) {
                EXPECT_EQ(st.st_mode & 07777, 0755u) << "a set-ID bit kept";
            }
        }
    }
}

std::string storedEngine() {
    std::ifstream file(scratchDir() + "/device-root/data/property/persistent_properties");
    const std::string key = "persist.vendor.audio.effectimplenter=";
    std::string line, value;
    while (std::getline(file, line)) {
        if (line.rfind(key, 0) == 0) value = line.substr(key.size());
    }
    return value;
}

// How each engine sounds over the generated tones: the supplier's engine gives the same signal
// on both sides of every frame, the spatial-audio engine does not.
bool soundsLikeVexal(const float* stereo, size_t frames) {
    for (size_t f = 0; f < frames; ++f) {
        if (stereo[2 * f] != stereo[2 * f + 1]) return false;
    }
    return true;
}

// The engine named on the command line is heard from the first block and stored, whatever an
// earlier run on the same device stored; a switch then fades out that engine and fades in the
// other, on every run.
TEST(SpatializerJobTest, TheEngineAskedForIsHeardAndStored) {
    if (!pluginBuilt("libtorvane.so")) GTEST_SKIP() << "libtorvane.so is not built";
    prepareFixtures();
    constexpr size_t kFramesPerBlock = 960;
    constexpr size_t kSwitchBlock = 50;  // 1 s
    constexpr size_t kFadeOutEnd = kSwitchBlock + 5;
    constexpr size_t kFadeInEnd = kFadeOutEnd + 6;
    struct Row {
        std::string engine;
        bool switchAt1s;
    };
    for (const Row& row : {Row{"vexal", false}, Row{"varnok", false}, Row{"vexal", false},
                           Row{"varnok", true}, Row{"varnok", true}, Row{"vexal", true}}) {
        SCOPED_TRACE(row.engine + (row.switchAt1s ? " switching at 1 s" : ""));
        const std::string out = scratchDir() + "/engine.wav";
        std::vector<std::string> args = {"torvane", "--engine", row.engine, "--out", out};
        if (row.switchAt1s) args.insert(args.end(), {"--switch-at", "1"});
        const RunResult result = runHost(args);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const std::string other = row.engine == "vexal" ? "varnok" : "vexal";
        EXPECT_EQ(storedEngine(), row.switchAt1s ? other : row.engine);
        const FloatWav wav = readFloatWav(out);
        ASSERT_EQ(wav.channels, 2);
        const size_t blocks = wav.frames() / kFramesPerBlock;
        ASSERT_GT(blocks, kFadeInEnd);
        for (size_t b = 0; b < blocks; ++b) {
            const bool afterTheSwitch = row.switchAt1s && b >= kFadeOutEnd;
            // The last fade-in pass still carries some of the fade; the steady state follows.
            if (row.switchAt1s && b + 1 == kFadeInEnd) continue;
            const std::string heard = afterTheSwitch ? other : row.engine;
            EXPECT_EQ(soundsLikeVexal(&wav.samples[2 * b * kFramesPerBlock], kFramesPerBlock),
                      heard == "vexal")
                << "block " << b << " should sound like " << heard;
        }
    }
}

// When the store cannot take the engine choice, the plug-in's context starts with what the store
// holds: the host says so and writes nothing rather than name an engine it does not render.
TEST(SpatializerJobTest, AnEngineChoiceTheStoreCannotTakeIsRefused) {
    if (!pluginBuilt("libtorvane.so")) GTEST_SKIP() << "libtorvane.so is not built";
    prepareFixtures();
    struct Row {
        const char* name;
        bool storeOverItsBound;  // else the store's folder is read-only
        std::string engine;
        int exitStatus;
    };
    // Only the read-only folder needs root to give up writing where the mode bits say no; where
    // it cannot, that row is left out and the others still run.
    bool readOnlyRowLeftOut = false;
    for (const Row& row : {Row{"store over its bound", true, "vexal", 1},
                           Row{"read-only store folder", false, "vexal", 1},
                           // The store, unread, reads as the default, which is what is asked.
                           Row{"store over its bound, the default engine", true, "varnok", 0}}) {
        SCOPED_TRACE(std::string(row.name) + ", " + row.engine);
        const std::string root = freshFolder("engine-root");
        const std::string storeFolder = root + "/data/property";
        std::filesystem::create_directories(storeFolder);
        if (row.storeOverItsBound) {
            std::ofstream(storeFolder + "/persistent_properties")
                << "persist.vendor.test.filler=" << std::string(1100 * 1024, 'x') << "\n";
        }
        const FolderMode storeMode(storeFolder, row.storeOverItsBound ? 0700 : 0555);
        const std::string folder = freshFolder("engine-out");
        const RunResult result =
            runHost({"torvane", "--engine", row.engine, "--out", folder + "/engine.wav"},
                    {.env = {"EFFECT_DEVICE_ROOT=" + root},
                     .withoutWriteOverride = !row.storeOverItsBound});
        if (cannotDropWriteOverride(result)) {
            readOnlyRowLeftOut = true;
            continue;
        }
        EXPECT_EQ(result.exitStatus, row.exitStatus) << result.out << result.err;
        if (row.exitStatus == 0) {
            EXPECT_NE(result.out.find("engine: " + row.engine), std::string::npos) << result.out;
            EXPECT_EQ(namesIn(folder), std::set<std::string>{"engine.wav"});
            continue;
        }
        EXPECT_NE(result.err.find("torvane: the engine choice vexal could not be stored"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.out.find("engine: vexal"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("block"), std::string::npos) << result.out;
        EXPECT_TRUE(namesIn(folder).empty()) << "output written";
    }
    if (readOnlyRowLeftOut) {
        GTEST_SKIP() << "root cannot drop CAP_DAC_OVERRIDE: the read-only store folder is untested";
    }
}

// Another host on the same device can store its own engine choice after this host stored its
// choice and before the effect opens, and the context then starts with that one: the host says
// so and writes nothing rather than name an engine it does not render.
TEST(SpatializerJobTest, AnEngineChoiceAnotherHostReplacesBeforeTheOpenIsRefused) {
    const std::string rivalHost = kPluginDir + "/libeffect_host_rival_host.so";
    if (!pluginBuilt("libtorvane.so")) GTEST_SKIP() << "libtorvane.so is not built";
    prepareFixtures();
    for (const std::string engine : {"vexal", "varnok"}) {
        SCOPED_TRACE(engine);
        const std::string other = engine == "vexal" ? "varnok" : "vexal";
        const std::string folder = freshFolder("rival-out");
        const RunResult result = runHost({"torvane", "--plugin", rivalHost, "--engine", engine,
                                          "--out", folder + "/engine.wav"});
        EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
        EXPECT_NE(result.err.find("torvane: the engine choice " + engine + " was replaced"),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("the plug-in renders " + other + ", no output written"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.out.find("engine: "), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("block"), std::string::npos) << result.out;
        EXPECT_TRUE(namesIn(folder).empty()) << "output written";
    }
}

// An output that cannot be made when the job comes to make it leaves the stored engine choice as
// it was. Here its folder goes away while the host waits for its input, after the output's
// check at the start.
TEST(SpatializerJobTest, AnOutputThatCannotBeMadeLeavesTheStoredEngine) {
    if (!pluginBuilt("libtorvane.so")) GTEST_SKIP() << "libtorvane.so is not built";
    prepareFixtures();
    const std::string stored = storedEngine();
    // The engine not stored now, so that storing it would be a change.
    const std::string engine = stored == "vexal" ? "varnok" : "vexal";
    const std::string folder = freshFolder("vanishing-output");
    const std::string in = folder + "/in.wav";
    const std::string out = folder + "/gone/out.wav";
    std::filesystem::create_directories(folder + "/gone");
    ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
    std::string bytes = wavHeader(6, 960, 3, 4);
    bytes.append(static_cast<size_t>(6) * 960 * 4, '\0');
    RunResult result;
    std::thread host([&] {
        result = runHost({"torvane", "--in", in, "--engine", engine, "--out", out});
    });
    // Opening to write without waiting fails until the host has opened its input to read, which
    // it does once its output has passed the check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int writer = -1;
    while (writer < 0 && std::chrono::steady_clock::now() < deadline) {
        writer = open(in.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(writer, 0) << "the host did not open its input within 20 s";
    std::filesystem::remove(folder + "/gone");
    if (writer >= 0) {
        EXPECT_TRUE(writeAll(writer, bytes, deadline))
            << "the host did not read its input within 20 s";
        close(writer);
    }
    host.join();
    EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
    EXPECT_NE(result.err.find("torvane: cannot write " + out), std::string::npos) << result.err;
    EXPECT_EQ(storedEngine(), stored) << "the engine choice " << engine << " was stored";
    EXPECT_EQ(result.out.find("engine: "), std::string::npos) << result.out;
}

TEST(NumbersTest, TakeOnlyAWholeFiniteNumberInRange) {
    using effect_host::parseFloat;
    using effect_host::parseInteger;
    using effect_host::parseReal;
    using effect_host::parseWord;
    EXPECT_EQ(parseInteger("42", 0, 100), 42);
    EXPECT_EQ(parseInteger("-0x10", -100, 100), -16);
    EXPECT_EQ(parseInteger("100", 0, 100), 100);
    for (const char* bad : {"", " 1", "1 ", "1x", "abc", "101", "-1", "99999999999999999999"}) {
        EXPECT_FALSE(parseInteger(bad, 0, 100).has_value()) << bad;
    }
    EXPECT_EQ(parseWord("4294967295"), 0xFFFFFFFFu);
    EXPECT_EQ(parseWord("-2147483648"), 0x80000000u);
    for (const char* bad :
         {"4294967296", "4294967297", "4294967314", "-2147483649", "0x100000000"}) {
        EXPECT_FALSE(parseWord(bad).has_value()) << bad;
    }
    using effect_host::parseDecimal;
    EXPECT_EQ(parseDecimal("010", 0, 100), 10);
    EXPECT_EQ(parseDecimal("-090", -100, 100), -90);
    for (const char* bad : {"0x10", "1e2", " 1", "101"}) {
        EXPECT_FALSE(parseDecimal(bad, 0, 100).has_value()) << bad;
    }
    EXPECT_EQ(parseReal("1.5", 0.0, 2.0), 1.5);
    EXPECT_EQ(parseReal("0", 0.0, 2.0), 0.0);
    EXPECT_EQ(parseReal("010.5", 0.0, 20.0), 10.5);
    EXPECT_EQ(parseReal("1e-320", 0.0, 2.0), 1e-320);
    for (const char* bad : {"nan", "inf", "-inf", "1e300", "-0.5", "2.5", "1.5s", "", " 1", "0x1",
                            "+0x1p0", "-0x1p-2", "1e999"}) {
        EXPECT_FALSE(parseReal(bad, 0.0, 2.0).has_value()) << bad;
    }
    EXPECT_EQ(parseFloat("-2.5"), -2.5f);
    for (const char* bad : {"1e39", "-1e39", "nan", "a"}) {
        EXPECT_FALSE(parseFloat(bad).has_value()) << bad;
    }
}

}  // namespace
