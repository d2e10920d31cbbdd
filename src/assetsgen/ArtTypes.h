#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/EnumNames.h"

namespace keelwright {

// A colour of four float channels in 0..1 (red, green, blue, alpha).
struct Color {
    float r = 0, g = 0, b = 0, a = 0;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

    friend constexpr Color operator+(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
    friend constexpr Color operator-(Color x, Color y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
    friend constexpr Color operator*(Color x, float k) { return {x.r * k, x.g * k, x.b * k, x.a * k}; }
    friend constexpr bool operator==(Color, Color) = default;

    static constexpr Color White() { return {1, 1, 1, 1}; }
};

// x + (y − x)·t on every channel, alpha included.
constexpr Color Lerp(Color x, Color y, float t) { return x + (y - x) * t; }

struct Vec2 {
    float x = 0, y = 0;
    friend constexpr Vec2 operator+(Vec2 p, Vec2 q) { return {p.x + q.x, p.y + q.y}; }
    friend constexpr Vec2 operator-(Vec2 p, Vec2 q) { return {p.x - q.x, p.y - q.y}; }
    friend constexpr Vec2 operator*(Vec2 p, float k) { return {p.x * k, p.y * k}; }
    friend constexpr bool operator==(Vec2, Vec2) = default;
};

inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Looks of cosmetic content.
enum class ShipStyle : int32_t { Navy = 0, Pirate = 1, Cyber = 2, Magma = 3, Ghost = 4 };
enum class FxStyle : int32_t { Standard = 0, Gold = 1, Glitch = 2, Lava = 3, Wisp = 4 };
enum class ArenaTheme : int32_t { Lagoon = 0, Frozen = 1, Volcanic = 2, Ruins = 3, Storm = 4, Neon = 5 };
enum class EmoteFace : int32_t { Gg = 0, Wow = 1, Nice = 2, Oops = 3, Laugh = 4, Cool = 5, Angry = 6, Cry = 7 };

// The interface icons drawn by the sprite factory.
enum class IconId : int32_t {
    Coin, Gem, Energy, Trophy, Star, StarEmpty, Lock, Check, Cross, Rotate, Shield, Mine, Radar, Crosshair,
    Splash, Missile, Smoke, Wrench, Play, Anchor, ArrowUp, ArrowDown, ArrowLeft, ArrowRight, Dice, Skull,
    Flame, Gear, Home, Sword, Map, Cart, Cards, Heart, Pause, Flag, Bell, Gift, Emote, Sound, Music, Wave,
};

enum class Sfx : int32_t {
    Click = 0, Back = 1, Launch = 2, Splash = 3, ArmorHit = 4, Explosion = 5, Sunk = 6, CardPlay = 7,
    CardDeny = 8, TurnStart = 9, Ping = 10, Shield = 11, Repair = 12, MineArm = 13, MineBlast = 14, Jam = 15,
    Coin = 16, Chest = 17, Victory = 18, Defeat = 19, Emote = 20, Tick = 21, Error = 22, Place = 23,
    Rotate = 24, LevelUp = 25, Whoosh = 26, Unlock = 27, Shift = 28, Barrage = 29, StrikeFlyby = 30,
    OceanIgnition = 31, Typhoon = 32,
};

enum class MusicTrack : int32_t { None = 0, Menu = 1, Battle = 2, Campaign = 3 };

}  // namespace keelwright

KW_ENUM_NAMES(keelwright::ShipStyle, 0, "Navy", "Pirate", "Cyber", "Magma", "Ghost");
KW_ENUM_NAMES(keelwright::FxStyle, 0, "Standard", "Gold", "Glitch", "Lava", "Wisp");
KW_ENUM_NAMES(keelwright::ArenaTheme, 0, "Lagoon", "Frozen", "Volcanic", "Ruins", "Storm", "Neon");
KW_ENUM_NAMES(keelwright::EmoteFace, 0, "Gg", "Wow", "Nice", "Oops", "Laugh", "Cool", "Angry", "Cry");
KW_ENUM_NAMES(keelwright::IconId, 0, "Coin", "Gem", "Energy", "Trophy", "Star", "StarEmpty", "Lock", "Check",
              "Cross", "Rotate", "Shield", "Mine", "Radar", "Crosshair", "Splash", "Missile", "Smoke", "Wrench",
              "Play", "Anchor", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Dice", "Skull", "Flame", "Gear",
              "Home", "Sword", "Map", "Cart", "Cards", "Heart", "Pause", "Flag", "Bell", "Gift", "Emote", "Sound",
              "Music", "Wave");
KW_ENUM_NAMES(keelwright::Sfx, 0, "Click", "Back", "Launch", "Splash", "ArmorHit", "Explosion", "Sunk", "CardPlay",
              "CardDeny", "TurnStart", "Ping", "Shield", "Repair", "MineArm", "MineBlast", "Jam", "Coin", "Chest",
              "Victory", "Defeat", "Emote", "Tick", "Error", "Place", "Rotate", "LevelUp", "Whoosh", "Unlock", "Shift",
              "Barrage", "StrikeFlyby", "OceanIgnition", "Typhoon");
KW_ENUM_NAMES(keelwright::MusicTrack, 0, "None", "Menu", "Battle", "Campaign");
