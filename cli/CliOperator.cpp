#include "cli/CliOperator.h"

#include "protocol/PortSearch.h"

namespace kvarn::cli {

void CliOperator::EndProgressLine() {
    if (!progressLineOpen_) return;
    err_ << "\r\033[K" << std::flush;
    progressLineOpen_ = false;
}

void CliOperator::ShowProgress(const Text& message) {
    if (message.empty()) return;
    EndProgressLine();
    if (beforeMessage_) beforeMessage_();
    err_ << Utf8FromCp1251(message) << std::endl;
}

void CliOperator::ShowSearchStep(const SearchStep& step) {
    if (!showSearch_) return;
    err_ << "\r\033[K" << Utf8FromCp1251(SearchStepText(step)) << std::flush;
    progressLineOpen_ = true;
}

void CliOperator::ShowInputError(const Text& message) {
    EndProgressLine();
    inputError_ = true;
    err_ << "Error: " << Utf8FromCp1251(message) << std::endl;
}

}  // namespace kvarn::cli
