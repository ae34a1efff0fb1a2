/*
 * Recursive-descent parser over the tokens from Tokenize; ParseScript builds one Parser per call.
 * Run skips blank lines, stops at an `__END__` identifier in any letter case, and requires each
 * statement to be followed by a newline token. Precedence comes from the chain of calls: ParseExpr
 * handles + ++ -, ParseTerm * / %, ParseUnary the prefix - + !, ParsePostfix method chains, and
 * ParsePrimary literals, names, calls and parentheses. A depth value passed down through every
 * level is checked against kMaxDepth, so deeply nested input throws ScriptError instead of
 * exhausting the stack.
 */
#include "avs/parser.h"

#include "avs/lexer.h"
#include "avs/script_error.h"
#include "shared/text.h"

namespace qs::avs {
namespace {

constexpr int kMaxDepth = 200;

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  Script Run() {
    Script script;
    while (Cur().kind != TokenKind::kEnd) {
      if (Cur().kind == TokenKind::kNewline) {
        ++i_;
        continue;
      }
      // Everything after this word is ignored, including text that would not parse.
      if (Cur().kind == TokenKind::kIdentifier && EqualsIgnoreAsciiCase(Cur().text, "__END__"))
        break;
      script.statements.push_back(ParseStatement());
      // For example "a b" parses a, then fails on the identifier b.
      if (Cur().kind != TokenKind::kNewline) Fail(Cur(), "unexpected " + Describe(Cur()));
    }
    return script;
  }

 private:
  const Token& Cur() const { return t_[i_]; }
  // Clamps to the last token, which is always kEnd, so two-token lookahead near the end stays
  // inside the vector.
  const Token& Ahead(std::size_t n) const { return i_ + n < t_.size() ? t_[i_ + n] : t_.back(); }
  bool IsPunct(const std::string& p) const {
    return Cur().kind == TokenKind::kPunct && Cur().text == p;
  }

  [[noreturn]] static void Fail(const Token& at, const std::string& message) {
    throw ScriptError(at.line, message);
  }

  static std::string Describe(const Token& t) {
    switch (t.kind) {
      case TokenKind::kNewline:
        return "end of line";
      case TokenKind::kEnd:
        return "end of script";
      case TokenKind::kString:
        return "string";
      case TokenKind::kInt:
      case TokenKind::kFloat:
        return "number " + t.text;
      default:
        return "\"" + t.text + "\"";
    }
  }

  void Expect(const std::string& p) {
    if (!IsPunct(p)) Fail(Cur(), "expected \"" + p + "\" but found " + Describe(Cur()));
    ++i_;
  }

  Statement ParseStatement() {
    Statement st;
    st.line = Cur().line;
    // A two-token lookahead for `name =` separates an assignment from an expression that merely
    // starts with an identifier.
    if (Cur().kind == TokenKind::kIdentifier && Ahead(1).kind == TokenKind::kPunct &&
        Ahead(1).text == "=") {
      st.assign_to = Cur().text;
      i_ += 2;
    }
    st.expr = ParseExpr(0);
    return st;
  }

  std::unique_ptr<Expr> Make(Expr::Kind kind, const Token& at) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->line = at.line;
    return e;
  }

  void Deeper(int depth) {
    // The error reports the line of the token where the limit was crossed.
    if (depth > kMaxDepth) Fail(Cur(), "expression is nested too deeply");
  }

  std::unique_ptr<Expr> ParseExpr(int depth) {
    Deeper(depth);
    auto left = ParseTerm(depth + 1);
    // The loop makes these operators left-associative: "a - b + c" becomes (a - b) + c.
    while (IsPunct("+") || IsPunct("++") || IsPunct("-")) {
      // Holding a reference across ++i_ and the recursive calls works because t_ is not modified
      // after construction.
      const Token& op = Cur();
      ++i_;
      auto e = Make(Expr::Kind::kBinary, op);
      e->text = op.text;
      e->args.push_back(std::move(left));
      e->args.push_back(ParseTerm(depth + 1));
      left = std::move(e);
    }
    return left;
  }

  std::unique_ptr<Expr> ParseTerm(int depth) {
    Deeper(depth);
    auto left = ParseUnary(depth + 1);
    while (IsPunct("*") || IsPunct("/") || IsPunct("%")) {
      const Token& op = Cur();
      ++i_;
      auto e = Make(Expr::Kind::kBinary, op);
      e->text = op.text;
      e->args.push_back(std::move(left));
      e->args.push_back(ParseUnary(depth + 1));
      left = std::move(e);
    }
    return left;
  }

  std::unique_ptr<Expr> ParseUnary(int depth) {
    Deeper(depth);
    // Prefix operators recurse, so "--x" becomes two nested unary nodes, each one level deeper.
    if (IsPunct("-") || IsPunct("+") || IsPunct("!")) {
      const Token& op = Cur();
      ++i_;
      auto e = Make(Expr::Kind::kUnary, op);
      e->text = op.text;
      e->args.push_back(ParseUnary(depth + 1));
      return e;
    }
    return ParsePostfix(depth + 1);
  }

  std::unique_ptr<Expr> ParsePostfix(int depth) {
    auto e = ParsePrimary(depth + 1);
    // Each link of a chain nests the tree one level deeper although the
    // loop does not recurse; count it so evaluation stays within bounds.
    int links = 0;
    while (IsPunct(".")) {
      Deeper(depth + ++links);
      ++i_;
      if (Cur().kind != TokenKind::kIdentifier) {
        Fail(Cur(), "expected a function name after \".\" but found " + Describe(Cur()));
      }
      // The receiver becomes args[0] with an empty name, keeping args and arg_names the same
      // length: "a.Trim(0, 9)" gives the args a, 0, 9.
      auto call = Make(Expr::Kind::kCall, Cur());
      call->text = Cur().text;
      call->is_method = true;
      ++i_;
      call->args.push_back(std::move(e));
      call->arg_names.emplace_back();
      // Parentheses are optional after a method name: "a.ConvertToYUY2" is a call whose only
      // argument is the receiver.
      if (IsPunct("(")) ParseArguments(*call, depth + 1);
      e = std::move(call);
    }
    return e;
  }

  // Named arguments use the same `name =` lookahead as statements, and positional ones get an
  // empty name. A trailing comma, as in "f(a,)", fails in ParseExpr on ")".
  void ParseArguments(Expr& call, int depth) {
    Expect("(");
    if (IsPunct(")")) {
      ++i_;
      return;
    }
    for (;;) {
      std::string name;
      if (Cur().kind == TokenKind::kIdentifier && Ahead(1).kind == TokenKind::kPunct &&
          Ahead(1).text == "=") {
        name = Cur().text;
        i_ += 2;
      }
      call.args.push_back(ParseExpr(depth + 1));
      call.arg_names.push_back(name);
      if (IsPunct(")")) {
        ++i_;
        return;
      }
      Expect(",");
    }
  }

  std::unique_ptr<Expr> ParsePrimary(int depth) {
    Deeper(depth);
    const Token& tok = Cur();
    switch (tok.kind) {
      case TokenKind::kInt: {
        auto e = Make(Expr::Kind::kInt, tok);
        e->int_value = tok.int_value;
        ++i_;
        return e;
      }
      case TokenKind::kFloat: {
        auto e = Make(Expr::Kind::kFloat, tok);
        e->float_value = tok.float_value;
        ++i_;
        return e;
      }
      case TokenKind::kString: {
        auto e = Make(Expr::Kind::kString, tok);
        e->text = tok.text;
        ++i_;
        return e;
      }
      case TokenKind::kIdentifier: {
        // true and false are matched in any letter case and become literals, so they never reach
        // the evaluator as variable names.
        if (EqualsIgnoreAsciiCase(tok.text, "true") || EqualsIgnoreAsciiCase(tok.text, "false")) {
          auto e = Make(Expr::Kind::kBool, tok);
          e->bool_value = EqualsIgnoreAsciiCase(tok.text, "true");
          ++i_;
          return e;
        }
        ++i_;
        // A name followed by "(" is a call; a bare name becomes an identifier node, left for
        // evaluation to resolve.
        if (IsPunct("(")) {
          auto call = Make(Expr::Kind::kCall, tok);
          call->text = tok.text;
          ParseArguments(*call, depth + 1);
          return call;
        }
        auto e = Make(Expr::Kind::kIdentifier, tok);
        e->text = tok.text;
        return e;
      }
      case TokenKind::kPunct:
        // Parentheses add no node of their own; they only change grouping.
        if (tok.text == "(") {
          ++i_;
          auto e = ParseExpr(depth + 1);
          Expect(")");
          return e;
        }
        break;
      default:
        break;
    }
    // Reached for newlines, the end of the script and any punctuation other than "(".
    Fail(tok, "unexpected " + Describe(tok));
  }

  std::vector<Token> t_;
  std::size_t i_ = 0;
};

}  // namespace

Script ParseScript(const std::string& source) {
  return Parser(Tokenize(source)).Run();
}

}  // namespace qs::avs
