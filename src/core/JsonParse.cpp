/*
 * Parses text into a Json document while limiting how deeply it nests. ParseJson feeds the
 * library's event parser, which calls DepthLimitedBuilder for each token; the builder counts open
 * containers and forwards the token to the library's tree builder. A callback that returns false
 * stops the parse, and ParseJson then turns the builder's state into a value or an error.
 */
#include "core/JsonParse.h"

namespace keelwright {

namespace {

// Builds the document through the library's own DOM builder, counting depth on the way in.
class DepthLimitedBuilder {
public:
    DepthLimitedBuilder(Json& root, int maxDepth) : _dom(root, false), _maxDepth(maxDepth) {}

    bool null() { return _dom.null(); }
    bool boolean(bool v) { return _dom.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return _dom.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return _dom.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return _dom.number_float(v, s); }
    bool string(Json::string_t& v) { return _dom.string(v); }
    bool binary(Json::binary_t& v) { return _dom.binary(v); }
    bool key(Json::string_t& v) { return _dom.key(v); }
    // Enter runs first, so a container beyond the limit never reaches the tree builder.
    bool start_object(std::size_t n) { return Enter() && _dom.start_object(n); }
    bool end_object() { return Leave() && _dom.end_object(); }
    bool start_array(std::size_t n) { return Enter() && _dom.start_array(n); }
    bool end_array() { return Leave() && _dom.end_array(); }
    // Keeps the message for ParseJson instead of throwing; returning false ends the parse.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        _error = e.what();
        return false;
    }

    bool TooDeep() const { return _tooDeep; }
    const std::string& Error() const { return _error; }

private:
    // Exactly maxDepth levels are allowed: with a limit of 2, "[[" passes and a third "[" raises
    // the depth to 3 and stops.
    bool Enter() {
        if (++_depth <= _maxDepth) return true;
        _tooDeep = true;
        return false;
    }
    bool Leave() {
        --_depth;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<Json> _dom;
    int _maxDepth;
    int _depth = 0;
    bool _tooDeep = false;
    std::string _error;
};

}  // namespace

ParsedJson ParseJson(std::string_view text, int maxDepth) {
    ParsedJson result;
    // Filled apart from the result, so a partly built tree is not handed out when the text is
    // refused. The builder holds a reference to it.
    Json document;
    DepthLimitedBuilder builder(document, maxDepth);
    bool ok = false;
    try {
        ok = Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const std::exception& e) {
        // The builder reports syntax errors itself; this only catches the library's own limits.
        result.error = std::string("not valid JSON: ") + e.what();
        return result;
    }
    // Tested before `ok`, because stopping on depth also makes sax_parse return false, but leaves
    // no message in the builder.
    if (builder.TooDeep()) {
        result.tooDeep = true;
        result.error = "nested deeper than " + std::to_string(maxDepth) + " levels";
    } else if (!ok) {
        result.error = builder.Error().empty() ? "not valid JSON" : "not valid JSON: " + builder.Error();
    } else {
        result.value = std::move(document);
    }
    return result;
}

}  // namespace keelwright
