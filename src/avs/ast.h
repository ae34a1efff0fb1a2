// The syntax tree of a script: statements made of expressions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qs::avs {

struct Expr {
  enum class Kind { kInt, kFloat, kString, kBool, kIdentifier, kCall, kBinary, kUnary };
  Kind kind = Kind::kInt;
  int line = 0;
  std::int64_t int_value = 0;
  double float_value = 0;
  bool bool_value = false;
  // kString: the text; kIdentifier / kCall: the name; kBinary / kUnary: the operator.
  std::string text;
  // kCall: the arguments (for a method call `a.F(x)` the first is `a`);
  // kBinary: left and right; kUnary: the operand.
  std::vector<std::unique_ptr<Expr>> args;
  // kCall: one name per argument, empty for a positional one.
  std::vector<std::string> arg_names;
  // kCall written as `a.F`: the receiver is given, `last` is never inserted.
  bool is_method = false;

  Expr() = default;
  Expr(const Expr&) = delete;
  Expr& operator=(const Expr&) = delete;
  // A script may hold a chain of hundreds of thousands of nodes ("1+1+1...");
  // the subtrees are released from a work list, never by recursion.
  ~Expr() {
    std::vector<std::unique_ptr<Expr>> pending = std::move(args);
    while (!pending.empty()) {
      std::unique_ptr<Expr> node = std::move(pending.back());
      pending.pop_back();
      for (auto& child : node->args) pending.push_back(std::move(child));
      node->args.clear();
    }
  }
};

struct Statement {
  int line = 0;
  std::string assign_to;  // empty for a bare expression (whose clip becomes `last`)
  std::unique_ptr<Expr> expr;
};

struct Script {
  std::vector<Statement> statements;
};

}  // namespace qs::avs
