#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keelwright {

// A program's command line, read by Boost.Program_options: each option is declared with where its
// value goes and what it accepts, and a bad command line is one sentence instead of an exception.
// Options are "--name VALUE", "--name=VALUE" or a bare "--name" for flags; each program keeps its own
// usage text.
//
//   CommandOptions options;
//   options.Int("--games", s.games, 1, 10'000'000, "--games needs a whole number from 1 to 10000000")
//          .Choice("--mode", s.mode, {{"classic", GameMode::Classic}, {"extreme", GameMode::Extreme}},
//                  "--mode needs classic or extreme")
//          .Flag("--expanded", s.expanded);
//   std::string error;
//   if (!options.Parse(args, error)) ...
class CommandOptions {
public:
    // Reads a value given as text into its destination; false refuses it.
    using Reader = std::function<bool(const std::string& value)>;

    CommandOptions();
    ~CommandOptions();
    CommandOptions(const CommandOptions&) = delete;
    CommandOptions& operator=(const CommandOptions&) = delete;

    // An option without a value. Aliases are other names for it ("-h" for "--help").
    CommandOptions& Flag(std::string_view name, bool& out, std::vector<std::string> aliases = {});
    // An option with a value read by `read`; `error` is the sentence for a missing or refused value.
    // With `optional`, a missing value at the end of the line is not an error.
    CommandOptions& Value(std::string_view name, Reader read, std::string error, bool optional = false);
    CommandOptions& Int(std::string_view name, int32_t& out, int64_t lo, int64_t hi, std::string error);
    CommandOptions& Number(std::string_view name, double& out, double lo, double hi, std::string error);
    CommandOptions& Text(std::string_view name, std::string& out, std::string error, bool allowEmpty = false);
    template <class T>
    CommandOptions& Choice(std::string_view name, T& out, std::vector<std::pair<std::string, T>> choices,
                           std::string error) {
        return Value(
            name,
            [&out, choices = std::move(choices)](const std::string& v) {
                for (const auto& [text, value] : choices)
                    if (text == v) {
                        out = value;
                        return true;
                    }
                return false;
            },
            std::move(error));
    }
    // Arguments that are not options go here; `read` refuses the ones it does not take. Without it
    // any such argument is an unknown option.
    CommandOptions& Positional(Reader read);
    // Accepts single-dash long names too ("-keelwright-profile"), as some launchers pass them.
    CommandOptions& AllowSingleDashLongNames();

    // Reads `args` (without the program's name), in order; the first bad option stops it, with
    // its sentence in `error`.
    bool Parse(const std::vector<std::string>& args, std::string& error);

    static bool ReadInt(const std::string& text, int64_t lo, int64_t hi, int32_t& out);
    static bool ReadNumber(const std::string& text, double lo, double hi, double& out);

private:
    struct Declared;
    std::vector<std::unique_ptr<Declared>> _options;
    Reader _positional;
    bool _singleDash = false;
};

}  // namespace keelwright
