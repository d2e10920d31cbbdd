#include "CloudTestSupport.h"

namespace keelwright::cloud::test {
namespace {

SecurityRules Rules(const std::string& text) {
    std::string error;
    auto rules = SecurityRules::Load(text, error);
    EXPECT_TRUE(rules) << error << "\n" << text;
    if (!rules) rules = SecurityRules::Load(R"({"rules":{}})", error);
    return std::move(*rules);
}

Path P(const std::string& text) { return *ParsePath(text); }

struct ExprCase {
    const char* expression;
    bool allowed;
};

// Every expression is the .write rule of /t/$k, judging a write that replaces /t/key1.
TEST(CloudRules, ExpressionsEvaluateAsTheServiceEvaluatesThem) {
    const Node tree = Node::parse(R"({"t":{"key1":{"name":"Ann","n":5,"flag":true}},"cfg":{"owner":"u1","prefix":"ke"}})");
    const std::vector<Change> write{{P("/t/key1"), Node::parse(R"({"name":"Bob","n":6})")}};
    const Node auth = Node::parse(R"({"uid":"u1","provider":"anonymous","token":{"firebase":{"sign_in_provider":"anonymous"}}})");
    const ExprCase cases[] = {
        {"true", true},
        {"false", false},
        {"auth.uid === 'u1'", true},
        {"auth.uid == \"u2\"", false},
        {"auth.token.firebase.sign_in_provider === 'anonymous'", true},
        {"data.child('name').val() === 'Ann' && newData.child('name').val() === 'Bob'", true},
        {"!newData.hasChild('flag')", true},  // judged on the value after the write
        {"newData.hasChildren(['name', 'n']) && newData.hasChildren()", true},
        {"newData.hasChildren(['name', 'flag'])", false},
        {"newData.child('n').val() > data.child('n').val()", true},
        {"newData.child('n').val() >= 6 && newData.child('n').val() <= 6 && 5 < 6", true},
        {"(1 + 2) * 3 === 9 && 7 % 4 === 3 && 10 / 4 === 2.5 && -newData.child('n').val() === -6", true},
        {"'a' + 1 === 'a1' && 'x' + $k === 'xkey1'", true},
        {"newData.child('name').isString() && newData.child('n').isNumber() && !newData.child('n').isBoolean()", true},
        {"data.child('flag').isBoolean() && !data.child('flag').isString()", true},
        {"newData.child('name').val().length === 3", true},
        {"'keelwright'.contains('wri') && 'keelwright'.beginsWith('keel') && 'keelwright'.endsWith('right')", true},
        {"'ABC'.toLowerCase() === 'abc' && 'a-b'.replace('-', '+') === 'a+b'", true},
        {"$k === 'key1' && $k.matches(/^key[0-9]$/) && !$k.matches(/^KEY/)", true},
        {"$k.matches(/^KEY/i)", true},
        {"root.child('cfg/owner').val() === auth.uid", true},
        {"newData.parent().parent().child('cfg/prefix').val() === 'ke'", true},
        {"now === 1000", true},
        {"data.child('missing').val() === null && !data.child('missing').exists()", true},
        {"'x' !== 'y' && 1 != 2 && true !== false", true},
        {"1 === '1' || null === false", false},  // no conversions between types
        {"data.exists() ? newData.exists() : false", true},
        {"data.child('name').val() === 'Ann' || data.child('x').val().length > 1", true},  // short circuit
        // A rule that fails to evaluate denies, also inside a negation.
        {"data.child('missing').val().length === 0", false},
        {"!(data.child('missing').val().length === 0)", false},
        {"newData.child('n').val() > 'x'", false},
        {"data.child('a/../b').exists() || true", false},
        {"data.val()", false},
        {"1", false},
        {"auth.uid.length", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        Node rulesText = {{"rules", {{"t", {{"$k", {{".write", c.expression}}}}}}}};
        EXPECT_EQ(Rules(rulesText.dump()).CanWrite(write, tree, &auth, 1000), c.allowed);
    }
}

TEST(CloudRules, SignedOutReadsAsNullAuth) {
    const Node tree = Node::object();
    auto rules = Rules(R"({"rules":{"open":{".read":"auth == null"},"mine":{".read":"auth.uid === 'u1'"},
                                   "guarded":{".read":"auth != null && auth.uid === 'u1'"}}})");
    EXPECT_TRUE(rules.CanRead(P("/open"), tree, nullptr, 0));
    EXPECT_FALSE(rules.CanRead(P("/mine"), tree, nullptr, 0));
    EXPECT_FALSE(rules.CanRead(P("/guarded"), tree, nullptr, 0));
    Node auth = {{"uid", "u1"}};
    EXPECT_TRUE(rules.CanRead(P("/guarded/deeper/still"), tree, &auth, 0));
    EXPECT_FALSE(rules.CanRead(P("/"), tree, &auth, 0));
    EXPECT_FALSE(rules.CanRead(P("/elsewhere"), tree, &auth, 0));
}

TEST(CloudRules, GrantsCascadeAndValidationDoesNot) {
    auto rules = Rules(R"J({"rules":{
        "a": {".read": true, ".write": true, "b": {".read": false, ".write": false}},
        "c": {"d": {".write": true}},
        "g": {"$any": {".write": true}},
        "v": {".write": true, "$x": {".validate": "newData.isNumber()"}},
        "p": {".write": true, ".validate": true, "q": {".validate": "newData.isNumber()"}},
        "w": {".write": true, ".validate": "newData.hasChildren(['k'])"}
    }})J");
    const Node tree = Node::parse(R"({"c":{"d":0,"e":0},"v":{"x":1},"g":{"h":0}})");
    struct WriteCase {
        const char* path;
        const char* value;
        bool allowed;
    };
    const WriteCase cases[] = {
        {"/a/b", "1", true},  // a grant above cannot be taken back below
        {"/c/d", "1", true},
        {"/c", R"({"d":1,"e":0})", false},  // every child the write covers needs a grant, changed or not
        {"/c", R"({"d":1})", false},        // removing e needs a grant for e
        {"/c/e", "0", false},               // so does writing the value already there
        {"/c/f", "null", false},            // and deleting nothing
        {"/c/e", "1", false},
        {"/g", R"({"h":1,"i":2})", false},  // grants below never grant the location itself
        {"/g", "null", false},
        {"/g/h", "null", true},
        {"/v/x", "\"s\"", false},
        {"/v/x", "2", true},
        {"/v/x", "null", true},  // validation is not run on deletes
        {"/v", R"({"x":1,"y":"s"})", false},
        {"/p", R"({"q":"s"})", false},  // .validate true above does not excuse the child
        {"/p", R"({"q":1})", true},
        {"/w/other", "1", false},  // the location above is validated on its new value
        {"/w", R"({"k":1,"other":1})", true},
    };
    Node auth = {{"uid", "u1"}};
    EXPECT_TRUE(rules.CanRead(P("/a/b/c"), tree, &auth, 0));
    // An update is judged child path by child path.
    EXPECT_TRUE(rules.CanWrite({{P("/g/h"), 1}, {P("/g/i"), 2}}, tree, &auth, 0));
    EXPECT_FALSE(rules.CanWrite({{P("/g/h"), 1}, {P("/c/e"), 2}}, tree, &auth, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " = " + c.value);
        Node value = Node::parse(c.value);
        ASSERT_FALSE(Normalize(value, 1, 0));
        EXPECT_EQ(rules.CanWrite({{P(c.path), value}}, tree, &auth, 0), c.allowed);
    }
}

// Patterns that make a backtracking matcher take exponential time are matched in linear time.
TEST(CloudRules, PatternsMatchInLinearTime) {
    auto rules = Rules(R"J({"rules":{"t":{"$k":{".write":"!$k.matches(/^(a+)+$/) && !$k.matches(/^(a|aa)*c/) && $k.matches(/B$/i)"}}}})J");
    const std::string key = std::string(40, 'a') + "b";
    Node auth = {{"uid", "u1"}};
    EXPECT_TRUE(rules.CanWrite({{P("/t/" + key), 1}}, Node::object(), &auth, 0));
    EXPECT_FALSE(rules.CanWrite({{P("/t/" + std::string(40, 'a')), 1}}, Node::object(), &auth, 0));
    // A repeat count too long to be a number (one that overflowed std::regex's compiler) is
    // literal text, as in Perl; counts over 1000 are refused (see the broken files below).
    auto literal = Rules(R"J({"rules":{"t":{"$k":{".write":"$k.matches(/^a{12222222222222222222}$/)"}}}})J");
    EXPECT_TRUE(literal.CanWrite({{P("/t/a{12222222222222222222}"), 1}}, Node::object(), &auth, 0));
    EXPECT_FALSE(literal.CanWrite({{P("/t/aaa"), 1}}, Node::object(), &auth, 0));
}

TEST(CloudRules, BrokenRulesFilesAreRefusedWithAReason) {
    const char* broken[] = {
        "not json",
        R"({"other":{}})",
        R"({"rules":{".read":1}})",
        R"({"rules":{".read":"auth.uid ==="}})",
        R"({"rules":{".read":"$code === 'x'"}})",  // no such variable here
        R"({"rules":{"a":{"$x":{},"$y":{}}}})",
        R"({"rules":{".readd":true}})",
        R"({"rules":{"a":{".indexOn":5}}})",
        R"({"rules":{".read":"'unterminated"}})",
        R"J({"rules":{".read":"data.val().matches(/[/)"}})J",
        R"J({"rules":{".read":"data.val().matches(/x{1001}/)"}})J",
        R"J({"rules":{".read":"data.val().matches(/((a{1000}){1000}){1000}/)"}})J",
        R"J({"rules":{".read":"data.val().matches(/(a)\\1/)"}})J",  // back-references need backtracking
        R"({"rules":{".read":"somethingUnknown"}})",
    };
    std::string deep = R"({"rules":)";
    for (int i = 0; i < 40; ++i) deep += R"({"a":)";
    deep += "{}" + std::string(41, '}');
    std::vector<std::string> texts(std::begin(broken), std::end(broken));
    texts.push_back(deep);  // rules deeper than any data they could guard
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(SecurityRules::Load(text, error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_TRUE(SecurityRules::Load(ReadFile(KW_RULES_FILE), error)) << error;
}

}  // namespace
}  // namespace keelwright::cloud::test
