// Where the build has no gettext (Windows): kvarn-cli speaks English, the register's messages
// stay Russian.
#include "cli/Translation.h"

namespace kvarn::cli {

void UseUserLanguage() {}

const char* Tr(const char* english) {
    return english;
}

const char* TrCount(const char* one, const char* many, unsigned long count) {
    return count == 1 ? one : many;
}

}  // namespace kvarn::cli
