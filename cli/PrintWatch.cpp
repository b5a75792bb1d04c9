/*
 * Follows a receipt print run for the command line. WatchedLines reports each line to PrintWatch
 * as the run reads it. PrintWatch sets the operator's print line, records and reports lines longer
 * than the layout allows, and moves the live progress on. Finish collects refusals with their
 * result texts, clears the print line and writes one summary note.
 */
#include "cli/PrintWatch.h"

#include "cli/Translation.h"
#include "operations/PrintFrames.h"

namespace kvarn::cli {

PrintWatch::PrintWatch(CliOperator& op, const RegisterLink& link, const PrintLayout& layout,
                       size_t total)
    : op_(op), link_(link), layout_(layout), total_(total) {}

void PrintWatch::LineGoesOut(size_t index, const Text& line) {
    const size_t number = index + 1;
    op_.SetPrintLine(number);
    const size_t width = PrintableWidth(line, layout_);
    // The printed characters are compared with the width. For example, 40 printed characters with
    // width 32 records {number, 32}.
    if (PrintedText(line).size() > width) {
        cut_.push_back({number, width});
        op_.ShowProblem(Format(
            TrCount("line %zu cut to %zu character", "line %zu cut to %zu characters", width),
            number, width));
    }
    op_.ShowLiveLine(Format(_("Printing: line %zu of %zu"), number, total_));
}

void PrintWatch::Finish(const PrintOutcome& outcome) {
    for (const RefusedLine& r : outcome.refused)
        refused_.push_back({r.line, r.reply, link_.ResultText(r.reply)});
    // Clearing the print line first means later messages carry no line number and are no longer
    // silenced.
    op_.SetPrintLine(0);
    // When nothing was sent, no summary note is written.
    if (outcome.lines == 0) return;
    if (outcome.lineLost)
        op_.ShowNote(Format(_("Printing stopped at line %zu of %zu."), outcome.lines, total_));
    else if (!outcome.refused.empty())
        op_.ShowNote(Format(_("Lines sent: %zu, refused by the register: %zu."), outcome.lines,
                            outcome.refused.size()));
    else
        op_.ShowNote(Format(TrCount("Printed %zu line.", "Printed %zu lines.", outcome.lines),
                            outcome.lines));
}

Text WatchedLines::Line(size_t index) const {
    const Text line = index < lines_.size() ? lines_[index] : Text();
    watch_.LineGoesOut(index, line);
    return line;
}

}  // namespace kvarn::cli
