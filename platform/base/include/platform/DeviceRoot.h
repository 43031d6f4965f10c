// The folder that stands for the device's file system; the only way to reach fixed device paths.
//
// EFFECT_DEVICE_ROOT names it; it is resolved (symbolic links, "." and "..") before use. When
// unset, or when it resolves to "/" (as "/.", "//." or "/usr/.." do), a per-user folder is used:
// $XDG_STATE_HOME/effect-device-root, else $HOME/.local/state/effect-device-root, else
// /tmp/effect-device-root-<uid>. Nothing ever resolves to the real "/".
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Absolute, resolved path of the device root, without a trailing slash.
std::string deviceRoot();

// Maps a fixed device path ("/vendor/etc/x.xml", "/odm/...", "/data/...", or relative
// "vendor/lib/...") to the same path under the device root. Empty and "." components are dropped.
// A path with a ".." component, or an empty path, is refused: the result is "" (which every
// open/stat fails on), so no input can name a file outside the root.
std::string devicePath(std::string_view fixedPath);

// Creates the parent folders of `path` (mode 0755). True when they exist afterwards.
bool ensureParentDirectory(const std::string& path);

// Overrides the root for this process (empty: back to the environment). For tests.
void setDeviceRootForTest(const std::string& root);

}  // namespace platform
