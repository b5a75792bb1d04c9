// One COM-PORT-OPTION setting command as the client sends it, for tests that script or check
// the conversation: the command with the value ValueOf gives for the setting.
#pragma once

#include "serial/Telnet.h"

namespace kvarn::telnet {

inline std::vector<uint8_t> SettingCommand(ComCommand command, const LineConfig& config) {
    return ComPortCommand(command, ValueOf(command, config));
}

inline std::vector<uint8_t> SetBaudRate(uint32_t baud) {
    LineConfig c;
    c.baud = baud;
    return SettingCommand(ComCommand::SetBaudRate, c);
}

inline std::vector<uint8_t> SetDataSize(TDataBits bits) {
    LineConfig c;
    c.dataBits = bits;
    return SettingCommand(ComCommand::SetDataSize, c);
}

inline std::vector<uint8_t> SetParity(TParity parity) {
    LineConfig c;
    c.parity = parity;
    return SettingCommand(ComCommand::SetParity, c);
}

inline std::vector<uint8_t> SetStopSize(TStopBits stop) {
    LineConfig c;
    c.stopBits = stop;
    return SettingCommand(ComCommand::SetStopSize, c);
}

}  // namespace kvarn::telnet
