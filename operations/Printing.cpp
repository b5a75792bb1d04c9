// "Печать", "Продвинуть документ" and "Отрезка чека": the text printed line by line with its
// markup, paper feed and cut.
#include "operations/PrintFrames.h"
#include "operations/RegisterService.h"
#include "operations/Texts.h"
#include "protocol/Frame.h"
#include "protocol/Messages.h"

namespace kvarn {

PrintOutcome RegisterService::PrintReceipt(const IReceiptText& text) {
    PrintOutcome out;
    const size_t lines = text.LineCount();
    if (lines == 0) {
        op_.ShowInputError(msg::kNoText);
        return out;
    }
    for (size_t i = 0; i < lines; ++i) {
        link_.Probe();  // lets the window breathe; the line goes out whatever the reply
        // The text may have been edited meanwhile: a line is read when its turn comes.
        const Text line = i < text.LineCount() ? text.Line(i) : Text();
        const Reply reply = link_.Run(PrintLineFrame(line, layout_));
        ++out.lines;
        out.last = reply;
        if (!reply.Ok()) out.refused.push_back({out.lines, reply});
        if (reply.lineLost) {
            out.lineLost = true;
            break;
        }
    }
    return out;
}

Reply RegisterService::Feed(int lines) {
    op_.ShowProgress(msg::kWaitReply);
    return link_.Run(FeedFrame(lines));
}

Reply RegisterService::Cut() {
    op_.ShowProgress(msg::kWaitReply);
    return link_.Run(kCutFrame);
}

}  // namespace kvarn
