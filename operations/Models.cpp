// The device-type query and the layout selection.
#include "operations/Operations.h"
#include "operations/Texts.h"
#include "protocol/Frame.h"

namespace kvarn {

namespace {
constexpr size_t kDeviceFieldCount = 6;  // one-byte fields before the name
}

RegisterOperations::RegisterOperations(RegisterLink& link) : link_(link), op_(link.Op()) {
    link_.SetOnReady([this] {
        Model();
        Modeledit();
    });
}

void RegisterOperations::Exchange() {
    link_.Otwet();
    link_.Oshibka();
}

void RegisterOperations::Model() {
    link_.SendFrame(kDeviceTypeFrame);
    Exchange();
    if (link_.CommandFailed) return;
    const Text& answer = link_.AnswerText;
    const Text name = answer.size() > kDeviceFieldCount ? answer.substr(kDeviceFieldCount) : "";
    op_.SetCaption(name + msg::kCaptionSuffix);
    op_.SetFieldText(Field::Model, name);
    modelName_ = name;
}

void RegisterOperations::Modeledit() {
    const ModelRow& row = ModelRowFor(modelName_);
    layout_ = row.layout;
    if (row.sample) op_.SetPrintText(SampleText(*row.sample));
}

void RegisterOperations::ComboBox3Change() {
    modelName_ = op_.FieldText(Field::Model);
    Modeledit();
}

}  // namespace kvarn
