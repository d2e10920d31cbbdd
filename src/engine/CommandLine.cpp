#include <charconv>
#include <cstdio>

#include "engine/Engine.h"

namespace keelwright {

namespace {

bool ParseInt(const std::string& s, int& out) {
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
}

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
    // args[0] is the program.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                cl.error = "option " + a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--help" || a == "-h") {
            cl.help = true;
        } else if (a == "--frames") {
            if (!value(v)) break;
            if (!ParseInt(v, o.frames) || o.frames < 1 || o.frames > 1'000'000) {
                cl.error = "--frames wants a whole number from 1 to 1000000, not \"" + v + "\"";
                break;
            }
        } else if (a == "--screenshot") {
            if (!value(v)) break;
            if (v.empty()) {
                cl.error = "--screenshot wants a file name";
                break;
            }
            o.screenshot = v;
        } else if (a == "--size") {
            if (!value(v)) break;
            const size_t x = v.find('x');
            int w = 0, h = 0;
            if (x == std::string::npos || !ParseInt(v.substr(0, x), w) || !ParseInt(v.substr(x + 1), h) || w < 16 ||
                h < 16 || w > 8192 || h > 8192) {
                cl.error = "--size wants WIDTHxHEIGHT between 16 and 8192, not \"" + v + "\"";
                break;
            }
            o.width = w;
            o.height = h;
        } else if (a == "--scene") {
            if (!value(v)) break;
            if (v.empty()) {
                cl.error = "--scene wants a scene name";
                break;
            }
            o.scene = v;
        } else if (a == "--safe-area") {
            if (!value(v)) break;
            float f[4];
            size_t start = 0;
            int n = 0;
            bool ok = true, last = false;
            while (ok && !last) {
                const size_t comma = v.find(',', start);
                last = comma == std::string::npos;
                const std::string part = v.substr(start, last ? std::string::npos : comma - start);
                ok = n < 4 && ParseFloat(part, f[n]);
                ++n;
                start = comma + 1;
            }
            if (!ok || n != 4 || f[0] < 0 || f[1] < 0 || f[2] <= 0 || f[3] <= 0) {
                cl.error = "--safe-area wants X,Y,W,H with a positive width and height, not \"" + v + "\"";
                break;
            }
            o.safeArea = Rect{f[0], f[1], f[2], f[3]};
        } else if (a == "-keelwright-profile" || a == "--keelwright-profile") {
            // Read by start-up; its value is checked there (a bad one keeps the default profile).
            if (i + 1 < args.size()) ++i;
        } else if (a.find("://") != std::string::npos && a[0] != '-') {
            // The launch link (an invitation), read by start-up.
        } else {
            cl.error = "unknown option \"" + a + "\"";
            break;
        }
    }
    if (cl.error.empty() && !o.screenshot.empty() && o.frames < 0) o.frames = 1;
    return cl;
}

}  // namespace keelwright
