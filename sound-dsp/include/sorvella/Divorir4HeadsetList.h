// Reader of the sound-enhancement module's resource files: yields the headset model ids.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#define DIVORIR_EXPORT __attribute__((visibility("default")))

// The largest resource file read. Real ones hold a few dozen models of a few KiB each; a larger
// file is refused (error log) rather than read whole into memory on the command thread.
constexpr long long kMaxResourceFileBytes = 4LL * 1024 * 1024;

// A loaded payload; cursor walks from data to data + length.
struct tag_Divorir4_CHeadphoneFX_BinFileMemory {
    uint8_t* data = nullptr;  // owned (malloc)
    int32_t length = 0;
    uint8_t* cursor = nullptr;
};

// Receives the 4 value bytes after a "MAXS" tag.
struct CHeadphoneFX_FilterParamReadStruct {
    uint8_t maxs[4] = {};
};

// Load a headphone file / a main file into mem; return the payload bytes read (0: nothing).
// The payload never exceeds the bytes the file holds; a file above kMaxResourceFileBytes loads
// nothing.
DIVORIR_EXPORT size_t loadFileBinToMemory(FILE* file, tag_Divorir4_CHeadphoneFX_BinFileMemory* mem);
DIVORIR_EXPORT size_t
loadFileBinToMemory_OriginalDivorir(FILE* file, tag_Divorir4_CHeadphoneFX_BinFileMemory* mem);
DIVORIR_EXPORT void readBinFileMemInit(tag_Divorir4_CHeadphoneFX_BinFileMemory* mem);
DIVORIR_EXPORT size_t readBinFileMem(void* out, size_t size, size_t count,
                                     tag_Divorir4_CHeadphoneFX_BinFileMemory* mem);
DIVORIR_EXPORT size_t seekBinFileMem(tag_Divorir4_CHeadphoneFX_BinFileMemory* mem, size_t n);
DIVORIR_EXPORT void skipModelDataChunkInBinFileMem(tag_Divorir4_CHeadphoneFX_BinFileMemory* mem);
DIVORIR_EXPORT std::vector<int> getFilterParamsFromBinMem(
    CHeadphoneFX_FilterParamReadStruct* read, tag_Divorir4_CHeadphoneFX_BinFileMemory* mem);

class DIVORIR_EXPORT Divorir4_HeadsetListHelper {
  public:
    // Model ids of the file at path, in file order; empty when it is no readable regular file.
    std::vector<int> getSupportedHeadsetList(std::string& path, bool headphoneFile);
};
