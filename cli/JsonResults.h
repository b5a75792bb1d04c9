// kvarn-cli's results as JSON: texts as UTF-8 strings, the register's codes and numbers as
// numbers, what did not come as null. Field names are listed in the command table.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/PrintWatch.h"
#include "operations/RegisterService.h"
#include "serial/PortDiscovery.h"

namespace kvarn::cli {

using Json = nlohmann::ordered_json;

// The result code of a whole answer; null for none.
Json ResultJson(const std::optional<Reply>& reply);
// A core text (Windows-1251) as a string; null when empty.
Json TextJson(const Text& text);

// mode, subMode ({code, text}), date (YYYY-MM-DD), time (HH:MM), serialNumber,
// taxpayerNumber (null: none entered).
void AddStatus(Json& fields, const StatusReport& report);
// ports: [{device, byId (null: none), description}]; map: [{name, device}].
void AddPorts(Json& fields, const std::vector<FoundPort>& found,
              const std::map<std::string, std::string>& portMap);
// lines (sent), refused: [{line, result, message}], cut: [{line, width}], connectionLost.
void AddPrint(Json& fields, const PrintOutcome& outcome, const PrintWatch& watch);

// The object as one line; bytes that are not UTF-8 become U+FFFD rather than failing.
std::string JsonLine(const Json& object);

}  // namespace kvarn::cli
