// The processing-mode parameter 'dom', the speaker class's 'svm' and the mono-speaker switch.
//
// A caller's 'dom' list is {v0, v1, v2, blocks...}, each block {id, length L, L values}. The
// driver caches a fixed layout instead: {mode, speaker count, N coefficients}, N = 12 per speaker
// (24 when mono). Every list is checked whole before anything changes: the blocks must tile the
// list exactly, and a speaker count taken from it must give a layout that one commit record can
// carry. Copies into the layout and into the saved block are cut to their room.
//
// All of it runs under mLock.
#include <korparamstorage/KorParamCache.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "DriverLog.h"
#include "OdspPayload.h"
#include "vexal/OdspDriver.h"

namespace vexal {
namespace {

constexpr audio_devices_t kSpeakerClass = 2;
constexpr int kValuesPerSpeaker = 12;
constexpr int kMonoCoefficients = 24;
constexpr int kFirstBlock = 3;  // v0, v1, v2 come first
// Most speakers whose layout (12 values each, plus mode and count) fits one commit record.
constexpr int kMaxSpeakers = static_cast<int>((payload::kMaxRecordValues - 2) / kValuesPerSpeaker);
constexpr int kMaxLayoutValues = kMaxSpeakers * kValuesPerSpeaker + 2;

constexpr int32_t kTwoSpeakerBlock[24] = {0x4000, 0, 0, 0x4000, 0x2D3F, 0x2D3F, 0x2000, 0x2000,
                                          0x4000, 0, 0, 0x4000, 0x4000, 0,      0,      0x4000,
                                          0x4000, 0, 0, 0x4000, 0x4000, 0,      0,      0x4000};
constexpr int32_t kFourSpeakerBlock[48] = {
    0x3333, 0,      0x2666, 0,      0,      0x3333, 0,      0x2666,  // front pair
    0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 0x3333, 0,
    0x2666, 0,      0,      0x3333, 0,      0x2666, 0x3333, 0,      0x2666, 0,
    0,      0x3333, 0,      0x2666, 0,      0,      0x4000, 0,      0,      0,
    0,      0x4000, 0,      0,      0x4000, 0,      0,      0,      0,      0x4000};
constexpr int32_t kFourSpeakerSvm2Block[48] = {0x4000, 0, 0x4000, 0, 0, 0x4000, 0, 0x4000};
constexpr int32_t kFourSpeakerMode1Block[8] = {0x4000, 0, 0x4000, 0, 0, 0x4000, 0, 0x4000};

// One block of a 'dom' list.
struct Block {
    int32_t id;
    int length;
    const int32_t* values;
};

// Calls visit(block) for each block in order; the list must have passed blocksTile().
template <typename Visit>
void forEachBlock(const int32_t* values, int count, Visit&& visit) {
    for (int i = kFirstBlock; i + 2 <= count;) {
        const int length = values[i + 1];
        visit(Block{values[i], length, values + i + 2});
        i += length + 2;
    }
}

// True when the blocks cover the list exactly: every length is at least 0 and ends inside it.
bool blocksTile(const int32_t* values, int count) {
    int i = kFirstBlock;
    while (i < count) {
        if (count - i < 2) return false;
        const int32_t length = values[i + 1];
        if (length < 0 || length > count - i - 2) return false;
        i += length + 2;
    }
    return true;
}

// The speaker count the first block with id 10, 1, 0 or 15 gives, or 0 when there is none.
int speakersFromBlocks(const int32_t* values, int count) {
    int speakers = 0;
    bool found = false;
    forEachBlock(values, count, [&](const Block& block) {
        if (found) return;
        switch (block.id) {
            case 10:
                speakers = block.length / 6;
                break;
            case 1:
                speakers = block.length / 2;
                break;
            case 0:
                speakers = block.length;
                break;
            case 15:
                speakers = block.length / 12;
                break;
            default:
                return;
        }
        found = true;
    });
    return found ? speakers : -1;
}

void copyCut(int32_t* to, int room, const int32_t* from, int count) {
    const int n = std::min(room, count);
    if (n > 0) std::memcpy(to, from, sizeof(int32_t) * n);
}

}  // namespace

int OdspDriver::domCoefficientCount() const {
    return mMonoSpeaker.load() ? kMonoCoefficients : mSpeakerCount * kValuesPerSpeaker;
}

// The saved block always matches the current layout: when the speaker count has changed since
// it was made, it is made again from the defaults of the new layout.
bool OdspDriver::resizeSavedDom(int count) {
    if (mSavedDomCoefficients != nullptr && mSavedDomCount == count) return false;
    delete[] mSavedDomCoefficients;
    mSavedDomCoefficients = new int32_t[count]();
    mSavedDomCount = count;
    if (mSpeakerCount == 4) {
        copyCut(mSavedDomCoefficients, count,
                mSvmMode == 2 ? kFourSpeakerSvm2Block : kFourSpeakerBlock, 48);
    } else if (mSpeakerCount == 2) {
        copyCut(mSavedDomCoefficients, count, kTwoSpeakerBlock, 24);
    }
    return true;
}

int OdspDriver::getProcessingMode(const int* values, int count) {
    if (values == nullptr) {
        __android_log_assert("pDom == __null", LOG_TAG, "%s() NULL pointer.", "getProcessingMode");
    }
    if (mMonoSpeaker.load()) {
        mSpeakerCount = 1;
    } else if (count >= 4 && values[1] == 0) {
        const int speakers = speakersFromBlocks(values, count);
        if (speakers == 0 || speakers > kMaxSpeakers) {
            ALOGE("%s(): a layout of %d speakers cannot be sent", "getProcessingMode", speakers);
            return -EINVAL;
        }
        if (speakers > 0) mSpeakerCount = speakers;
    }
    if (values[1] == 0 && (mMonoSpeaker.load() || values[2] == 0)) return 0;
    if (values[0] == 0) return 1;
    if (values[1] == 1) {
        int32_t hvm = 0;
        int room = 1;
        const KorParamCache* global = cacheFor(kGlobalParamSet);
        const bool cached =
            global != nullptr && global->get(paramCode("hvm"), &hvm, &room) == 0 && room == 1;
        return cached && hvm == 2 ? 9 : 8;
    }
    if (values[1] == 0) return mSvmMode == 3 ? 15 : 10;
    return 1;
}

int OdspDriver::setProcessingMode(audio_devices_t device, const int* values, int count) {
    if (count < 3) {
        ALOGE("%s(): Insufficient parameter value length with virtualizer enabled!", "setParam");
        return -EINVAL;
    }
    if (!blocksTile(values, count)) {
        ALOGE("%s(): 'dom' blocks do not fit the %d values given", "setParam", count);
        return -EINVAL;
    }
    const int mode = getProcessingMode(values, count);
    if (mode < 0) return mode;
    const bool mono = mMonoSpeaker.load();
    const int room = domCoefficientCount();  // N
    std::array<int32_t, kMaxLayoutValues> out{};
    int32_t* coefficients = out.data() + 2;
    out[0] = mode;
    const bool hasBlocks = count > kFirstBlock;

    if (device != kSpeakerClass) {
        out[1] = 2;
        copyCut(coefficients, room, kTwoSpeakerBlock, 4);
    } else {
        out[1] = mSpeakerCount;
        if (!mono) resizeSavedDom(room);
        if (mode == 0) {
            coefficients[0] = 0x4000;
            if (!mono) {
                coefficients[1] = 0x4000;
                bool copied = false;
                forEachBlock(values, count, [&](const Block& block) {
                    if (copied || block.id != 0) return;
                    copyCut(coefficients, room, block.values, block.length);
                    copied = true;
                });
            }
        } else if (hasBlocks) {
            bool matched = false;
            forEachBlock(values, count, [&](const Block& block) {
                if (block.id == mode) {
                    copyCut(coefficients, room, block.values, block.length);
                    matched = true;
                }
                if (block.id == 15 && mSavedDomCoefficients != nullptr) {
                    copyCut(mSavedDomCoefficients, mSavedDomCount, block.values, block.length);
                }
            });
            if (!matched) {
                if (mSpeakerCount == 4 && mode == 1) {
                    copyCut(coefficients, room, kFourSpeakerMode1Block, 8);
                } else if (mSpeakerCount == 4) {
                    if (mSavedDomCoefficients != nullptr) {
                        copyCut(coefficients, room, mSavedDomCoefficients, mSavedDomCount);
                    }
                } else if (mSpeakerCount == 2) {
                    copyCut(coefficients, room, kTwoSpeakerBlock, 24);
                }
            }
        }
    }
    return cacheFor(device)->set(paramCode("dom"), out.data(), room + 2);
}

void OdspDriver::onSpeakerSvm(int svm) {
    if (svm == mSvmMode) return;
    mSvmMode = svm;
    KorParamCache* speaker = cacheFor(kSpeakerClass);
    if (speaker == nullptr || speaker->get(paramCode("dom")) == nullptr) return;
    const int room = domCoefficientCount();
    std::array<int32_t, kMaxLayoutValues> dom{};
    int copied = room + 2;
    speaker->get(paramCode("dom"), dom.data(), &copied);
    if (dom[0] == 10 && mSavedDomCoefficients != nullptr && mSvmMode == 3) {
        dom.fill(0);
        dom[0] = 15;
        dom[1] = mSpeakerCount;
        copyCut(dom.data() + 2, room, mSavedDomCoefficients, mSavedDomCount);
        speaker->set(paramCode("dom"), dom.data(), room + 2);
    }
}

int OdspDriver::setMonoSpeaker(bool mono) {
    if (mono == mMonoSpeaker.load()) return 0;
    VXL_LOGD("%s(): mono speaker updated to %d", "setMonoSpeaker", mono);
    mMonoSpeaker.store(mono);
    if (!mono) return 0;
    {
        std::lock_guard<std::mutex> lock(mLock);
        KorParamCache* speaker = cacheFor(kSpeakerClass);
        if (speaker == nullptr) return 0;
        std::array<int32_t, kMonoCoefficients + 2> dom{};
        dom[0] = 0;
        dom[1] = 1;
        dom[2] = 0x4000;
        speaker->set(paramCode("dom"), dom.data(), static_cast<int>(dom.size()));
    }
    return commitChangedParams(kSpeakerClass);
}

}  // namespace vexal
