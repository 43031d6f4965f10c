#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "PluginLibrary.h"

namespace effect_host {

// "bb8c97a8-cc6c-11ec-9d64-0242ac120002" to its fields; nullopt for anything else.
std::optional<AudioUuid> parseUuid(std::string_view text);
// The text form above; the fields as they stand when the node is not six bytes.
std::string uuidToString(const AudioUuid& uuid);

// Writes one effect's descriptor for a person to read: name, implementor, type and
// implementation UUIDs, flags, loads and capability.
void printDescriptor(const Descriptor& descriptor, std::ostream& out);

// Lists the descriptors a plug-in gives for `uuids`: through queryEffect, or through the legacy
// record's get_descriptor. Returns 0 when every UUID gave a descriptor, else 1 (with a line
// saying which failed and why).
int listDescriptors(const PluginLibrary& plugin, const std::vector<std::string>& uuids,
                    std::ostream& out, std::ostream& err);

}  // namespace effect_host
