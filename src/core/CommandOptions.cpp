/*
 * Turns a list of arguments into writes to the variables a program declared. Flag and Value each
 * append a Declared record, with Int, Number and Text going through Value. Parse then joins value
 * options to their values, lets Boost split the result, and hands each text to the matching
 * reader. Readers hold references to the caller's variables, so those must outlive the Parse call.
 * Boost only does the syntax; ranges and error sentences come from the records.
 */
#include "core/CommandOptions.h"

#include <boost/program_options.hpp>
#include <charconv>
#include <cmath>

namespace keelwright {

namespace po = boost::program_options;

// One declared option. A flag uses `out` and leaves `read` empty; a value option does the reverse,
// so `flag` must be checked before either is touched.
struct CommandOptions::Declared {
    std::string name;  // without its dashes
    bool flag = false;
    bool optional = false;
    bool* out = nullptr;  // flags
    Reader read;          // values
    std::string error;
    // The character of a two-character alias, 'h' for "-h"; 0 means there is none.
    char shortName = 0;
};

// Defined here, where Declared is complete: destroying the vector of unique_ptr needs the full
// type, which the header only forward-declares.
CommandOptions::CommandOptions() = default;
CommandOptions::~CommandOptions() = default;

namespace {

// Where the arguments that are not options go; a name nobody can type as an option.
constexpr const char* kPositional = "positional arguments";

// Strips all leading dashes, so "--games" and "games" declare the same option.
std::string Bare(std::string_view name) {
    while (!name.empty() && name.front() == '-') name.remove_prefix(1);
    return std::string(name);
}

}  // namespace

CommandOptions& CommandOptions::Flag(std::string_view name, bool& out, std::vector<std::string> aliases) {
    auto d = std::make_unique<Declared>();
    d->name = Bare(name);
    d->flag = true;
    d->out = &out;
    d->error = std::string(name) + " takes no value";
    // Only a dash plus one character is kept, and the last such alias wins.
    for (const std::string& alias : aliases)
        if (alias.size() == 2 && alias[0] == '-') d->shortName = alias[1];
    _options.push_back(std::move(d));
    return *this;
}

CommandOptions& CommandOptions::Value(std::string_view name, Reader read, std::string error, bool optional) {
    auto d = std::make_unique<Declared>();
    d->name = Bare(name);
    d->read = std::move(read);
    d->error = std::move(error);
    d->optional = optional;
    _options.push_back(std::move(d));
    return *this;
}

CommandOptions& CommandOptions::Int(std::string_view name, int32_t& out, int64_t lo, int64_t hi, std::string error) {
    return Value(name, [&out, lo, hi](const std::string& v) { return ReadInt(v, lo, hi, out); }, std::move(error));
}

CommandOptions& CommandOptions::Number(std::string_view name, double& out, double lo, double hi, std::string error) {
    return Value(name, [&out, lo, hi](const std::string& v) { return ReadNumber(v, lo, hi, out); }, std::move(error));
}

CommandOptions& CommandOptions::Text(std::string_view name, std::string& out, std::string error, bool allowEmpty) {
    return Value(
        name,
        [&out, allowEmpty](const std::string& v) {
            if (v.empty() && !allowEmpty) return false;
            out = v;
            return true;
        },
        std::move(error));
}

CommandOptions& CommandOptions::Positional(Reader read) {
    _positional = std::move(read);
    return *this;
}

CommandOptions& CommandOptions::AllowSingleDashLongNames() {
    _singleDash = true;
    return *this;
}

// The whole text must be one decimal number: "12x" stops before the end and is refused, as are
// "+5", " 5" and an empty text. On refusal `out` keeps its old value.
bool CommandOptions::ReadInt(const std::string& text, int64_t lo, int64_t hi, int32_t& out) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc{} || ptr != end || value < lo || value > hi) return false;
    // Lossless only while lo and hi themselves fit in int32, which callers must ensure.
    out = static_cast<int32_t>(value);
    return true;
}

// Same contract as ReadInt, for finite doubles. from_chars accepts "nan" and "inf", and NaN
// compares false with both bounds, so the range test alone would let it through.
bool CommandOptions::ReadNumber(const std::string& text, double lo, double hi, double& out) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc{} || ptr != end || !std::isfinite(value) || value < lo || value > hi)
        return false;
    out = value;
    return true;
}

bool CommandOptions::Parse(const std::vector<std::string>& args, std::string& error) {
    // Matches a token that is exactly an option's name, dashes included. "--games=5" finds nothing
    // here and goes on to Boost unchanged. The first declared match wins.
    const auto find = [&](std::string_view token) -> const Declared* {
        const bool single = token.size() > 2 && token[0] == '-' && token[1] != '-';
        const bool isShort = token.size() == 2 && token[0] == '-' && token[1] != '-';
        for (const auto& d : _options) {
            if (isShort && d->shortName == token[1]) return d.get();
            if (token.rfind("--", 0) == 0 && token.substr(2) == d->name) return d.get();
            if (single && _singleDash && token.substr(1) == d->name) return d.get();
        }
        return nullptr;
    };

    // A value option followed by its value is handed over as "--name=value", so a value that starts
    // with a dash ("--seed -5") is the option's, not another option.
    std::vector<std::string> tokens;
    for (size_t i = 0; i < args.size(); ++i) {
        const Declared* d = find(args[i]);
        if (d && !d->flag) {
            // The next argument is taken whatever it looks like, even for an optional value:
            // "--games --expanded" becomes "--games=--expanded", which an Int reader then refuses.
            // The rebuilt token also turns a single-dash long name into the "--" form.
            if (i + 1 < args.size()) {
                tokens.push_back("--" + d->name + "=" + args[++i]);
                continue;
            }
            if (d->optional) continue;  // nothing follows it: the program's default stays
            error = d->error;
            return false;
        }
        // A short alias is spelled out, "-h" becoming "--help", because the style below enables no
        // short options.
        tokens.push_back(d && d->shortName && args[i].size() == 2 ? "--" + d->name : args[i]);
    }

    po::options_description described;
    for (const auto& d : _options) {
        if (d->flag) described.add_options()(d->name.c_str(), po::bool_switch());
        else described.add_options()(d->name.c_str(), po::value<std::string>());
    }
    described.add_options()(kPositional, po::value<std::vector<std::string>>());
    po::positional_options_description positional;
    // -1 puts no limit on how many positional arguments are collected.
    positional.add(kPositional, -1);
    // Without allow_guessing an abbreviation such as "--game" is unknown rather than taken for
    // "--games".
    int style = po::command_line_style::allow_long | po::command_line_style::long_allow_adjacent;
    if (_singleDash) style |= po::command_line_style::allow_long_disguise;

    po::parsed_options parsed(&described);
    // Syntax errors surface here, before any reader has run, so on this path no destination has
    // changed.
    try {
        parsed = po::command_line_parser(tokens).options(described).positional(positional).style(style).run();
    } catch (const po::error& e) {
        // The token it stopped at, in the program's words where the option is known.
        const auto* unknown = dynamic_cast<const po::unknown_option*>(&e);
        if (unknown) {
            error = "unknown option \"" + unknown->get_option_name() + "\"";
        } else if (const auto* bad = dynamic_cast<const po::error_with_option_name*>(&e);
                   bad && find(bad->get_option_name())) {
            error = find(bad->get_option_name())->error;
        } else {
            error = e.what();
        }
        return false;
    }

    // Walks the options in command-line order without po::store, so a repeated option is simply
    // read again: "--games 3 --games 5" leaves 5. When a later option is refused, values already
    // written stay written.
    for (const po::option& o : parsed.options) {
        // A token Boost does not recognise as an option, such as a stray "-x", arrives here too,
        // hence the "unknown option" wording when no reader takes it.
        if (o.position_key >= 0 || o.string_key == kPositional) {
            for (const std::string& value : o.value)
                if (!_positional || !_positional(value)) {
                    error = "unknown option \"" + value + "\"";
                    return false;
                }
            continue;
        }
        // Boost's key has no dashes, while find expects them.
        const Declared* d = find("--" + o.string_key);
        if (!d) {
            error = "unknown option \"" + o.string_key + "\"";
            return false;
        }
        if (d->flag) {
            if (!o.value.empty() && !(o.value.size() == 1 && o.value[0].empty())) {
                error = d->error;
                return false;
            }
            *d->out = true;
        } else if (o.value.size() != 1 || !d->read(o.value[0])) {
            error = d->error;
            return false;
        }
    }
    return true;
}

}  // namespace keelwright
