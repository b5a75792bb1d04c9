#include "cli/CliOperator.h"

#include "operations/Operations.h"
#include "protocol/Messages.h"

namespace kvarn::cli {

namespace {

const std::vector<Text>* ItemsOf(Field field) {
    switch (field) {
        case Field::Port:
            return &kPortItems;
        case Field::Speed:
        case Field::ParamSpeed:
            return &kSpeedItems;
        default:
            return nullptr;
    }
}

}  // namespace

void CliOperator::SetPanel(int index, const Text& text) {
    panels_[index & 1] = text;
    // The result step's placeholder stands only while the step runs; the message follows.
    if (index == 1 && text != msg::kResultPending && !text.empty()) {
        if (beforeMessage_) beforeMessage_();
        err_ << Utf8FromCp1251(text) << std::endl;
    }
}

Text CliOperator::FieldText(Field field) const {
    const auto it = boxes_.find(field);
    return it == boxes_.end() ? Text() : it->second.text;
}

void CliOperator::SetFieldText(Field field, const Text& text) {
    Box& box = boxes_[field];
    box.text = text;
    box.index = -1;
    if (const auto* items = ItemsOf(field))
        for (size_t i = 0; i < items->size(); ++i)
            if ((*items)[i] == text) box.index = int(i);
}

int CliOperator::ItemIndex(Field field) const {
    const auto it = boxes_.find(field);
    return it == boxes_.end() ? -1 : it->second.index;
}

void CliOperator::SetItemIndex(Field field, int index) {
    Box& box = boxes_[field];
    const auto* items = ItemsOf(field);
    if (items && index >= 0 && index < int(items->size())) {
        box.index = index;
        box.text = (*items)[size_t(index)];
    } else {
        box.index = -1;
    }
}

int CliOperator::PrintLineCount() const {
    return int(MemoLines(printText_).size());
}

Text CliOperator::PrintLine(int index) const {
    const auto lines = MemoLines(printText_);
    return index >= 0 && index < int(lines.size()) ? lines[size_t(index)] : Text();
}

void CliOperator::ShowError(const Text& message) {
    errorShown_ = true;
    err_ << "Error: " << Utf8FromCp1251(message) << std::endl;
}

void CliOperator::ShowMessage(const Text& caption, const Text& message) {
    err_ << Utf8FromCp1251(caption) << ": " << Utf8FromCp1251(message) << std::endl;
}

}  // namespace kvarn::cli
