// The device-type query and the print layout chosen for the model.
#include "operations/RegisterService.h"
#include "operations/Texts.h"
#include "protocol/DeviceText.h"
#include "protocol/Frame.h"

namespace kvarn {

namespace {
// The device name starts right after these six bytes of the reply data.
constexpr size_t kDeviceFieldCount = 6;  // one-byte fields before the name
}

RegisterService::RegisterService(RegisterLink& link) : link_(link), op_(link.Operator()) {
    // When the query fails, the previous modelName_ is kept and the layout is chosen again from
    // it.
    link_.SetOnReady([this] {
        if (const auto name = QueryModel()) modelName_ = *name;
        AdaptToModel(modelName_);
    });
}

std::optional<Text> RegisterService::QueryModel() {
    const Reply reply = link_.Run(kDeviceTypeFrame);
    if (!reply.Ok()) return std::nullopt;
    // Data of six bytes or fewer gives an empty name. That name is still shown, and it then
    // selects the default row.
    const Text name = reply.data.size() > kDeviceFieldCount
                          ? DeviceTextOf(std::span(reply.data).subspan(kDeviceFieldCount))
                          : Text();
    op_.ShowModel(name);
    return name;
}

void RegisterService::AdaptToModel(const Text& name) {
    modelName_ = name;
    const ModelRow& row = ModelRowFor(name);
    layout_ = row.layout;
    // The layout is always replaced, but the memo is offered a sample only for rows that have one.
    if (row.sample) op_.OfferSample(SampleText(*row.sample));
}

}  // namespace kvarn
