// A runtime directory for sessions that have none (su, sudo, ssh without a login manager,
// containers), so that Qt does not warn about XDG_RUNTIME_DIR at every start.
#pragma once

#include <string>

namespace kvarn {

// When XDG_RUNTIME_DIR is unset or empty, points it to <base>/runtime-<uid>, created with
// mode 0700 when missing. An existing one is taken only when it is a directory (not a
// link) of this user that no one else may enter. Returns the directory XDG_RUNTIME_DIR
// names afterwards; empty when it stays unset, and Qt falls back as it would.
std::string ProvideRuntimeDir(const std::string& base = "/tmp");

}  // namespace kvarn
