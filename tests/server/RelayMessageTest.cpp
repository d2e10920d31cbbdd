#include <gtest/gtest.h>

#include "RelayMessage.h"

using namespace keelwright;

namespace {

using Kind = RelayMessage::Kind;

// Every kind of message between instances reads back as it was written, bodies with line breaks and
// spaces included.
TEST(RelayMessage, EveryKindReadsBackAsWritten) {
    const std::vector<RelayMessage> messages = {
        {.kind = Kind::Send, .from = "north", .handle = 4611686018427387905ull, .conn = 7, .epoch = 2, .seq = 41,
         .body = R"({"type":"snapshot","seq":9,"payload":{}})"},
        {.kind = Kind::Close, .from = "north", .handle = 5, .conn = 7, .epoch = 3, .seq = 42, .body = "last words\n"},
        {.kind = Kind::Close, .from = "north", .handle = 5, .conn = 7, .epoch = 3, .seq = 43},
        {.kind = Kind::Text, .from = "south", .handle = 5, .conn = 7, .epoch = 1, .seq = 1, .body = "a b\nc\n\n"},
        {.kind = Kind::Gone, .from = "south", .handle = 5, .conn = 7, .epoch = 1},
        {.kind = Kind::Resend, .from = "south", .handle = 5, .conn = 7, .epoch = 18446744073709551615ull},
        {.kind = Kind::Seat, .from = "west", .conn = 11, .battle = "0123456789abcdef0123456789abcdef", .slot = 1},
        {.kind = Kind::Seat, .from = "west", .conn = 11, .battle = "b7", .slot = 0, .body = "acct-ann"},
        {.kind = Kind::NoSeat, .from = "north", .conn = 11},
        {.kind = Kind::NoSeat, .from = "north", .conn = 11, .body = "acct-ann"},
        {.kind = Kind::Moved, .from = "north", .conn = 3, .epoch = 1, .battle = "b7", .body = "south"},
    };
    for (const auto& m : messages) {
        const std::string text = m.Encode();
        SCOPED_TRACE(text);
        EXPECT_EQ(text[0], static_cast<char>(m.kind));
        const auto back = RelayMessage::Decode(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, m);
        EXPECT_EQ(back->Encode(), text);
    }
}

// Anything else is not a message: it is never half read.
TEST(RelayMessage, RefusesWhatIsNotAWholeMessage) {
    const RelayMessage good{.kind = Kind::Text, .from = "south", .handle = 5, .conn = 7, .epoch = 1, .seq = 2};
    ASSERT_TRUE(RelayMessage::Decode(good.Encode()));
    for (const char* text : {
             "",
             "T south 5 7 1 2 - -",            // no line break
             "T south 5 7 1 2 -\n",            // a word short
             "T south 5 7 1 2 - - x\n",        // a word over
             "Q south 5 7 1 2 - -\n",          // no such kind
             "TT south 5 7 1 2 - -\n",
             "T south five 7 1 2 - -\n",       // not a number
             "T south 5 -7 1 2 - -\n",
             "T south 5 7 1 2x - -\n",
             "T south 5 7 1 99999999999999999999 - -\n",
             "J west 0 11 0 0 b7 2\n",         // no such seat
             "T  south 5 7 1 2 - -\n",         // an empty word
             "T south 5 7 1 2 - - \n",
             " T south 5 7 1 2 - -\n",
         })
        EXPECT_FALSE(RelayMessage::Decode(text)) << text;
}

}  // namespace
