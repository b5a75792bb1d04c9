// "Поиск ФР": every port of the port box at every speed of the speed box, port by port, until
// the register answers the ENQ probe; then connect there.
#include "protocol/Link.h"
#include "protocol/Messages.h"

namespace kvarn {

namespace {
constexpr uint32_t kProbePauseMs = 300;
}

void RegisterLink::Button12Click() {
    auto takeBoxes = [this] {
        line_.SetPortName(op_.FieldText(Field::Port));
        line_.SetBaudRateValue(SpeedFromBox());
    };

    op_.SetPanel(1, msg::kSearching);
    op_.ProcessEvents();
    if (!Answered()) {
        // A port left open by an earlier connect would keep its name and be probed in place
        // of the first combination.
        line_.ClosePort();
        bool found = false;
        for (size_t port = 0; port < kPortItems.size() && !found; ++port) {
            op_.SetItemIndex(Field::Port, int(port));
            for (size_t speed = 0; speed < kSpeedItems.size() && !found; ++speed) {
                op_.ProcessEvents();
                op_.SetItemIndex(Field::Speed, int(speed));
                takeBoxes();
                line_.OpenPort();
                if (line_.IsOpen()) Zapros();
                Pause(kProbePauseMs);
                line_.ClosePort();
                found = Answered();
            }
            if (!found) op_.ProcessEvents();
        }
        if (!found) {
            line_.ClosePort();
            EnqReply = "00";
            op_.SetPanel(1, msg::kNotFound);
            return;
        }
    }
    takeBoxes();
    line_.OpenPort();
    Gotow();
}

}  // namespace kvarn
