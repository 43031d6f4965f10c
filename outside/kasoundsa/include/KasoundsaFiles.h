// The two data files of the spatial-audio engine stand-in.
//
// Both are little-endian: a 4-byte magic ("KSAM" model, "KSAC" speaker configuration), uint32
// format version 1, three int32 versions (model: version, then three int32 build-date words;
// configuration: config version), uint32 payload length (at most kMaxPayloadBytes), uint32
// checksum (the sum of the payload bytes), then the payload.
#pragma once

#include <cstdint>
#include <string>

namespace kasoundsa_files {

inline constexpr uint32_t kFormatVersion = 1;
inline constexpr uint32_t kMaxPayloadBytes = 1 << 20;

struct Versions {
    int32_t version[3] = {1, 2, 3};
    int32_t buildDate[3] = {2026, 12, 14};
    int32_t configVersion[3] = {4, 5, 6};
};

// Write a valid model or configuration file (parent folders must exist). False on an I/O error.
bool writeModelFile(const std::string& path, const Versions& versions = {});
bool writeConfigFile(const std::string& path, const Versions& versions = {});

// Read and check a file; 0, -2 when it cannot be opened, -22 when it is malformed. The versions
// read fill `versions` on success only.
int readModelFile(const std::string& path, Versions* versions);
int readConfigFile(const std::string& path, Versions* versions);

}  // namespace kasoundsa_files
