/*
 * Holds the process-wide content-processing code set, guarded by a mutex, and writes
 * parameter-value lists. The set starts as the library's own codes; the control functions replace
 * it or restore it, and isContentProcDisableParam searches it under the same lock. The list
 * builder collects entries in call order and serialises them as little-endian words.
 */
#include <korparamstorage/KorParamStorageControl.h>
#include <korparamstorage/KorParamStore.h>

#include <algorithm>
#include <mutex>

namespace vexal {

namespace {

// Built fresh on each call, so the defaults stay the same after any replacement.
std::vector<int32_t> ownCodes() {
    // The processing mode and the switches of the content-processing features.
    return {korParamCode("dom"),  korParamCode("deon"), korParamCode("ieon"), korParamCode("ngon"),
            korParamCode("geon"), korParamCode("aoon"), korParamCode("beon"), korParamCode("vbon"),
            korParamCode("ceon"), korParamCode("xvle")};
}

struct CodeSet {
    std::mutex lock;
    std::vector<int32_t> codes = ownCodes();
};

CodeSet& codeSet() {
    // Created on first use; local static initialisation is thread-safe.
    static CodeSet* set = new CodeSet();  // never destroyed: callers may run during exit
    return *set;
}

}  // namespace

bool KorParamStore::isContentProcDisableParam(int code) {
    CodeSet& set = codeSet();
    std::lock_guard guard(set.lock);
    // A linear search over the current set.
    return std::find(set.codes.begin(), set.codes.end(), code) != set.codes.end();
}

namespace korparamstorage_control {

void setContentProcCodes(std::initializer_list<int32_t> codes) {
    // Converts the list and delegates, so every replacement takes the same lock.
    setContentProcCodes(std::vector<int32_t>(codes));
}

void setContentProcCodes(const std::vector<int32_t>& codes) {
    CodeSet& set = codeSet();
    std::lock_guard guard(set.lock);
    set.codes = codes;
}

void resetContentProcCodes() {
    setContentProcCodes(ownCodes());
}

std::vector<int32_t> defaultContentProcCodes() {
    return ownCodes();
}

}  // namespace korparamstorage_control

KorParamListBuilder& KorParamListBuilder::commitDevice(audio_devices_t device) {
    mCommitDevice = device;
    return *this;
}

KorParamListBuilder& KorParamListBuilder::add(audio_devices_t device, int32_t code,
                                              std::vector<int32_t> values) {
    mEntries.push_back(Entry{device, code, std::move(values)});
    return *this;
}

std::vector<uint8_t> KorParamListBuilder::bytes(int32_t entryCountOverride) const {
    std::vector<uint8_t> out;
    // Writes the low byte first whatever the host order: 0x01020304 becomes 04 03 02 01.
    auto put = [&out](uint32_t word) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
    };
    put(mCommitDevice);
    // An override of 3 with only 2 entries written makes the parser run out of bytes and refuse
    // the list.
    put(static_cast<uint32_t>(entryCountOverride >= 0 ? entryCountOverride
                                                      : static_cast<int32_t>(mEntries.size())));
    for (const Entry& entry : mEntries) {
        put(entry.device);
        put(static_cast<uint32_t>(entry.code));
        // The count comes from the values themselves; an empty vector writes 0, which the parser
        // refuses.
        put(static_cast<uint32_t>(entry.values.size()));
        for (int32_t value : entry.values) put(static_cast<uint32_t>(value));
    }
    return out;
}

}  // namespace vexal
