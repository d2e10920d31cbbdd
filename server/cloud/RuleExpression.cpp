// The rules language in one file: its tokens, its parser and its evaluator share the expression
// tree and the value types, which nothing else sees; split, they would need a header of their own
// only for each other.
#include "RuleExpression.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include <re2/re2.h>

namespace keelwright::cloud {

namespace {

// A place in one state of the database, the value that data, newData and root give. It holds a
// path and not the stored value, so it can name a location where nothing is stored and still move
// to a parent or child. The view is borrowed and must outlive the evaluation.
struct Snapshot {
    const DataView* view = nullptr;
    Path path;
    // std::variant can compare two Values only if each alternative has ==, so this is needed even
    // though Equal() refuses to compare two snapshots.
    bool operator==(const Snapshot&) const = default;
};

// A rules file's patterns run on RE2: matching takes time linear in the text whatever the pattern
// (no backtracking on nested quantifiers), and repeat counts over 1000 are refused when the rules
// are loaded.
using Regex = std::shared_ptr<const RE2>;
using StringList = std::vector<std::string>;

// A value during evaluation: null, boolean, number, string, a data snapshot, an object (auth or
// the val() of a node with children), a list literal or a regular expression.
using Value = std::variant<std::monostate, bool, double, std::string, Snapshot, Node, StringList, Regex>;

// Leaves an evaluation from whatever depth it has reached; RuleExpression::Evaluate catches it and
// answers false.
struct EvalError {};

// Being noreturn, it can end a function that returns a value or a reference without a dummy return
// statement.
[[noreturn]] void Fail() { throw EvalError{}; }

}  // namespace

// Comparison and arithmetic share Binary and are told apart by RuleExpr::name. And, Or and Ternary
// have kinds of their own because they must leave some operands unevaluated.
enum class ExprKind { Literal, Auth, Data, NewData, Root, Now, Variable, Member, Call, Not, Negate, Binary, And, Or, Ternary, List };

// Stays outside the unnamed namespace because the header declares RuleExpr for the pointer in
// RuleExpression; inside, it would be a different type. After parsing, the tree is held as const,
// so repeated evaluations can share it.
struct RuleExpr {
    ExprKind kind = ExprKind::Literal;
    std::string name;  // operator, member, method or variable name
    Value literal;
    // Ternary keeps condition, true branch and false branch in that order; List keeps its items.
    std::vector<std::unique_ptr<RuleExpr>> args;  // operands; for Member/Call args[0] is the object
};

namespace {

// ---------------------------------------------------------------------------------------------
// Lexer and parser.

enum class Tok { Ident, Number, String, Regex, Punct, End };

// For String and Regex the text is the content without quotes or slashes, so a quoted "(" has the
// same text as a bracket and only kind separates them.
struct Token {
    Tok kind = Tok::End;
    std::string text;
    double number = 0;
};

// Recursive descent with one token of lookahead, kept in _token. The grammar methods go from the
// loosest binding (Ternary) to the tightest (Primary). Each starts with _token on the first token
// of its part and leaves it on the first token after that part. An instance serves one ParseAll()
// call, since position and depth are not reset.
class Parser {
public:
    // Keeps a view of the text and a reference to the names, so both must outlive the parser.
    Parser(std::string_view text, const std::vector<std::string>& variables) : _text(text), _variables(variables) {}

    std::unique_ptr<RuleExpr> ParseAll() {
        Next();
        auto expr = Ternary();
        // A whole expression followed by more text is refused: in "true false" the tree is
        // complete after "true", and "false" is reported.
        if (_token.kind != Tok::End) Error("unexpected '" + _token.text + "'");
        return expr;
    }

    // Read by RuleExpression::Parse after a throw; it is still empty if the exception did not come
    // from Error().
    std::string error;

private:
    struct ParseError {};

    [[noreturn]] void Error(const std::string& message) {
        if (error.empty()) error = message;
        throw ParseError{};
    }

    // Tells a pattern from a division, since both begin with a slash. After a name, number,
    // string, ")" or "]" an operand has just ended, so "now / 2" divides; after other punctuation,
    // as in "matches(/ab/)", a pattern begins.
    bool RegexAllowed() const {
        if (_token.kind == Tok::End && _pos == 0) return true;
        if (_token.kind != Tok::Punct) return false;
        return _token.text != ")" && _token.text != "]";
    }

    void Next() {
        // Depends on the previous token, which stays in _token until one of the branches below
        // replaces it.
        bool regexAllowed = _first || RegexAllowed();
        _first = false;
        while (_pos < _text.size() && std::isspace(static_cast<unsigned char>(_text[_pos]))) ++_pos;
        if (_pos >= _text.size()) {
            // The text takes the place of a token in messages: "(true" gives "expected ')' but
            // found 'end of rule'". Calling Next() again yields End again.
            _token = {Tok::End, "end of rule", 0};
            return;
        }
        char c = _text[_pos];
        // The dollar sign counts as a letter, so a wildcard such as "$uid" arrives as one Ident
        // token.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
            std::size_t start = _pos++;
            while (_pos < _text.size() &&
                   (std::isalnum(static_cast<unsigned char>(_text[_pos])) || _text[_pos] == '_' || _text[_pos] == '$'))
                ++_pos;
            _token = {Tok::Ident, std::string(_text.substr(start, _pos - start)), 0};
            return;
        }
        // A dot begins a number only when a digit follows; otherwise it is left for member access.
        // Signs are not part of the token, so "-5" becomes Negate applied to 5.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && _pos + 1 < _text.size() && std::isdigit(static_cast<unsigned char>(_text[_pos + 1])))) {
            std::size_t start = _pos;
            while (_pos < _text.size() && (std::isdigit(static_cast<unsigned char>(_text[_pos])) || _text[_pos] == '.')) ++_pos;
            std::string digits(_text.substr(start, _pos - start));
            try {
                std::size_t used = 0;
                double value = std::stod(digits, &used);
                // The scan above swallows all digits and dots, so "1.2.3" gets here whole.
                // std::stod reads only "1.2", used is 3 out of 5 characters, and the number is
                // refused.
                if (used != digits.size()) Error("bad number '" + digits + "'");
                _token = {Tok::Number, digits, value};
            } catch (const std::logic_error&) {
                // std::stod reports bad or out-of-range input with exceptions derived from
                // std::logic_error. ParseError is not one of them, so the Error() call inside the
                // try block passes this handler.
                Error("bad number '" + digits + "'");
            }
            return;
        }
        if (c == '\'' || c == '"') {
            char quote = c;
            std::string value;
            ++_pos;
            for (;;) {
                if (_pos >= _text.size()) Error("unterminated string");
                char d = _text[_pos++];
                if (d == quote) break;
                if (d == '\\') {
                    if (_pos >= _text.size()) Error("unterminated string");
                    char e = _text[_pos++];
                    switch (e) {
                        case 'n': value += '\n'; break;
                        case 't': value += '\t'; break;
                        // Another escaped character stands for itself, which is how the
                        // surrounding quote or a backslash gets into a string.
                        default: value += e; break;
                    }
                } else {
                    value += d;
                }
            }
            _token = {Tok::String, value, 0};
            return;
        }
        if (c == '/' && regexAllowed) {
            std::string pattern;
            ++_pos;
            for (;;) {
                if (_pos >= _text.size()) Error("unterminated regular expression");
                char d = _text[_pos++];
                if (d == '/') break;
                // The backslash is kept and the character after it is taken without a look, so an
                // escaped slash does not end the literal and RE2 still sees the escape.
                if (d == '\\' && _pos < _text.size()) {
                    pattern += d;
                    d = _text[_pos++];
                }
                pattern += d;
            }
            std::string flags;
            while (_pos < _text.size() && std::isalpha(static_cast<unsigned char>(_text[_pos]))) flags += _text[_pos++];
            _token = {Tok::Regex, pattern, 0};
            // The flags have no place in Token; Primary() picks them up from here when it compiles
            // the pattern.
            _regexFlags = flags;
            return;
        }
        // The first match wins, so a longer mark must come before its own beginnings. With "=="
        // ahead of "===", the text "a === b" would leave a lone "=", which matches no entry and is
        // an error.
        static const char* const punct[] = {"===", "!==", "==", "!=", "<=", ">=", "&&", "||", "<", ">", "!", "+",
                                            "-",   "*",   "/",  "%",  "(",  ")",  "[",  "]",  ",", ".", "?", ":"};
        for (const char* p : punct) {
            std::string_view candidate(p);
            if (_text.substr(_pos, candidate.size()) == candidate) {
                _pos += candidate.size();
                _token = {Tok::Punct, std::string(candidate), 0};
                return;
            }
        }
        Error(std::string("unexpected character '") + c + "'");
    }

    bool IsPunct(const char* text) const { return _token.kind == Tok::Punct && _token.text == text; }

    void Expect(const char* text) {
        if (!IsPunct(text)) Error(std::string("expected '") + text + "' but found '" + _token.text + "'");
        Next();
    }

    static std::unique_ptr<RuleExpr> Make(ExprKind kind, std::string name = {}) {
        auto expr = std::make_unique<RuleExpr>();
        expr->kind = kind;
        expr->name = std::move(name);
        return expr;
    }

    // Limits how deeply the parser calls itself through brackets, arguments, branches and runs of
    // "!" or "-". The outermost Ternary() already counts as 1, so 63 nested brackets pass and the
    // 64th brings _depth to 65 and is refused. An error leaves _depth raised, which is harmless
    // because the parse ends there.
    void Enter() {
        if (++_depth > 64) Error("expression nested too deeply");
    }

    std::unique_ptr<RuleExpr> Ternary() {
        Enter();
        auto condition = Or();
        if (IsPunct("?")) {
            Next();
            // Both branches are full expressions, so "a ? b : c ? d : e" groups as "a ? b : (c ? d
            // : e)".
            auto whenTrue = Ternary();
            Expect(":");
            auto whenFalse = Ternary();
            auto expr = Make(ExprKind::Ternary);
            expr->args.push_back(std::move(condition));
            expr->args.push_back(std::move(whenTrue));
            expr->args.push_back(std::move(whenFalse));
            condition = std::move(expr);
        }
        --_depth;
        return condition;
    }

    // The binary levels all work this way: operands come from the next tighter level, and a loop
    // folds them to the left. Hence "a || b && c" is read as "a || (b && c)".
    std::unique_ptr<RuleExpr> Or() {
        auto left = And();
        while (IsPunct("||")) {
            Next();
            auto expr = Make(ExprKind::Or);
            expr->args.push_back(std::move(left));
            expr->args.push_back(And());
            left = std::move(expr);
        }
        return left;
    }

    std::unique_ptr<RuleExpr> And() {
        auto left = Equality();
        while (IsPunct("&&")) {
            Next();
            auto expr = Make(ExprKind::And);
            expr->args.push_back(std::move(left));
            expr->args.push_back(Equality());
            left = std::move(expr);
        }
        return left;
    }

    std::unique_ptr<RuleExpr> Binary(std::unique_ptr<RuleExpr> left, std::unique_ptr<RuleExpr> right, std::string op) {
        auto expr = Make(ExprKind::Binary, std::move(op));
        expr->args.push_back(std::move(left));
        expr->args.push_back(std::move(right));
        return expr;
    }

    std::unique_ptr<RuleExpr> Equality() {
        auto left = Relational();
        while (IsPunct("===") || IsPunct("!==") || IsPunct("==") || IsPunct("!=")) {
            // The cut turns "!==" into "!=" as well, so the evaluator has just two equality
            // operators to know.
            std::string op = _token.text.substr(0, 2);  // "===" and "==" mean the same here
            Next();
            left = Binary(std::move(left), Relational(), op);
        }
        return left;
    }

    std::unique_ptr<RuleExpr> Relational() {
        auto left = Additive();
        while (IsPunct("<") || IsPunct(">") || IsPunct("<=") || IsPunct(">=")) {
            std::string op = _token.text;
            Next();
            left = Binary(std::move(left), Additive(), op);
        }
        return left;
    }

    std::unique_ptr<RuleExpr> Additive() {
        auto left = Multiplicative();
        // Folding to the left matters here: "10 - 3 - 2" must be (10 - 3) - 2 = 5, while grouping
        // to the right would give 9.
        while (IsPunct("+") || IsPunct("-")) {
            std::string op = _token.text;
            Next();
            left = Binary(std::move(left), Multiplicative(), op);
        }
        return left;
    }

    std::unique_ptr<RuleExpr> Multiplicative() {
        auto left = Unary();
        while (IsPunct("*") || IsPunct("/") || IsPunct("%")) {
            std::string op = _token.text;
            Next();
            left = Binary(std::move(left), Unary(), op);
        }
        return left;
    }

    // The operand is another Unary() or a whole postfix chain, so "!data.exists()" negates the
    // result of the call, and "!a == b" compares "!a" with b.
    std::unique_ptr<RuleExpr> Unary() {
        if (IsPunct("!") || IsPunct("-")) {
            Enter();
            // The kind has to be picked before Next() replaces the operator in _token.
            auto expr = Make(IsPunct("!") ? ExprKind::Not : ExprKind::Negate);
            Next();
            expr->args.push_back(Unary());
            --_depth;
            return expr;
        }
        return Postfix();
    }

    // Each step wraps what has been read so far, so the last one ends up outermost:
    // "data.child('a').val()" becomes Call val over Call child over Data, and evaluation works
    // from the inside out.
    std::unique_ptr<RuleExpr> Postfix() {
        auto expr = Primary();
        for (;;) {
            if (IsPunct(".")) {
                Next();
                if (_token.kind != Tok::Ident) Error("expected a name after '.'");
                std::string name = _token.text;
                Next();
                if (IsPunct("(")) {
                    Next();
                    auto call = Make(ExprKind::Call, name);
                    call->args.push_back(std::move(expr));
                    if (!IsPunct(")")) {
                        call->args.push_back(Ternary());
                        while (IsPunct(",")) {
                            Next();
                            call->args.push_back(Ternary());
                        }
                    }
                    Expect(")");
                    expr = std::move(call);
                } else {
                    auto member = Make(ExprKind::Member, name);
                    member->args.push_back(std::move(expr));
                    expr = std::move(member);
                }
            } else if (IsPunct("[")) {
                Next();
                // Only a literal name is accepted, and it builds the same Member node as the dot
                // form: "auth['uid']" equals "auth.uid". A computed name is refused at parse time.
                if (_token.kind != Tok::String) Error("expected a quoted name inside '[ ]'");
                auto member = Make(ExprKind::Member, _token.text);
                Next();
                Expect("]");
                member->args.push_back(std::move(expr));
                expr = std::move(member);
            } else {
                return expr;
            }
        }
    }

    std::unique_ptr<RuleExpr> Primary() {
        // A copy, because Next() overwrites _token while the text and number are still needed.
        Token token = _token;
        switch (token.kind) {
            case Tok::Number: {
                Next();
                auto expr = Make(ExprKind::Literal);
                expr->literal = token.number;
                return expr;
            }
            case Tok::String: {
                Next();
                auto expr = Make(ExprKind::Literal);
                expr->literal = token.text;
                return expr;
            }
            case Tok::Regex: {
                auto expr = Make(ExprKind::Literal);
                RE2::Options options;
                // RE2 would otherwise log a bad pattern itself; here the message goes out through
                // Error().
                options.set_log_errors(false);
                // The flag "i" is the only one that has an effect.
                options.set_case_sensitive(_regexFlags.find('i') == std::string::npos);
                // Compiled once while parsing, so a bad pattern is reported then, and an
                // evaluation copies only the shared pointer.
                auto regex = std::make_shared<const RE2>(token.text, options);
                if (!regex->ok()) Error("bad regular expression /" + token.text + "/: " + regex->error());
                expr->literal = std::move(regex);
                Next();
                return expr;
            }
            case Tok::Ident: {
                Next();
                const std::string& name = token.text;
                auto expr = Make(ExprKind::Literal);
                if (name == "true") expr->literal = true;
                else if (name == "false") expr->literal = false;
                else if (name == "null") expr->literal = std::monostate{};
                else if (name == "auth") expr->kind = ExprKind::Auth;
                else if (name == "data") expr->kind = ExprKind::Data;
                else if (name == "newData") expr->kind = ExprKind::NewData;
                else if (name == "root") expr->kind = ExprKind::Root;
                else if (name == "now") expr->kind = ExprKind::Now;
                else if (name[0] == '$' && std::find(_variables.begin(), _variables.end(), name) != _variables.end()) {
                    // The name was checked against the wildcards in scope at the rule's location,
                    // so a misspelt one is refused while parsing and does not wait for an
                    // evaluation to fail.
                    expr->kind = ExprKind::Variable;
                    expr->name = name;
                } else {
                    Error("unknown variable '" + name + "'");
                }
                return expr;
            }
            case Tok::Punct:
                if (token.text == "(") {
                    Next();
                    auto expr = Ternary();
                    Expect(")");
                    return expr;
                }
                if (token.text == "[") {
                    Next();
                    auto list = Make(ExprKind::List);
                    if (!IsPunct("]")) {
                        list->args.push_back(Ternary());
                        while (IsPunct(",")) {
                            Next();
                            list->args.push_back(Ternary());
                        }
                    }
                    Expect("]");
                    return list;
                }
                // Error() does not return, so this case cannot run on into the next one.
                Error("unexpected '" + token.text + "'");
            case Tok::End:
                Error("unexpected end of rule");
        }
        Error("unexpected token");
    }

    std::string_view _text;
    const std::vector<std::string>& _variables;
    std::size_t _pos = 0;
    Token _token;
    std::string _regexFlags;
    bool _first = true;
    int _depth = 0;
};

// ---------------------------------------------------------------------------------------------
// Evaluation.

Value FromNode(const Node* node) {
    // An absent node and a stored null look the same to a rule. All numbers become double, so a
    // stored integer 1 equals the literal 1. Objects and arrays are copied whole at the end.
    if (!node || node->is_null()) return std::monostate{};
    if (node->is_boolean()) return node->get<bool>();
    if (node->is_number()) return node->get<double>();
    if (node->is_string()) return node->get<std::string>();
    return *node;
}

// Like the two helpers below, it converts nothing: a null or a number where a string is needed
// fails the evaluation. The reference points into the argument, which must live as long as it is
// used.
const std::string& AsString(const Value& value) {
    if (auto* text = std::get_if<std::string>(&value)) return *text;
    Fail();
}

double AsNumber(const Value& value) {
    if (auto* number = std::get_if<double>(&value)) return *number;
    Fail();
}

bool AsBool(const Value& value) {
    if (auto* flag = std::get_if<bool>(&value)) return *flag;
    Fail();
}

// Keys of a child path such as "host/uid"; an invalid key cannot name stored data.
Path ChildPath(const Snapshot& snapshot, const std::string& relative) {
    Path path = snapshot.path;
    std::size_t start = 0;
    // Empty pieces are skipped, so "/host//uid/" gives the same two keys as "host/uid", and an
    // empty string gives the snapshot's own path. For "a/b" start takes the values 0, 2 and 4; 4
    // is past the size of 3 and ends the loop.
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string key = relative.substr(start, end - start);
        if (!key.empty()) {
            if (!ValidKey(key)) Fail();
            path.push_back(std::move(key));
        }
        start = end + 1;
    }
    return path;
}

// Length as the hosted service counts it (UTF-16 code units).
double Utf16Length(const std::string& text) {
    double length = 0;
    for (unsigned char c : text) {
        // Continuation bytes (binary 10xxxxxx) are passed over, so a character counts at its first
        // byte. A first byte of 0xF0 or more opens a four-byte sequence, which UTF-16 stores as
        // two units: the bytes C3 A9 count 1, F0 9F 98 80 count 2.
        if ((c & 0xC0) == 0x80) continue;
        length += (c >= 0xF0) ? 2 : 1;
    }
    return length;
}

bool Equal(const Value& a, const Value& b) {
    // Different types are unequal and not an error. This lets "auth != null" work whether or not
    // anyone is signed in, and makes "1 == '1'" false.
    if (a.index() != b.index()) return false;
    // Placed after the type test, so a snapshot compared with null is simply unequal; only two
    // snapshots or two patterns fail.
    if (std::holds_alternative<Snapshot>(a) || std::holds_alternative<Regex>(a)) Fail();
    return a == b;
}

// Computes the value of a tree by recursion, without changing the tree or the scope. Type errors
// leave through Fail(), so a method that returns has a usable value.
class Evaluator {
public:
    explicit Evaluator(const RuleScope& scope) : _scope(scope) {}

    Value Eval(const RuleExpr& expr) {
        switch (expr.kind) {
            case ExprKind::Literal: return expr.literal;
            case ExprKind::Auth: return _scope.auth ? Value(*_scope.auth) : Value(std::monostate{});
            case ExprKind::Data: return Snapshot{_scope.data, *_scope.location};
            case ExprKind::NewData:
                // A read has no state after it, so a rule that reaches newData during a read fails
                // and denies.
                if (!_scope.newData) Fail();
                return Snapshot{_scope.newData, *_scope.location};
            // The empty path is the top of the tree. It is paired with the state before the write,
            // even while a write is judged.
            case ExprKind::Root: return Snapshot{_scope.data, {}};
            case ExprKind::Now: return static_cast<double>(_scope.now);
            case ExprKind::Variable:
                for (const auto& [name, value] : *_scope.variables) {
                    if (name == expr.name) return value;
                }
                Fail();
            case ExprKind::Member: return Member(Eval(*expr.args[0]), expr.name);
            case ExprKind::Call: return Call(expr);
            case ExprKind::Not: return !AsBool(Eval(*expr.args[0]));
            case ExprKind::Negate: return -AsNumber(Eval(*expr.args[0]));
            // The right side is not evaluated when the left is false, so "data.exists() &&
            // data.val().length > 3" does not fail on an absent value. A side that is evaluated
            // must be a boolean; numbers and strings do not count as true or false.
            case ExprKind::And: return AsBool(Eval(*expr.args[0])) && AsBool(Eval(*expr.args[1]));
            case ExprKind::Or: return AsBool(Eval(*expr.args[0])) || AsBool(Eval(*expr.args[1]));
            // Only the chosen branch is evaluated, so a failure waiting in the other one does not
            // deny.
            case ExprKind::Ternary: return AsBool(Eval(*expr.args[0])) ? Eval(*expr.args[1]) : Eval(*expr.args[2]);
            case ExprKind::List: {
                StringList list;
                // Lists hold strings only; another type of item fails the whole expression.
                for (const auto& item : expr.args) list.push_back(AsString(Eval(*item)));
                return list;
            }
            case ExprKind::Binary: return Binary(expr.name, Eval(*expr.args[0]), Eval(*expr.args[1]));
        }
        Fail();
    }

private:
    static Value Member(const Value& object, const std::string& name) {
        if (auto* node = std::get_if<Node>(&object)) {
            if (!node->is_object()) Fail();
            auto it = node->find(name);
            // An absent key gives null and not a failure, but a member of null does fail: with no
            // "token" in auth, "auth.token" is null and "auth.token.admin" denies.
            return FromNode(it == node->end() ? nullptr : &*it);
        }
        if (auto* text = std::get_if<std::string>(&object)) {
            if (name == "length") return Utf16Length(*text);
        }
        Fail();
    }

    static std::string Text(const Value& value) {
        if (auto* text = std::get_if<std::string>(&value)) return *text;
        if (auto* number = std::get_if<double>(&value)) {
            // Whole numbers are written without a decimal point, so "'n' + 42" gives "n42", where
            // dumping the double would give "42.0". The bound keeps the cast within the range of
            // int64_t.
            if (std::floor(*number) == *number && std::fabs(*number) < 1e15) return std::to_string(static_cast<int64_t>(*number));
            return Node(*number).dump();
        }
        if (auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
        if (std::holds_alternative<std::monostate>(value)) return "null";
        Fail();
    }

    static Value Binary(const std::string& op, const Value& a, const Value& b) {
        if (op == "==") return Equal(a, b);
        if (op == "!=") return !Equal(a, b);
        if (op == "+") {
            // One string operand is enough to make this a concatenation, with null and booleans
            // written as words: "'a' + null" gives "anull". With no string, both sides must be
            // numbers.
            if (std::holds_alternative<std::string>(a) || std::holds_alternative<std::string>(b)) return Text(a) + Text(b);
            return AsNumber(a) + AsNumber(b);
        }
        if (op == "<" || op == ">" || op == "<=" || op == ">=") {
            int order;
            if (std::holds_alternative<std::string>(a)) {
                // Strings are ordered by their bytes, so "Z" (0x5A) comes before "a" (0x61). A
                // string against another type fails in AsString().
                int c = AsString(a).compare(AsString(b));
                order = c < 0 ? -1 : (c > 0 ? 1 : 0);
            } else {
                double x = AsNumber(a), y = AsNumber(b);
                order = x < y ? -1 : (x > y ? 1 : 0);
            }
            if (op == "<") return order < 0;
            if (op == ">") return order > 0;
            if (op == "<=") return order <= 0;
            return order >= 0;
        }
        double x = AsNumber(a), y = AsNumber(b);
        if (op == "-") return x - y;
        if (op == "*") return x * y;
        if (op == "/") return x / y;
        // std::fmod gives the result the sign of the left operand: -7 % 3 is -1.
        if (op == "%") return std::fmod(x, y);
        Fail();
    }

    // The object and all arguments are evaluated before the method name is looked at, so a failing
    // argument denies whichever method is called.
    Value Call(const RuleExpr& expr) {
        Value object = Eval(*expr.args[0]);
        std::vector<Value> args;
        for (std::size_t i = 1; i < expr.args.size(); ++i) args.push_back(Eval(*expr.args[i]));
        const std::string& name = expr.name;
        // Has to run before args is indexed, since reading past the end of the vector is
        // undefined.
        auto arity = [&](std::size_t count) {
            if (args.size() != count) Fail();
        };
        if (auto* snapshot = std::get_if<Snapshot>(&object)) {
            const DataView& view = *snapshot->view;
            if (name == "exists") { arity(0); return view.Exists(snapshot->path); }
            if (name == "child") { arity(1); return Snapshot{snapshot->view, ChildPath(*snapshot, AsString(args[0]))}; }
            if (name == "hasChild") { arity(1); return view.Exists(ChildPath(*snapshot, AsString(args[0]))); }
            // With a list, each named child must exist, and an empty list gives true. With no
            // argument the call goes on to the test for at least one child further down.
            if (name == "hasChildren" && args.size() == 1) {
                auto* list = std::get_if<StringList>(&args[0]);
                if (!list) Fail();
                for (const auto& child : *list) {
                    if (!view.Exists(ChildPath(*snapshot, child))) return false;
                }
                return true;
            }
            // The methods above work from paths and Exists() and skip this lookup, which on the
            // view after a write may have to build a merged node.
            const Node* node = view.Get(snapshot->path);
            if (name == "val") { arity(0); return FromNode(node); }
            if (name == "parent") {
                arity(0);
                // The top of the tree has no parent, and pop_back() needs at least one key.
                if (snapshot->path.empty()) Fail();
                Snapshot parent{snapshot->view, snapshot->path};
                parent.path.pop_back();
                return parent;
            }
            if (name == "hasChildren") {
                arity(0);
                // False for an absent node and for a plain value such as a string, as neither has
                // children.
                return node && node->is_object() && !node->empty();
            }
            if (name == "isString") { arity(0); return node && node->is_string(); }
            if (name == "isNumber") { arity(0); return node && node->is_number(); }
            if (name == "isBoolean") { arity(0); return node && node->is_boolean(); }
            if (name == "getPriority") { arity(0); return std::monostate{}; }
            Fail();
        }
        // From here on only strings have methods. The val() of an absent node is null and fails
        // here, so "data.val().contains('x')" denies when nothing is stored.
        const std::string& text = AsString(object);
        if (name == "contains") { arity(1); return text.find(AsString(args[0])) != std::string::npos; }
        if (name == "beginsWith") { arity(1); return text.starts_with(AsString(args[0])); }
        if (name == "endsWith") { arity(1); return text.ends_with(AsString(args[0])); }
        if (name == "toLowerCase" || name == "toUpperCase") {
            arity(0);
            std::string out = text;
            // Goes byte by byte. The cast to unsigned char is required because std::tolower and
            // std::toupper are undefined for negative char values.
            for (char& c : out) c = static_cast<char>(name == "toLowerCase" ? std::tolower(static_cast<unsigned char>(c))
                                                                           : std::toupper(static_cast<unsigned char>(c)));
            return out;
        }
        if (name == "replace") {
            arity(2);
            const std::string& from = AsString(args[0]);
            const std::string& to = AsString(args[1]);
            // An empty search text would be found at start again and again without moving it, and
            // the loop would not end.
            if (from.empty()) return text;
            std::string out;
            std::size_t start = 0, at;
            // The search resumes after the matched text and does not look at what was inserted: in
            // "aaa", replacing "aa" with "b" gives "ba".
            while ((at = text.find(from, start)) != std::string::npos) {
                out.append(text, start, at - start).append(to);
                start = at + from.size();
            }
            out.append(text, start);
            return out;
        }
        if (name == "matches") {
            arity(1);
            auto* regex = std::get_if<Regex>(&args[0]);
            if (!regex) Fail();
            // Finds the pattern anywhere in the text, so /[0-9]+/ accepts "a1b"; a rule that means
            // the whole string needs ^ and $.
            return RE2::PartialMatch(text, **regex);
        }
        Fail();
    }

    const RuleScope& _scope;
};

}  // namespace

// Returns either a compiled expression, leaving error untouched, or nullopt with a message in
// error. The parser lives only for this call, so the tree keeps its own copies of names and text.
std::optional<RuleExpression> RuleExpression::Parse(std::string_view text, const std::vector<std::string>& variables,
                                                    std::string& error) {
    Parser parser(text, variables);
    try {
        RuleExpression expression;
        expression._root = parser.ParseAll();
        return expression;
    } catch (...) {
        // ParseError is private to Parser and cannot be named here, hence the catch-all. An
        // exception that left no message of its own gets the general one.
        error = parser.error.empty() ? "cannot parse the rule" : parser.error;
        return std::nullopt;
    }
}

// Gives the same one-node tree as parsing "true" or "false", without running the parser.
RuleExpression RuleExpression::Constant(bool value) {
    auto expr = std::make_shared<RuleExpr>();
    expr->literal = value;
    RuleExpression expression;
    expression._root = std::move(expr);
    return expression;
}

bool RuleExpression::Evaluate(const RuleScope& scope) const {
    // A default-constructed expression has no tree and denies.
    if (!_root) return false;
    try {
        Evaluator evaluator(scope);
        Value result = evaluator.Eval(*_root);
        // The result is not converted: the rule "data.val()" grants only when the stored value is
        // the boolean true, not for 1 or "true".
        auto* flag = std::get_if<bool>(&result);
        return flag && *flag;
    } catch (const EvalError&) {
        return false;
    } catch (const std::exception&) {
        // Exceptions from the libraries used during evaluation deny as well, so they do not reach
        // the caller.
        return false;
    }
}

}  // namespace keelwright::cloud
