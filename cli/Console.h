// The terminal that kvarn-cli writes to. Its texts are UTF-8; a Windows console shows them
// right only once it is told so.
#pragma once

namespace kvarn::cli {

// Call first thing in main. Windows: the console takes and shows UTF-8 until the program
// ends, then gets its own code pages back. Elsewhere terminals are UTF-8 already: nothing.
void PrepareConsole();

}  // namespace kvarn::cli
