/*
 * Checks which handlers an Event calls when handlers subscribe and unsubscribe while it is being
 * raised.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/Event.h"

namespace keelwright {
namespace {

TEST(Event, RaisesInOrderAndToleratesChangesDuringARaise) {
    Event<int> event;
    std::vector<std::string> calls;
    // Declared before the first handler, which captures it by reference and reads the real token
    // at the raise.
    Event<int>::Token second = 0;
    event.Subscribe([&](int v) {
        calls.push_back("first " + std::to_string(v));
        event.Unsubscribe(second);  // removed during the raise: not called any more
        event.Subscribe([&](int w) { calls.push_back("late " + std::to_string(w)); });
    });
    second = event.Subscribe([&](int v) { calls.push_back("second " + std::to_string(v)); });
    event(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1"}));
    calls.clear();
    event(2);
    // The second raise adds another late handler, which must wait too, so "late 2" appears once.
    EXPECT_EQ(calls, (std::vector<std::string>{"first 2", "late 2"}));
    event.Clear();
    calls.clear();
    event(3);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(event.Empty());
}

}  // namespace
}  // namespace keelwright
