/*
 * Turns the core's reports into fields of kvarn-cli's JSON result. Windows-1251 texts become UTF-8
 * strings, and absent values become null. Each Add function fills named fields of the caller's
 * object. ResultJson and TextJson give the shared result and message values, and JsonLine writes
 * out the finished object.
 */
#include "cli/JsonResults.h"

#include "cli/Translation.h"
#include "operations/Texts.h"
#include "protocol/HexText.h"

namespace kvarn::cli {

namespace {

// A code with its text from the table; the text is null for a code the table lacks.
Json CodeJson(uint8_t code, const msg::CodeTable& table) {
    // The table is keyed by the code's hex text, so each entry is compared with ByteHex(code). The
    // loop does not stop at a match, so if a code appears twice, the later entry's name wins.
    Json text = nullptr;
    for (const auto& [hex, name] : table)
        if (hex == ByteHex(code)) text = Utf8FromCp1251(name);
    return {{"code", code}, {"text", text}};
}

}  // namespace

Json ResultJson(const std::optional<Reply>& reply) {
    // No reply, a reply that is not whole, or a reply without a result code all give null.
    if (!reply || !reply->Whole() || !reply->result) return nullptr;
    return *reply->result;
}

Json TextJson(const Text& text) {
    if (text.empty()) return nullptr;
    return Utf8FromCp1251(text);
}

void AddStatus(Json& fields, const StatusReport& r) {
    fields["mode"] = CodeJson(r.mode, msg::kModes);
    fields["subMode"] = CodeJson(r.subMode, msg::kSubModes);
    // The register keeps a two-digit year of this century.
    fields["date"] = Format("%04d-%02d-%02d", 2000 + r.year, r.month, r.day);
    fields["time"] = Format("%02d:%02d", r.hour, r.minute);
    fields["serialNumber"] = r.serial;
    // An empty optional is written as an explicit null, so the key is always present.
    fields["taxpayerNumber"] = r.taxpayer ? Json(*r.taxpayer) : Json(nullptr);
}

void AddPorts(Json& fields, const std::vector<FoundPort>& found,
              const std::map<std::string, std::string>& portMap) {
    Json ports = Json::array();
    for (const FoundPort& p : found)
        ports.push_back({{"device", p.device},
                         {"byId", p.byId.empty() ? Json(nullptr) : Json(p.byId)},
                         {"description", p.description}});
    Json map = Json::array();
    for (const auto& [name, device] : portMap) map.push_back({{"name", name}, {"device", device}});
    fields["ports"] = ports;
    fields["map"] = map;
}

void AddPrint(Json& fields, const PrintOutcome& outcome, const PrintWatch& watch) {
    Json refused = Json::array();
    for (const Refusal& r : watch.Refused())
        refused.push_back(
            {{"line", r.line}, {"result", ResultJson(r.reply)}, {"message", TextJson(r.message)}});
    Json cut = Json::array();
    for (const CutLine& c : watch.Cut()) cut.push_back({{"line", c.line}, {"width", c.width}});
    fields["lines"] = outcome.lines;
    fields["refused"] = refused;
    fields["cut"] = cut;
    // The reply of each refusal is turned into its result code, or null, by the same rule as the
    // top-level result.
    fields["connectionLost"] = outcome.lineLost;
}

std::string JsonLine(const Json& object) {
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace kvarn::cli
