// kvarn-emu --window: the same register, with its paper drawn in a window.
#pragma once

#include <ostream>

#include "emulator/PtyHost.h"
#include "emulator/Register.h"

namespace kvarn::emu {

// Runs until the window is closed or a stop signal comes. paper, when set, also gets the
// paper as text.
int RunWithPaperWindow(int argc, char** argv, const RegisterOptions& reg, const HostOptions& host,
                       std::ostream* paper);

}  // namespace kvarn::emu
