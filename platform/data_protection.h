// Protects a secret (the owner password of the settings file) for the current user: a libsodium secret box
// under a per-user key kept in $XDG_CONFIG_HOME/quirevane/user.key (default ~/.config), created with mode 0600
// on first use. The stored form is Base64 of nonce + cipher text.
#pragma once

#include <optional>
#include <string>

namespace qv {

// The Base64 blob of `clearText`; nothing when the user's key can neither be read nor created.
std::optional<std::string> ProtectData(const std::string &clearText);

// The clear text of a blob made by ProtectData for this user; nothing when the text is not Base64, is too
// short, or does not open under the user's key (callers then take the text as it stands).
std::optional<std::string> UnprotectData(const std::string &blob);

// Where the user's key lives.
std::string UserKeyPath();

} // namespace qv
