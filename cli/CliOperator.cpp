/*
 * Writes the core's progress and the program's own texts to the error stream, keeping a line
 * updated in place apart from ordinary messages. Every ordinary message goes through Write. Write
 * first ends any open live line and then runs the before-message hook, so trace output and
 * messages stay in order.
 */
#include "cli/CliOperator.h"

#include "cli/Translation.h"
#include "protocol/Messages.h"
#include "protocol/PortSearch.h"
#include "protocol/Reply.h"
#include "protocol/ResultCodes.h"

namespace kvarn::cli {

namespace {

// The messages that say a step is under way or went well; every other one reports a problem.
bool SaysAllIsWell(const Text& message) {
    return message == msg::kWaitReply || message == msg::kSearching ||
           message == ResultMessage(kResultOk);
}

}  // namespace

void CliOperator::EndLiveLine() {
    if (!liveLineOpen_) return;
    // The carriage return and erase-line sequence wipe the half-written live line, so the next
    // message starts on an empty line.
    err_ << "\r\033[K" << std::flush;
    liveLineOpen_ = false;
}

void CliOperator::Write(const std::string& text) {
    EndLiveLine();
    if (beforeMessage_) beforeMessage_();
    err_ << text << std::endl;
}

void CliOperator::ShowProgress(const Text& message) {
    if (message.empty()) return;
    lastMessage_ = message;
    // The message is kept for LastMessage even when it is not shown. While a print line is set, a
    // line that went through prints nothing.
    if (SaysAllIsWell(message) && (quiet_ || printLine_ > 0)) return;
    const std::string text = Utf8FromCp1251(message);
    Write(printLine_ > 0 ? Format(_("line %zu: %s"), printLine_, text.c_str()) : text);
}

void CliOperator::ShowSearchStep(const SearchStep& step) {
    ShowLiveLine(Utf8FromCp1251(SearchStepText(step)));
}

void CliOperator::ShowInputError(const Text& message) {
    inputError_ = true;
    Write(_("Error: ") + Utf8FromCp1251(message));
}

void CliOperator::ShowLiveLine(const std::string& text) {
    if (!live_) return;
    err_ << "\r\033[K" << text << std::flush;
    liveLineOpen_ = true;
}

void CliOperator::ShowNote(const std::string& text) {
    if (!quiet_) Write(text);
}

void CliOperator::ShowProblem(const std::string& text) {
    Write(text);
}

}  // namespace kvarn::cli
