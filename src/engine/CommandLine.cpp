/*
 * Reads the program's arguments into engine options. Parse declares each option with its target
 * and error text and leaves the matching to CommandOptions; --size and --safe-area bring parsers
 * of their own. Those two write to the options only once the whole value has passed, so a bad
 * value changes nothing.
 */
#include <charconv>
#include <cstdio>

#include "core/CommandOptions.h"
#include "engine/Engine.h"

namespace keelwright {

namespace {

// True only when the whole string is one number: 1.5 passes, while 1.5px leaves characters over
// and an empty string gives an error. from_chars ignores the locale, so the decimal mark is a
// point everywhere.
bool ParseFloat(const std::string& s, float& out) {
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
}

}  // namespace

std::string CommandLine::Usage() {
    return "usage: keelwright [--headless] [--frames N] [--screenshot FILE.png] [--size WIDTHxHEIGHT]\n"
           "                  [--scene NAME] [--safe-area X,Y,W,H] [-keelwright-profile NAME] [INVITATION-LINK]\n"
           "       keelwright --gallery DIR\n";
}

CommandLine CommandLine::Parse(const std::vector<std::string>& args) {
    CommandLine cl;
    auto& o = cl.options;
    std::string profile;  // read by start-up; a bad one keeps the default profile
    CommandOptions options;
    options.Flag("--headless", o.headless)
        .Flag("--help", cl.help, {"-h"})
        .Int("--frames", o.frames, 1, 1'000'000, "--frames wants a whole number from 1 to 1000000")
        .Text("--screenshot", o.screenshot, "--screenshot wants a file name")
        .Value(
            "--size",
            [&o](const std::string& v) {
                const size_t x = v.find('x');
                int32_t w = 0, h = 0;
                // 1280x720 splits into 1280 and 720, each held to 16 to 8192. A value without an x
                // is refused before its position is used.
                if (x == std::string::npos || !CommandOptions::ReadInt(v.substr(0, x), 16, 8192, w) ||
                    !CommandOptions::ReadInt(v.substr(x + 1), 16, 8192, h))
                    return false;
                o.width = w;
                o.height = h;
                return true;
            },
            "--size wants WIDTHxHEIGHT between 16 and 8192")
        .Text("--scene", o.scene, "--scene wants a scene name")
        .Value(
            "--safe-area",
            [&o](const std::string& v) {
                float f[4];
                size_t start = 0;
                int n = 0;
                bool ok = true, last = false;
                // Takes one number per comma-separated part. n < 4 is tested before f[n] is
                // written, so a fifth part ends the loop instead of running past the array. After
                // the last part start has wrapped round from npos, but the loop ends before using
                // it.
                while (ok && !last) {
                    const size_t comma = v.find(',', start);
                    last = comma == std::string::npos;
                    const std::string part = v.substr(start, last ? std::string::npos : comma - start);
                    ok = n < 4 && ParseFloat(part, f[n]);
                    ++n;
                    start = comma + 1;
                }
                if (!ok || n != 4 || f[0] < 0 || f[1] < 0 || f[2] <= 0 || f[3] <= 0) return false;
                o.safeArea = Rect{f[0], f[1], f[2], f[3]};
                return true;
            },
            "--safe-area wants X,Y,W,H with a positive width and height")
        // The profile's name, read by start-up (also as "-keelwright-profile", as launchers pass it;
        // a missing value keeps the default profile).
        .Value("--keelwright-profile", [&profile](const std::string& v) { return profile = v, true; },
               "--keelwright-profile wants a name", true)
        // The launch link (an invitation), read by start-up.
        .Positional([](const std::string& v) { return v.find("://") != std::string::npos && v[0] != '-'; })
        .AllowSingleDashLongNames();
    // args[0] is the program.
    const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (!options.Parse(rest, cl.error)) return cl;
    // A screenshot needs a frame to show, so a count still negative becomes 1; a count given by
    // --frames is at least 1 and stays.
    if (!o.screenshot.empty() && o.frames < 0) o.frames = 1;
    return cl;
}

}  // namespace keelwright
