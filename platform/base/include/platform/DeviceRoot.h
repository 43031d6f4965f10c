// The folder that stands for the device's file system; the only way to reach fixed device paths.
//
// EFFECT_DEVICE_ROOT names it; it is resolved (symbolic links, "." and "..") before use, a
// relative one against the working folder. When unset, or when it resolves to "/" (as "/.", "//."
// or "/usr/.." do), a per-user folder is used: $XDG_STATE_HOME/effect-device-root, else
// $HOME/.local/state/effect-device-root, else effect-device-root-<uid> in the shared temporary
// folder ($TMPDIR, else /tmp), made 0700. Nothing ever resolves to the real "/".
//
// A root can be refused (an error is logged): a relative one when the working folder cannot be
// had (it was removed), and the one in the temporary folder when this user does not own it, when
// others can write to it or when it is a symbolic link. There is no root then: deviceRoot() and
// every devicePath() are "".
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Absolute, resolved path of the device root, without a trailing slash; "" when it is refused.
std::string deviceRoot();

// Maps a fixed device path ("/vendor/etc/x.xml", "/odm/...", "/data/...", or relative
// "vendor/lib/...") to the same path under the device root. Empty and "." components are dropped.
// A path with a ".." component, or an empty path, is refused: the result is "" (which every
// open/stat fails on), so no input can name a file outside the root. So is every path when the
// root is refused.
std::string devicePath(std::string_view fixedPath);

// Creates the parent folders of `path` (mode 0755). True when they exist afterwards.
bool ensureParentDirectory(const std::string& path);

// Overrides the root for this process (empty: back to the environment). For tests.
void setDeviceRootForTest(const std::string& root);

}  // namespace platform
