#pragma once

namespace keelwright {

// How one shot is fired; every flag is off for a plain shot. Written at the call site by name:
// ResolveShot(slot, cell, {.isBarrage = true, .pierceArmor = true}).
struct ShotOptions {
    bool allowJam = false;     // a pending jam may drift it (the turn's own fire action)
    bool isCounter = false;    // fired back by a counter mine; it never fires another one
    bool isBarrage = false;    // fired by a card
    bool pierceArmor = false;  // passes through armour
};

}  // namespace keelwright
