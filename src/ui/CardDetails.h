#pragma once

#include <functional>

#include "core/GameTypes.h"
#include "engine/Node.h"

namespace keelwright {

// The card information dialog over `root` (the design canvas): art, cost, whether it ends the
// turn, the animated preview, what it does and how to aim it. Returns the dialog panel; closing
// destroys the panel's parent and calls `closed`.
Node* CardDetails(Node* root, CardId id, bool clockRunning, std::function<void()> closed, bool allowPurchase);

}  // namespace keelwright
