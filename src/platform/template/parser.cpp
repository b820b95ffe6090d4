/*
 * Builds a Document tree from the token vector by recursive descent. A cursor into the tokens
 * never moves past the last one, so once there every read sees that token again. An Error token
 * throws the moment the cursor reaches it, after everything before it has been parsed. subparse
 * collects statements until the caller's closing tags, and parse_if and parse_for call it with
 * theirs while an _open stack records the open blocks for messages. Expressions descend by rising
 * precedence, from conditional through or, and, not, comparison, sign, postfix and tests, and an
 * enter/leave counter caps their nesting at MAX_NESTING, just as open_block caps blocks. Every
 * rejected construct throws TemplateError with its line.
 */
#include "platform/template/parser.h"

#include "platform/template/printing.h"

#include <QStringList>

#include <algorithm>
#include <initializer_list>

namespace template_engine::detail {

namespace {

// The cursor is never reset, so a second parse call would start at the last token.
class Parser {
  public:
    explicit Parser(std::vector<Token> tokens) : _tokens(std::move(tokens)) {}

    std::shared_ptr<Document> parse()
    {
        auto document = std::make_shared<Document>();
        document->body = subparse({});
        return document;
    }

  private:
    // Where a block was opened, for the messages about mismatched and unclosed tags.
    struct OpenBlock {
        QString tag;
        int line;
    };

    std::vector<Token> _tokens;
    // Index of the current token; advance keeps it within the vector.
    std::size_t _i = 0;
    // Expression nesting, counted by enter and leave.
    int _depth = 0;
    // The blocks open around the cursor, innermost last; open_block pushes and the end of parse_if
    // or parse_for pops.
    std::vector<OpenBlock> _open;

    [[noreturn]] static void fail(int line, const QString& message) { throw TemplateError(line, message); }

    // The index is clamped to the last token. A lexer error is thrown only on reading, so it
    // surfaces at its place in source order.
    const Token& cur() const
    {
        const Token& token = _tokens[std::min(_i, _tokens.size() - 1)];
        if (token.type == TokenType::Error)
            fail(token.line, token.text);
        return token;
    }
    // peek does not check for Error tokens; it only looks for 'in' after 'not'.
    const Token& peek() const { return _tokens[std::min(_i + 1, _tokens.size() - 1)]; }
    void advance()
    {
        if (_i + 1 < _tokens.size())
            ++_i;
    }
    bool is_name(const char* name) const
    {
        const Token& t = cur();
        return t.type == TokenType::Name && t.text == QLatin1String(name);
    }
    bool is_op(const char* op) const
    {
        const Token& t = cur();
        return t.type == TokenType::Op && t.text == QLatin1String(op);
    }

    // Renders a token for "got ..." messages; names and operators are quoted and shortened by
    // excerpt.
    static QString describe(const Token& t)
    {
        switch (t.type) {
        case TokenType::Name:
        case TokenType::Op:
            return QLatin1Char('\'') + excerpt(t.text) + QLatin1Char('\'');
        case TokenType::String:
            return QStringLiteral("a string");
        case TokenType::Integer:
        case TokenType::Float:
            return QStringLiteral("a number");
        case TokenType::VarEnd:
            return QStringLiteral("'}}'");
        case TokenType::BlockEnd:
            return QStringLiteral("'%}'");
        case TokenType::Eof:
            return QStringLiteral("the end of the template");
        default:
            return QStringLiteral("template text");
        }
    }

    void expect_op(const char* op)
    {
        if (!is_op(op))
            fail(cur().line, QStringLiteral("expected '%1', got %2").arg(QLatin1String(op), describe(cur())));
        advance();
    }

    void expect_block_end()
    {
        if (cur().type != TokenType::BlockEnd)
            fail(cur().line, QStringLiteral("expected '%}' to end the tag, got %1").arg(describe(cur())));
        advance();
    }

    /// The end of an if/elif/else/for tag, which may have a colon before it.
    void end_of_header()
    {
        // This accepts both {% if x %} and {% if x: %}.
        if (is_op(":"))
            advance();
        expect_block_end();
    }

    void enter()
    {
        // The counter is checked after the increment. Every enter is paired with a leave, or
        // undone in bulk in parse_condition; after a throw the count no longer matters.
        if (++_depth > MAX_NESTING)
            fail(cur().line, QStringLiteral("the expression is nested deeper than %1 levels").arg(MAX_NESTING));
    }
    void leave() { --_depth; }

    // Blocks

    /// Statements until the end of the template or a block tag named in `ends`; in the latter
    /// case the current token is that name.
    Body subparse(std::initializer_list<const char*> ends)
    {
        Body body;
        for (;;) {
            // The reference stays valid across advance, since the vector is never changed.
            const Token& token = cur();
            switch (token.type) {
            case TokenType::Eof:
                return body;
            case TokenType::Data:
                body.push_back(std::make_unique<TextStmt>(token.text, token.line));
                advance();
                break;
            case TokenType::VarBegin: {
                advance();
                // Output expressions may be conditionals: {{ a if b else c }}.
                ExprPtr expression = parse_expression(true);
                if (is_op(","))
                    fail(cur().line, QStringLiteral("tuples are not supported"));
                if (cur().type != TokenType::VarEnd)
                    fail(cur().line,
                         QStringLiteral("expected '}}' to end the expression, got %1").arg(describe(cur())));
                advance();
                body.push_back(std::make_unique<OutputStmt>(std::move(expression)));
                break;
            }
            case TokenType::BlockBegin: {
                advance();
                const Token& name = cur();
                if (name.type != TokenType::Name)
                    fail(name.line, QStringLiteral("expected a tag name, got %1").arg(describe(name)));
                // A closing tag returns before dispatch, leaving its name as the current token and
                // its '%}' unread for the caller.
                for (const char* end : ends)
                    if (name.text == QLatin1String(end))
                        return body;
                if (name.text == QLatin1String("if"))
                    body.push_back(parse_if());
                else if (name.text == QLatin1String("for"))
                    body.push_back(parse_for());
                else
                    fail_unknown_tag(name, ends);
                break;
            }
            // No other token can start a statement.
            default:
                fail(token.line, QStringLiteral("unexpected %1").arg(describe(token)));
            }
        }
    }

    [[noreturn]] void fail_unknown_tag(const Token& name, std::initializer_list<const char*> ends)
    {
        static const QStringList structure = {QStringLiteral("elif"), QStringLiteral("else"), QStringLiteral("endif"),
                                              QStringLiteral("endfor")};
        static const QStringList unsupported = {
            QStringLiteral("set"),        QStringLiteral("endset"),  QStringLiteral("macro"),
            QStringLiteral("call"),       QStringLiteral("filter"),  QStringLiteral("block"),
            QStringLiteral("extends"),    QStringLiteral("include"), QStringLiteral("import"),
            QStringLiteral("from"),       QStringLiteral("with"),    QStringLiteral("print"),
            QStringLiteral("autoescape"), QStringLiteral("raw"),     QStringLiteral("do"),
            QStringLiteral("break"),      QStringLiteral("continue")};
        if (structure.contains(name.text)) {
            if (_open.empty())
                fail(name.line, QStringLiteral("'%1' outside of an if or for block").arg(name.text));
            QStringList expected;
            for (const char* end : ends)
                expected << QLatin1Char('\'') + QLatin1String(end) + QLatin1Char('\'');
            const OpenBlock& block = _open.back();
            fail(name.line,
                 QStringLiteral("'%1' does not fit here: the '%2' block opened on line %3 expects %4")
                     .arg(name.text, block.tag, QString::number(block.line), expected.join(QStringLiteral(" or "))));
        }
        // Tags known from Jinja get a clearer message than an unknown name.
        if (unsupported.contains(name.text))
            fail(name.line, QStringLiteral("the tag '%1' is not supported").arg(name.text));
        fail(name.line, QStringLiteral("unknown tag '%1'").arg(excerpt(name.text)));
    }

    void open_block(const QString& tag, int line)
    {
        // Block depth has its own cap, apart from the expression counter.
        if (int(_open.size()) >= MAX_NESTING)
            fail(line, QStringLiteral("blocks are nested deeper than %1 levels").arg(MAX_NESTING));
        _open.push_back({tag, line});
    }

    [[noreturn]] void fail_unclosed() const
    {
        // Inner blocks fail first, so the innermost unclosed block is reported at the line where
        // it opened, e.g. "the 'for' block is never closed with {% endfor %}".
        const OpenBlock& block = _open.back();
        fail(block.line, QStringLiteral("the '%1' block is never closed with {% end%1 %}").arg(block.tag));
    }

    std::unique_ptr<Stmt> parse_if()
    {
        const int line = cur().line;
        advance();
        open_block(QStringLiteral("if"), line);
        auto node = std::make_unique<IfStmt>();
        // The condition is parsed without an inline if-else.
        ExprPtr condition = parse_expression(false);
        end_of_header();
        for (;;) {
            // Eof means the template ended inside the block; any other return leaves elif, else or
            // endif as the current token.
            Body body = subparse({"elif", "else", "endif"});
            if (cur().type == TokenType::Eof)
                fail_unclosed();
            // The pending condition moves into its branch; an elif then assigns the next one.
            node->branches.push_back({std::move(condition), std::move(body)});
            // The tag is copied, since advance moves cur() on.
            const QString tag = cur().text;
            advance();
            if (tag == QLatin1String("elif")) {
                condition = parse_expression(false);
                end_of_header();
                continue;
            }
            if (tag == QLatin1String("else")) {
                end_of_header();
                // After else only endif is accepted, so a later elif fails through
                // fail_unknown_tag.
                node->else_body = subparse({"endif"});
                if (cur().type == TokenType::Eof)
                    fail_unclosed();
                // This skips the name 'endif'; the shared expect_block_end then reads its '%}'.
                advance();
            }
            break;
        }
        // This reads the '%}' of endif on every path.
        expect_block_end();
        _open.pop_back();
        return node;
    }

    std::unique_ptr<Stmt> parse_for()
    {
        const int line = cur().line;
        advance();
        open_block(QStringLiteral("for"), line);
        auto node = std::make_unique<ForStmt>();
        const Token& target = cur();
        if (target.type != TokenType::Name)
            fail(target.line, QStringLiteral("expected a loop variable name, got %1").arg(describe(target)));
        // Constants cannot be loop targets, in either spelling.
        static const QStringList constants = {QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("none"),
                                              QStringLiteral("True"), QStringLiteral("False"), QStringLiteral("None")};
        if (constants.contains(target.text))
            fail(target.line, QStringLiteral("cannot use '%1' as a loop variable").arg(target.text));
        if (target.text == QLatin1String("loop"))
            fail(target.line, QStringLiteral("'loop' is the special loop variable and cannot be a loop target"));
        node->variable = target.text;
        advance();
        if (is_op(","))
            fail(cur().line, QStringLiteral("several loop variables are not supported"));
        if (!is_name("in"))
            fail(cur().line, QStringLiteral("expected 'in', got %1").arg(describe(cur())));
        advance();
        // The iterable is parsed without an inline if, so an 'if' after it starts the loop filter:
        // for x in xs if x.
        node->iterable = parse_expression(false);
        if (is_op(","))
            fail(cur().line, QStringLiteral("tuples are not supported"));
        if (is_name("if")) {
            advance();
            // The filter may itself be a conditional expression.
            node->filter = parse_expression(true);
        }
        if (is_name("recursive"))
            fail(cur().line, QStringLiteral("recursive loops are not supported"));
        end_of_header();
        node->body = subparse({"endfor", "else"});
        if (cur().type == TokenType::Eof)
            fail_unclosed();
        // cur() is now the name endfor or else.
        if (cur().text == QLatin1String("else")) {
            advance();
            end_of_header();
            node->else_body = subparse({"endfor"});
            if (cur().type == TokenType::Eof)
                fail_unclosed();
        }
        // This skips the name 'endfor' on both paths before its '%}' is read.
        advance();
        expect_block_end();
        _open.pop_back();
        return node;
    }

    // Expressions, by rising precedence as in Jinja

    ExprPtr parse_expression(bool with_condition) { return with_condition ? parse_condition() : parse_or(); }

    // Parses `a if c else b`. Without an else, a further 'if' wraps the result again: `x if a if
    // b` gives CondExpr(CondExpr(x, a), b). With an else, the recursive call consumes everything
    // after it, the loop then ends, and each link of a long chain adds a level.
    ExprPtr parse_condition()
    {
        int line = cur().line;
        ExprPtr expr = parse_or();
        int nested = 0;
        while (is_name("if")) {
            advance();
            enter(); // each "if" wraps the expression so far one level deeper
            ++nested;
            ExprPtr condition = parse_or();
            ExprPtr otherwise;
            if (is_name("else")) {
                // A further "if" in the else branch counts its own level there.
                advance();
                otherwise = parse_condition();
            }
            expr = std::make_unique<CondExpr>(line, std::move(expr), std::move(condition), std::move(otherwise));
            // The next wrapper takes the line of its own 'if'.
            line = cur().line;
        }
        // All levels of this chain are released together; they stay counted while the else
        // branches are parsed.
        _depth -= nested;
        return expr;
    }

    ExprPtr parse_or() { return parse_logic(false); }

    // An 'or' operand is an 'and' expression, and an 'and' operand is a 'not' expression. A run
    // such as `a or b or c` becomes one LogicExpr with three operands rather than a nested tree,
    // so long chains do not deepen it.
    ExprPtr parse_logic(bool is_and)
    {
        const char* keyword = is_and ? "and" : "or";
        const int line = cur().line;
        ExprPtr first = is_and ? parse_not() : parse_logic(true);
        if (!is_name(keyword))
            return first;
        auto node = std::make_unique<LogicExpr>(line, is_and);
        node->operands.push_back(std::move(first));
        while (is_name(keyword)) {
            advance();
            node->operands.push_back(is_and ? parse_not() : parse_logic(true));
        }
        return node;
    }

    ExprPtr parse_not()
    {
        if (!is_name("not"))
            return parse_compare();
        const int line = cur().line;
        advance();
        // Each 'not' is one level, so `not not ... x` is capped.
        enter();
        ExprPtr operand = parse_not();
        leave();
        return std::make_unique<NotExpr>(line, std::move(operand));
    }

    ExprPtr parse_compare()
    {
        const int line = cur().line;
        ExprPtr first = parse_operand();
        // Operators chain as in Python: `a < b < c` becomes one CompareExpr with two entries in
        // rest.
        std::unique_ptr<CompareExpr> node;
        for (;;) {
            CompareOp op;
            if (is_op("=="))
                op = CompareOp::Eq;
            else if (is_op("!="))
                op = CompareOp::Ne;
            else if (is_op("<"))
                op = CompareOp::Lt;
            else if (is_op("<="))
                op = CompareOp::Le;
            else if (is_op(">"))
                op = CompareOp::Gt;
            else if (is_op(">="))
                op = CompareOp::Ge;
            else if (is_name("in"))
                op = CompareOp::In;
            else if (is_name("not") && peek().type == TokenType::Name && peek().text == QLatin1String("in")) {
                // 'not in' is two names: 'not' is skipped here and 'in' by the shared advance
                // below. A 'not' followed by anything else ends the comparison.
                op = CompareOp::NotIn;
                advance();
            } else
                break;
            advance();
            // The node exists only from the first operator on; a lone operand is returned as it
            // is.
            if (!node)
                node = std::make_unique<CompareExpr>(line, std::move(first));
            node->rest.emplace_back(op, parse_operand());
        }
        if (!node)
            return first;
        return node;
    }

    /// An operand of a comparison; arithmetic is not part of the language.
    ExprPtr parse_operand()
    {
        // A leading sign is taken by parse_unary as a unary operator; only an operator after a
        // complete operand is treated as arithmetic here.
        ExprPtr expr = parse_unary(true);
        static const QStringList arithmetic = {QStringLiteral("+"),  QStringLiteral("-"),  QStringLiteral("*"),
                                               QStringLiteral("/"),  QStringLiteral("//"), QStringLiteral("%"),
                                               QStringLiteral("**"), QStringLiteral("~")};
        if (cur().type == TokenType::Op && arithmetic.contains(cur().text))
            fail(cur().line, QStringLiteral("the operator '%1' is not supported").arg(cur().text));
        return expr;
    }

    ExprPtr parse_unary(bool with_tests)
    {
        const int line = cur().line;
        ExprPtr node;
        if (is_op("-") || is_op("+")) {
            const bool negate = is_op("-");
            advance();
            enter();
            // The sign's operand takes postfix steps but no tests. In `-x is defined`, the test
            // applies to -x through the outer call's parse_tests.
            ExprPtr operand = parse_unary(false);
            leave();
            node = std::make_unique<UnaryExpr>(line, negate, std::move(operand));
        } else {
            node = parse_primary();
        }
        node = parse_postfix(std::move(node));
        if (with_tests)
            node = parse_tests(std::move(node));
        return node;
    }

    ExprPtr parse_primary()
    {
        const Token& token = cur();
        const int line = token.line;
        switch (token.type) {
        case TokenType::Name: {
            const QString& name = token.text;
            ExprPtr node;
            if (name == QLatin1String("true") || name == QLatin1String("True"))
                node = std::make_unique<ConstExpr>(line, Value::boolean(true));
            else if (name == QLatin1String("false") || name == QLatin1String("False"))
                node = std::make_unique<ConstExpr>(line, Value::boolean(false));
            else if (name == QLatin1String("none") || name == QLatin1String("None"))
                node = std::make_unique<ConstExpr>(line, Value::none());
            else
                node = std::make_unique<NameExpr>(line, name);
            advance();
            return node;
        }
        case TokenType::String: {
            QString text = token.text;
            advance();
            // "a" 'b' becomes the single constant "ab".
            while (cur().type == TokenType::String) { // adjacent strings join, as in Python
                text += cur().text;
                advance();
            }
            return std::make_unique<ConstExpr>(line, Value::string(text));
        }
        case TokenType::Integer: {
            auto node = std::make_unique<ConstExpr>(line, Value::integer(token.integer));
            advance();
            return node;
        }
        case TokenType::Float: {
            auto node = std::make_unique<ConstExpr>(line, Value::number(token.real));
            advance();
            return node;
        }
        case TokenType::Op:
            if (token.text == QLatin1String("(")) {
                advance();
                enter();
                // () is rejected before an inner expression is attempted.
                if (is_op(")"))
                    fail(cur().line, QStringLiteral("empty parentheses (tuples) are not supported"));
                ExprPtr inner = parse_expression(true);
                if (is_op(","))
                    fail(cur().line, QStringLiteral("tuples are not supported"));
                expect_op(")");
                leave();
                // Parentheses add no node of their own.
                return inner;
            }
            if (token.text == QLatin1String("[")) {
                advance();
                enter();
                auto node = std::make_unique<ListExpr>(line);
                while (!is_op("]")) {
                    if (!node->items.empty()) {
                        expect_op(",");
                        // A trailing comma is accepted, as in [1, 2,]; a leading one fails as a
                        // missing expression.
                        if (is_op("]"))
                            break;
                    }
                    node->items.push_back(parse_expression(true));
                }
                expect_op("]");
                leave();
                return node;
            }
            if (token.text == QLatin1String("{"))
                fail(line, QStringLiteral("dict literals are not supported"));
            break;
        default:
            break;
        }
        // Any other token, e.g. ')' or '%}', cannot start an expression.
        fail(line, QStringLiteral("expected an expression, got %1").arg(describe(token)));
    }

    ExprPtr parse_postfix(ExprPtr base)
    {
        if (!is_op(".") && !is_op("[") && !is_op("("))
            return base;
        // One node holds the whole chain: a.b[0].c gives three steps on base a, with the base's
        // line.
        auto node = std::make_unique<PostfixExpr>(base->line, std::move(base));
        for (;;) {
            const int line = cur().line;
            if (is_op(".")) {
                advance();
                const Token& token = cur();
                // Fields of Step: line, then an attribute name, a constant index (x.0) or an index
                // expression.
                PostfixExpr::Step step{line, {}, {}, {}};
                if (token.type == TokenType::Name)
                    step.attribute = token.text;
                else if (token.type == TokenType::Integer)
                    step.constant = Value::integer(token.integer);
                else
                    fail(token.line,
                         QStringLiteral("expected a name or a number after '.', got %1").arg(describe(token)));
                advance();
                node->steps.push_back(std::move(step));
            } else if (is_op("[")) {
                advance();
                enter();
                if (is_op("]"))
                    fail(cur().line, QStringLiteral("expected an expression inside '[]'"));
                if (is_op(":"))
                    fail(cur().line, QStringLiteral("slices are not supported"));
                ExprPtr index = parse_expression(true);
                if (is_op(":"))
                    fail(cur().line, QStringLiteral("slices are not supported"));
                if (is_op(","))
                    fail(cur().line, QStringLiteral("tuples are not supported"));
                expect_op("]");
                leave();
                node->steps.push_back({line, {}, {}, std::move(index)});
            } else if (is_op("(")) {
                // A call is rejected wherever it appears in the chain.
                fail(line, QStringLiteral("calling functions or methods is not supported"));
            } else {
                return node;
            }
        }
    }

    ExprPtr parse_tests(ExprPtr node)
    {
        for (;;) {
            if (is_op("|"))
                fail(cur().line, QStringLiteral("filters ('|') are not supported"));
            if (is_op("("))
                fail(cur().line, QStringLiteral("calling functions or methods is not supported"));
            if (!is_name("is"))
                return node;
            // Only the three tests without arguments exist, optionally negated with 'is not'.
            const int line = cur().line;
            advance();
            const bool negated = is_name("not");
            if (negated)
                advance();
            const Token& name = cur();
            if (name.type != TokenType::Name)
                fail(name.line, QStringLiteral("expected a test name after 'is', got %1").arg(describe(name)));
            TestKind kind;
            if (name.text == QLatin1String("defined"))
                kind = TestKind::Defined;
            else if (name.text == QLatin1String("undefined"))
                kind = TestKind::Undefined;
            else if (name.text == QLatin1String("none"))
                kind = TestKind::None;
            else
                fail(name.line,
                     QStringLiteral("unknown test '%1' (known: defined, undefined, none)").arg(excerpt(name.text)));
            const QString test_name = name.text;
            advance();
            const Token& next = cur();
            // A token that could start an argument, as Jinja's tests take. Only else, or and and
            // may follow as names, as in `x is defined and y`, and other operators such as '==' or
            // ')' pass.
            const bool argument_like =
                next.type == TokenType::String || next.type == TokenType::Integer || next.type == TokenType::Float ||
                (next.type == TokenType::Op && (next.text == QLatin1String("(") || next.text == QLatin1String("[") ||
                                                next.text == QLatin1String("{") || next.text == QLatin1String("."))) ||
                (next.type == TokenType::Name && next.text != QLatin1String("else") &&
                 next.text != QLatin1String("or") && next.text != QLatin1String("and"));
            if (argument_like) {
                // A second 'is' is a name and so counts as argument-like; it gets its own message.
                if (next.type == TokenType::Name && next.text == QLatin1String("is"))
                    fail(next.line, QStringLiteral("tests cannot be chained with 'is'"));
                fail(next.line, QStringLiteral("the test '%1' takes no argument").arg(test_name));
            }
            // Each pass wraps the node and checks again for '|' and '(' after the test.
            node = std::make_unique<TestExpr>(line, std::move(node), kind, negated);
        }
    }
};

} // namespace

// The Parser is used once and discarded.
std::shared_ptr<Document> parse_document(std::vector<Token> tokens)
{
    return Parser(std::move(tokens)).parse();
}

} // namespace template_engine::detail
