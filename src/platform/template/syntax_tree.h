#pragma once

// The syntax tree of a parsed template: expressions and statements. The parser builds it; the
// evaluator (evaluator.cpp) gives each node its evaluation.

#include "platform/template/operations.h"
#include "platform/template/printing.h"
#include "platform/template_engine.h"

#include <memory>
#include <utility>
#include <vector>

namespace template_engine::detail {

class Renderer;

struct Expr {
    explicit Expr(int l) : line(l) {}
    virtual ~Expr() = default;
    /// Evaluates the expression as one step of the rendering (its operands count their own).
    Value evaluate(Renderer& r) const;
    int line;

  protected:
    virtual Value eval(Renderer& r) const = 0;
};
using ExprPtr = std::unique_ptr<Expr>;

struct Stmt {
    virtual ~Stmt() = default;
    virtual void render(Renderer& r) const = 0;
};
using Body = std::vector<std::unique_ptr<Stmt>>;

struct Document {
    Body body;
};

// Expressions

struct ConstExpr : Expr {
    ConstExpr(int l, Value v) : Expr(l), value(std::move(v)) {}
    Value eval(Renderer&) const override;
    Value value;
};

struct NameExpr : Expr {
    NameExpr(int l, QString n)
        : Expr(l), name(std::move(n)),
          undefined(Value::undefined(QStringLiteral("'%1' is undefined").arg(excerpt(name))))
    {
    }
    Value eval(Renderer& r) const override;
    QString name;
    Value undefined; // built once: a loop that reads a missing name does not format its text anew
};

/// A primary followed by any number of ".name", ".0" and "[expr]" (kept flat, so a long chain
/// does not nest the evaluation).
struct PostfixExpr : Expr {
    struct Step {
        int line;
        QString attribute; // used when index is null and constant is undefined
        Value constant;    // ".0"
        ExprPtr index;     // "[expr]"
    };
    PostfixExpr(int l, ExprPtr b) : Expr(l), base(std::move(b)) {}
    Value eval(Renderer& r) const override;
    ExprPtr base;
    std::vector<Step> steps;
};

/// A list literal; the list it builds counts against the memory budget for as long as any
/// value holds it.
struct ListExpr : Expr {
    using Expr::Expr;
    Value eval(Renderer& r) const override;
    std::vector<ExprPtr> items;
};

struct NotExpr : Expr {
    NotExpr(int l, ExprPtr o) : Expr(l), operand(std::move(o)) {}
    Value eval(Renderer& r) const override;
    ExprPtr operand;
};

struct UnaryExpr : Expr {
    UnaryExpr(int l, bool n, ExprPtr o) : Expr(l), negate(n), operand(std::move(o)) {}
    Value eval(Renderer& r) const override;
    bool negate;
    ExprPtr operand;
};

/// `a and b and …` / `a or b or …`: like Python, the result is the deciding operand.
struct LogicExpr : Expr {
    LogicExpr(int l, bool a) : Expr(l), is_and(a) {}
    Value eval(Renderer& r) const override;
    bool is_and;
    std::vector<ExprPtr> operands;
};

/// A chain of comparisons, `a < b < c` meaning `a < b and b < c` with b evaluated once.
struct CompareExpr : Expr {
    CompareExpr(int l, ExprPtr f) : Expr(l), first(std::move(f)) {}
    Value eval(Renderer& r) const override;
    ExprPtr first;
    std::vector<std::pair<CompareOp, ExprPtr>> rest;
};

struct CondExpr : Expr {
    CondExpr(int l, ExprPtr t, ExprPtr c, ExprPtr o)
        : Expr(l), then(std::move(t)), condition(std::move(c)), otherwise(std::move(o)),
          undefined(Value::undefined(QStringLiteral("the inline if-expression on line %1 evaluated to false and no "
                                                    "else section was defined.")
                                         .arg(l)))
    {
    }
    Value eval(Renderer& r) const override;
    ExprPtr then, condition, otherwise;
    Value undefined;
};

enum class TestKind { Defined, Undefined, None };

struct TestExpr : Expr {
    TestExpr(int l, ExprPtr o, TestKind k, bool n) : Expr(l), operand(std::move(o)), kind(k), negated(n) {}
    Value eval(Renderer& r) const override;
    ExprPtr operand;
    TestKind kind;
    bool negated;
};

// Statements

struct TextStmt : Stmt {
    TextStmt(QString t, int l) : text(std::move(t)), line(l) {}
    void render(Renderer& r) const override;
    QString text;
    int line;
};

struct OutputStmt : Stmt {
    explicit OutputStmt(ExprPtr e) : expr(std::move(e)) {}
    void render(Renderer& r) const override;
    ExprPtr expr;
};

struct IfStmt : Stmt {
    struct Branch {
        ExprPtr condition;
        Body body;
    };
    void render(Renderer& r) const override;
    std::vector<Branch> branches;
    Body else_body;
};

struct ForStmt : Stmt {
    void render(Renderer& r) const override;
    QString variable;
    ExprPtr iterable;
    ExprPtr filter;
    Body body;
    Body else_body;
};

} // namespace template_engine::detail
