// The Telnet codec on byte strings: escaping, the receiver's separation of data from
// commands, its answers to negotiation, and the Com Port Control commands.
#include "serial/Telnet.h"

#include <gtest/gtest.h>

#include "tests/ComPortCommands.h"

namespace kvarn::telnet {
namespace {

using Bytes = std::vector<uint8_t>;

// Telnet command bytes as the standard defines them, written out so the expected wire bytes read
// as commands.
constexpr uint8_t IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;

// Joins byte strings in order, to build the expected output of several commands.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Only 0xFF is doubled; 0xFE and 0xF0, which are also command values, pass as data because without
// a leading IAC they mean nothing.
TEST(TelnetEscape, DoublesEveryIacAndNothingElse) {
    const struct {
        Bytes data, wire;
    } cases[] = {
        {{}, {}},
        {{0x05}, {0x05}},
        {{0xFF}, {0xFF, 0xFF}},
        {{0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {{0x00, 0xFF, 0x0D, 0x0A, 0xFE, 0xF0}, {0x00, 0xFF, 0xFF, 0x0D, 0x0A, 0xFE, 0xF0}},
    };
    for (const auto& c : cases) EXPECT_EQ(Escaped(c.data), c.wire);
}

// What a receiver makes of a byte string: data, answers, sub-negotiations.
struct Received {
    Bytes data, replies;
    std::vector<Subnegotiation> subs;
};

// Feeds the pieces in turn and drains replies and sub-negotiations after each, so the result holds
// everything the receiver produced, in order, however the input was split.
Received Feed(Receiver& r, const std::vector<Bytes>& pieces) {
    Received out;
    for (const auto& piece : pieces) {
        r.Receive(piece, out.data);
        const Bytes replies = r.TakeReplies();
        out.replies.insert(out.replies.end(), replies.begin(), replies.end());
        for (auto& s : r.TakeSubnegotiations()) out.subs.push_back(std::move(s));
    }
    return out;
}

// Compares option and value bytes; the tests use it through EXPECT_TRUE.
bool operator==(const Subnegotiation& a, const Subnegotiation& b) {
    return a.option == b.option && a.bytes == b.bytes;
}

// A server's answer with everything mixed in: data around an escaped FF, a refused offer, a
// modem state notice whose value holds an escaped FF, an agreed option, a NOP.
const Bytes kMixed = {0x06, 0x02, IAC, WILL, 1,  0x03, IAC, IAC, 0x10, IAC, SB,  44,
                      107,  IAC,  IAC, IAC,  SE, 0x20, IAC, DO,  3,    IAC, 241, 0x30};
// The doubled FF becomes one 0xFF between 0x03 and 0x10; every command and the whole
// sub-negotiation are removed.
const Bytes kMixedData = {0x06, 0x02, 0x03, 0xFF, 0x10, 0x20, 0x30};
// WILL 1 is refused with DONT 1 and the unasked DO 3 is accepted with WILL 3, since Start is not
// called; the NOP (241) draws no answer.
const Bytes kMixedReplies = {IAC, DONT, 1, IAC, WILL, 3};
// Inside SB the doubled FF is kept once in the value, and the option byte is split off.
const Subnegotiation kMixedSub = {44, {107, 0xFF}};

TEST(TelnetReceiver, SeparatesDataFromNegotiationHoweverTheBytesAreCut) {
    // Every way of cutting the stream in two, and one byte at a time.
    for (size_t cut = 0; cut <= kMixed.size(); ++cut) {
        // Start is never called here, so the offers in kMixed are answered as unasked ones.
        Receiver r(true);
        const Received got = Feed(r, {Bytes(kMixed.begin(), kMixed.begin() + long(cut)),
                                      Bytes(kMixed.begin() + long(cut), kMixed.end())});
        EXPECT_EQ(got.data, kMixedData) << "cut at " << cut;
        EXPECT_EQ(got.replies, kMixedReplies) << "cut at " << cut;
        ASSERT_EQ(got.subs.size(), 1u) << "cut at " << cut;
        EXPECT_TRUE(got.subs[0] == kMixedSub) << "cut at " << cut;
    }
    Receiver r(true);
    std::vector<Bytes> single;
    // Feeding one byte at a time splits every command and escape at each position in a single run.
    for (uint8_t b : kMixed) single.push_back({b});
    const Received got = Feed(r, single);
    EXPECT_EQ(got.data, kMixedData);
    EXPECT_EQ(got.replies, kMixedReplies);
    ASSERT_EQ(got.subs.size(), 1u);
    EXPECT_TRUE(got.subs[0] == kMixedSub);
}

TEST(TelnetReceiver, SubnegotiationsEndCleanlyOrAtTheNextCommand) {
    const struct {
        Bytes wire, data;
        std::vector<Subnegotiation> subs;
    } cases[] = {
        // Two in a row, one empty.
        {{IAC, SB, 44, 101, 0, 0, 0x25, 0x80, IAC, SE, IAC, SB, 44, IAC, SE, 0x41},
         {0x41},
         {{44, {101, 0, 0, 0x25, 0x80}}, {44, {}}}},
        // Left open by a new command: closed there, and the command still counts.
        {{IAC, SB, 44, 107, 0x10, IAC, SB, 44, 112, 3, IAC, SE, 0x42},
         {0x42},
         {{44, {107, 0x10}}, {44, {112, 3}}}},
        // IAC SE alone, and other two-byte commands, are nothing.
        {{0x01, IAC, SE, 0x02, IAC, 249, 0x03}, {0x01, 0x02, 0x03}, {}},
    };
    // Each case uses a fresh receiver, so no state from one wire leaks into the next.
    for (const auto& c : cases) {
        Receiver r(true);
        const Received got = Feed(r, {c.wire});
        EXPECT_EQ(got.data, c.data);
        // ASSERT keeps the index loop within both lists when the counts differ.
        ASSERT_EQ(got.subs.size(), c.subs.size());
        for (size_t i = 0; i < c.subs.size(); ++i) EXPECT_TRUE(got.subs[i] == c.subs[i]) << i;
    }
}

// The true passed to Receiver adds WILL 44 to the opening, and our own pending request shows as
// WantYes until it is answered.
TEST(TelnetReceiver, StartsByAskingForBinaryGoAheadAndComPortOnce) {
    Receiver r(true);
    EXPECT_EQ(r.Start(),
              (Bytes{IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 44}));
    EXPECT_EQ(r.Start(), Bytes{});  // asked already
    EXPECT_EQ(r.Local(44), OptionState::WantYes);
    // Without it the opening asks only for options 0 and 3, both ways.
    Receiver plain(false);
    EXPECT_EQ(plain.Start(), (Bytes{IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3}));
}

// Every row builds Receiver(true); started decides whether our own requests are pending, which
// decides whether an incoming WILL or DO is an answer (no reply) or an offer (one reply).
TEST(TelnetReceiver, AnswersNegotiationOnceAndRefusesWhatItDoesNotKnow) {
    // Each row: whether Start was called, what comes in, what goes back, the states after.
    const struct {
        const char* what;
        bool started;
        Bytes in, replies;
        uint8_t option;
        OptionState local, remote;
    } cases[] = {
        {"offer of echo refused",
         true,
         {IAC, WILL, 1},
         {IAC, DONT, 1},
         1,
         OptionState::No,
         OptionState::No},
        {"request to echo refused",
         true,
         {IAC, DO, 1},
         {IAC, WONT, 1},
         1,
         OptionState::No,
         OptionState::No},
        {"unknown option refused both ways",
         false,
         {IAC, WILL, 99, IAC, DO, 99},
         {IAC, DONT, 99, IAC, WONT, 99},
         99,
         OptionState::No,
         OptionState::No},
        {"our asks answered: no reply",
         true,
         {IAC, WILL, 0, IAC, DO, 0},
         {},
         0,
         OptionState::Yes,
         OptionState::Yes},
        {"unasked binary agreed",
         false,
         {IAC, WILL, 0, IAC, DO, 0},
         {IAC, DO, 0, IAC, WILL, 0},
         0,
         OptionState::Yes,
         OptionState::Yes},
        {"repeated offer not acknowledged again",
         false,
         {IAC, WILL, 3, IAC, WILL, 3, IAC, WILL, 3},
         {IAC, DO, 3},
         3,
         OptionState::No,
         OptionState::Yes},
        {"agreed option withdrawn once",
         false,
         {IAC, WILL, 3, IAC, WONT, 3, IAC, WONT, 3},
         {IAC, DO, 3, IAC, DONT, 3},
         3,
         OptionState::No,
         OptionState::No},
        {"com port agreed", true, {IAC, DO, 44}, {}, 44, OptionState::Yes, OptionState::No},
        {"com port refused by the server",
         true,
         {IAC, DONT, 44},
         {},
         44,
         OptionState::No,
         OptionState::No},
        {"com port offered by the server, not asked",
         false,
         {IAC, DO, 44},
         {IAC, WILL, 44},
         44,
         OptionState::Yes,
         OptionState::No},
        {"com port from the server's side refused",
         true,
         {IAC, WILL, 44},
         {IAC, DONT, 44},
         44,
         OptionState::WantYes,
         OptionState::No},
    };
    // A repeated offer or withdrawal after the state has already changed stays silent, which is
    // what stops two receivers from bouncing the same command forever.
    for (const auto& c : cases) {
        Receiver r(true);
        if (c.started) r.Start();
        const Received got = Feed(r, {c.in});
        EXPECT_EQ(got.replies, c.replies) << c.what;
        // No negotiation byte may reach the data.
        EXPECT_TRUE(got.data.empty()) << c.what;
        EXPECT_EQ(r.Local(c.option), c.local) << c.what;
        EXPECT_EQ(r.Remote(c.option), c.remote) << c.what;
    }
}

TEST(TelnetReceiver, ComPortRefusedByTheServerLeavesItOff) {
    // ser2net's opening, but with COM-PORT-OPTION turned down.
    Receiver r(true);
    r.Start();
    // After Start, WILL 3, DO 3, DO 0 and WILL 0 answer our own requests, DONT 44 refuses ours and
    // DONT 1 is silent because option 1 is already off, so only the unasked WILL 1 needs a reply.
    const Received got = Feed(r, {{IAC, WILL, 3,  IAC, DO,  3,    IAC, WILL, 1,    IAC, DONT,
                                   1,   IAC,  DO, 0,   IAC, WILL, 0,   IAC,  DONT, 44}});
    EXPECT_EQ(got.replies, (Bytes{IAC, DONT, 1}));
    EXPECT_EQ(r.Local(44), OptionState::No);
    EXPECT_EQ(r.Local(0), OptionState::Yes);
    EXPECT_EQ(r.Remote(3), OptionState::Yes);
}

// Two receivers answering each other settle at once: nothing bounces back and forth.
TEST(TelnetReceiver, TwoSidesNeverLoop) {
    // The client asks for com port and the server does not: in round one the server answers WILL
    // 44 with DONT 44 and the crossed asks for 0 and 3 settle as answers; in round two the client
    // takes that refusal silently, so the loop ends after two rounds.
    Receiver client(true), server(false);
    Bytes toServer = client.Start(), toClient = server.Start();
    int rounds = 0;
    // The cap of ten rounds keeps a looping pair from hanging the test; the check after the loop
    // is what fails.
    while ((!toServer.empty() || !toClient.empty()) && rounds < 10) {
        Bytes data;
        server.Receive(toServer, data);
        client.Receive(toClient, data);
        // Both sides write into one buffer, so any negotiation byte treated as data shows up here.
        EXPECT_TRUE(data.empty());
        toServer = client.TakeReplies();
        toClient = server.TakeReplies();
        ++rounds;
    }
    EXPECT_LE(rounds, 2);
    for (uint8_t option : {uint8_t(0), uint8_t(3)}) {
        EXPECT_EQ(client.Local(option), OptionState::Yes);
        EXPECT_EQ(client.Remote(option), OptionState::Yes);
    }
    EXPECT_EQ(client.Local(44), OptionState::No);  // this server does not take it
}

// Each command is IAC SB 44, a command code, its value and IAC SE; the baud rate is four bytes,
// high byte first, so 9600 is 00 00 25 80 and 115200 is 00 01 C2 00, and 0x0001C1FF ends in an
// escaped FF.
TEST(ComPortCommands, AreBuiltByteForByte) {
    const struct {
        Bytes built, wire;
    } cases[] = {
        {SetBaudRate(9600), {IAC, SB, 44, 1, 0x00, 0x00, 0x25, 0x80, IAC, SE}},
        {SetBaudRate(115200), {IAC, SB, 44, 1, 0x00, 0x01, 0xC2, 0x00, IAC, SE}},
        // A value byte of FF is escaped like data.
        {SetBaudRate(0x0001C1FF), {IAC, SB, 44, 1, 0x00, 0x01, 0xC1, 0xFF, 0xFF, IAC, SE}},
        {SetDataSize(db5BITS), {IAC, SB, 44, 2, 5, IAC, SE}},
        {SetDataSize(db8BITS), {IAC, SB, 44, 2, 8, IAC, SE}},
        {SetParity(ptNONE), {IAC, SB, 44, 3, 1, IAC, SE}},
        {SetParity(ptODD), {IAC, SB, 44, 3, 2, IAC, SE}},
        {SetParity(ptEVEN), {IAC, SB, 44, 3, 3, IAC, SE}},
        {SetParity(ptMARK), {IAC, SB, 44, 3, 4, IAC, SE}},
        {SetParity(ptSPACE), {IAC, SB, 44, 3, 5, IAC, SE}},
        {SetStopSize(sb1BITS), {IAC, SB, 44, 4, 1, IAC, SE}},
        {SetStopSize(sb2BITS), {IAC, SB, 44, 4, 2, IAC, SE}},
        {SetStopSize(sb1HALFBITS), {IAC, SB, 44, 4, 3, IAC, SE}},
        {SetControl(Control::NoFlow), {IAC, SB, 44, 5, 1, IAC, SE}},
        {SetControl(Control::XonXoff), {IAC, SB, 44, 5, 2, IAC, SE}},
        {SetControl(Control::RtsCts), {IAC, SB, 44, 5, 3, IAC, SE}},
        {SetControl(Control::DtrOn), {IAC, SB, 44, 5, 8, IAC, SE}},
        {SetControl(Control::DtrOff), {IAC, SB, 44, 5, 9, IAC, SE}},
        {SetControl(Control::RtsOn), {IAC, SB, 44, 5, 11, IAC, SE}},
        {SetControl(Control::RtsOff), {IAC, SB, 44, 5, 12, IAC, SE}},
        {PurgeData(true, false), {IAC, SB, 44, 12, 1, IAC, SE}},
        {PurgeData(false, true), {IAC, SB, 44, 12, 2, IAC, SE}},
        {PurgeData(true, true), {IAC, SB, 44, 12, 3, IAC, SE}},
        {PurgeData(false, false), {}},
    };
    // The index in the message tells which row failed, as the rows carry no name.
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].built, cases[i].wire) << i;
}

TEST(ComPortCommands, OnlyTheSettingsThatChanged) {
    LineConfig base;  // 9600 8N1, no flow control, RTS and DTR on
    const Bytes all =
        Cat({SetBaudRate(9600), SetDataSize(db8BITS), SetParity(ptNONE), SetStopSize(sb1BITS),
             SetControl(Control::NoFlow), SetControl(Control::RtsOn), SetControl(Control::DtrOn)});
    // With no previous config every setting is sent in this fixed order, and answered lists only
    // the four line settings, not the control commands.
    const auto first = CommandsForLine(base, std::nullopt);
    EXPECT_EQ(first.bytes, all);
    EXPECT_EQ(first.answered,
              (std::vector<ComCommand>{ComCommand::SetBaudRate, ComCommand::SetDataSize,
                                       ComCommand::SetParity, ComCommand::SetStopSize}));
    // An unchanged config sends nothing.
    EXPECT_TRUE(CommandsForLine(base, base).bytes.empty());

    const struct {
        void (*change)(LineConfig&);
        Bytes wire;
    } cases[] = {
        {[](LineConfig& c) { c.baud = 19200; }, SetBaudRate(19200)},
        {[](LineConfig& c) { c.dataBits = db7BITS; }, SetDataSize(db7BITS)},
        {[](LineConfig& c) { c.parity = ptEVEN; }, SetParity(ptEVEN)},
        {[](LineConfig& c) { c.stopBits = sb2BITS; }, SetStopSize(sb2BITS)},
        {[](LineConfig& c) { c.swFlow = sfXONXOFF; }, SetControl(Control::XonXoff)},
        // Under RTS/CTS the RTS line is the flow control's, not set by hand.
        {[](LineConfig& c) { c.hwFlow = hfRTSCTS; }, SetControl(Control::RtsCts)},
        {[](LineConfig& c) { c.hwFlow = hfNONE; }, SetControl(Control::RtsOff)},
        {[](LineConfig& c) { c.dtrOn = false; }, SetControl(Control::DtrOff)},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        LineConfig changed = base;
        cases[i].change(changed);
        // Changing one field emits just that field's command; with hfRTSCTS only the flow command
        // is sent and no separate RTS state, while hfNONE sends RTS off.
        EXPECT_EQ(CommandsForLine(changed, base).bytes, cases[i].wire) << i;
    }
}

TEST(ComPortCommands, ServerAnswersAndModemState) {
    // Server answers carry the client's command code plus 100, so 101 answers the baud rate and
    // 107 is the modem state notice; value holds the bytes after the code.
    const auto baud = ComPortAnswerOf({44, {101, 0, 0, 0x25, 0x80}});
    ASSERT_TRUE(baud);
    EXPECT_EQ(baud->command, ComCommand::SetBaudRate);
    EXPECT_EQ(baud->value, (Bytes{0, 0, 0x25, 0x80}));
    const auto modem = ComPortAnswerOf({44, {107, 0x30}});
    ASSERT_TRUE(modem);
    EXPECT_EQ(modem->command, ComCommand::NotifyModemState);
    EXPECT_FALSE(ComPortAnswerOf({44, {1, 0, 0, 0x25, 0x80}}));  // a client's command
    // Also rejected: a code outside the known set, an option other than 44, and a body with no
    // code.
    EXPECT_FALSE(ComPortAnswerOf({44, {113}}));
    EXPECT_FALSE(ComPortAnswerOf({24, {101}}));
    EXPECT_FALSE(ComPortAnswerOf({44, {}}));

    // Each of the high four bits maps to one line signal, and 0x00 maps to none.
    EXPECT_EQ(LineSignalsOfModemState(0x00), 0);
    EXPECT_EQ(LineSignalsOfModemState(0x10), lsCTS);
    EXPECT_EQ(LineSignalsOfModemState(0x20), lsDSR);
    EXPECT_EQ(LineSignalsOfModemState(0x40), lsRING);
    EXPECT_EQ(LineSignalsOfModemState(0x80), lsRLSD);
    EXPECT_EQ(LineSignalsOfModemState(0xFF), lsCTS | lsDSR | lsRING | lsRLSD);  // deltas ignored
}

}  // namespace
}  // namespace kvarn::telnet
